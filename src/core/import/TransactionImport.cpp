// Importing payment orders: the fields per kind, the import component, and
// the row handler that turns each row into a stored order.

#include "core/data/AccountInfo.h"
#include "core/data/TransactionInfo.h"
#include "core/database/DbComponents.h"
#include "core/database/DbConnection.h"
#include "core/database/DbUtils.h"
#include "core/database/SQLiteStatement.h"
#include "core/import/VantoDataSetImport.h"
#include "platform/Clock.h"
#include "platform/ProgramInfo.h"

#include <QHash>
#include <QLocale>

#include <functional>
#include <optional>

namespace {

constexpr int kImportHelpContext = 70;

struct NumericDateTime {
  int year = -1;
  int month = -1;
  int day = -1;
  bool twoDigitYear = false;
  QTime time{0, 0};
};

// A date in a numeric pattern of the locale ("dd.MM.yyyy", "M/d/yy"),
// optionally followed by a time; nothing for any other text or pattern.
// Written by hand: the locale's own parser costs more than the rest of an
// imported row.
std::optional<NumericDateTime> parseNumericDateTime(QStringView text, QStringView format) {
  NumericDateTime result;
  qsizetype at = 0;
  const auto digits = [&](int least, int most) {
    int value = 0;
    int count = 0;
    while (count < most && at < text.size() && text[at].isDigit()) {
      value = value * 10 + text[at].digitValue();
      ++at;
      ++count;
    }
    return count >= least ? value : -1;
  };
  for (qsizetype f = 0; f < format.size();) {
    const QChar c = format[f];
    qsizetype run = 1;
    while (f + run < format.size() && format[f + run] == c) ++run;
    f += run;
    if (c == QLatin1Char('d') && run <= 2) {
      if ((result.day = digits(1, 2)) < 0) return std::nullopt;
    } else if (c == QLatin1Char('M') && run <= 2) {
      if ((result.month = digits(1, 2)) < 0) return std::nullopt;
    } else if (c == QLatin1Char('y') && (run == 2 || run == 4)) {
      result.twoDigitYear = run == 2;
      if ((result.year = digits(int(run), int(run))) < 0) return std::nullopt;
    } else if (c.isLetter()) {
      return std::nullopt;  // names of days or months: not numeric
    } else {
      for (qsizetype i = 0; i < run; ++i, ++at)
        if (at >= text.size() || text[at] != c) return std::nullopt;
    }
  }
  if (result.day < 0 || result.month < 0 || result.year < 0) return std::nullopt;
  if (at < text.size()) {
    if (text[at] != QLatin1Char(' ') && text[at] != QLatin1Char('T')) return std::nullopt;
    ++at;
    const int hour = digits(1, 2);
    if (hour < 0 || at >= text.size() || text[at] != QLatin1Char(':')) return std::nullopt;
    ++at;
    const int minute = digits(2, 2);
    int second = 0;
    if (minute >= 0 && at < text.size() && text[at] == QLatin1Char(':')) {
      ++at;
      second = digits(2, 2);
    }
    if (minute < 0 || second < 0 || at != text.size()) return std::nullopt;
    result.time = QTime(hour, minute, second);
    if (!result.time.isValid()) return std::nullopt;
  }
  return result;
}

// Dates as the program's locale writes them (the short form, also with a
// four-digit year, and the long form, optionally followed by a time) or as
// ISO text. A two-digit year is taken in the century that puts it nearest today.
std::optional<QDateTime> parseImportedDateTime(const QString& input, const QLocale& locale, const QDate& today) {
  const QString text = input.trimmed();
  if (text.isEmpty()) return std::nullopt;
  const QString shortFormat = locale.dateFormat(QLocale::ShortFormat);
  QStringList numeric;
  if (!shortFormat.contains(QLatin1String("yyyy"))) {
    QString fourDigits = shortFormat;
    numeric << fourDigits.replace(QLatin1String("yy"), QLatin1String("yyyy"));
  }
  numeric << shortFormat << QStringLiteral("yyyy-MM-dd");
  for (const QString& format : numeric) {
    const std::optional<NumericDateTime> value = parseNumericDateTime(text, format);
    if (!value) continue;
    int year = value->year;
    if (value->twoDigitYear) {
      year += today.year() - today.year() % 100;
      if (year > today.year() + 50) year -= 100;
      if (year <= today.year() - 50) year += 100;
    }
    const QDate date(year, value->month, value->day);
    // Only the date is stored: no time zone is looked up for it.
    if (date.isValid()) return QDateTime(date, value->time, Qt::UTC);
  }
  // The long form names days and months: the locale reads it.
  const QDate date = locale.toDate(text, QLocale::LongFormat);
  if (date.isValid()) return QDateTime(date, QTime(0, 0));
  return std::nullopt;
}

const char* const kEuStdFields[][2] = {
    {"Name", "traRecipientName1"},   {"Name (2)", "traRecipientName2"},  {"Address", "traAddress1"},
    {"Address (2)", "traAddress2"},  {"Country Code", "traCountryCode"}, {"IBAN", "traIBAN"},
    {"BIC", "traBIC"},               {"Amount", "traAmount"},            {"Currency", "traCurrency"},
    {"Purpose", "traPurpose1"},      {"Purpose 2", "traPurpose2"},       {"Purpose 3", "traPurpose3"},
    {"Purpose 4", "traPurpose4"},    {"Transaction Date", "traTransactionDate"},
};
const char* const kSepaFields[][2] = {
    {"Name", "traRecipientName1"},  {"Name (2)", "traRecipientName2"},  {"Address", "traAddress1"},
    {"Address (2)", "traAddress2"}, {"Country Code", "traCountryCode"}, {"IBAN", "traIBAN"},
    {"BIC", "traBIC"},              {"Amount", "traAmount"},            {"Purpose", "traPurpose1"},
    {"Purpose 2", "traPurpose2"},   {"Purpose 3", "traPurpose3"},       {"Purpose 4", "traPurpose4"},
    {"Transaction Date", "traTransactionDate"},
};

void addDomesticFields(TImportFields& fields) {
  fields.Add(QStringLiteral("Name"), QStringLiteral("traRecipientName1"));
  fields.Add(QStringLiteral("Name (2)"), QStringLiteral("traRecipientName2"));
  fields.Add(QStringLiteral("Account number"), QStringLiteral("RecipientAccountNo"));
  fields.Add(QStringLiteral("Bank number"), QStringLiteral("RecipientBankNo"));
  fields.Add(QStringLiteral("Amount"), QStringLiteral("traAmount"));
  fields.Add(QStringLiteral("Purpose"), QStringLiteral("traPurpose1"));
  for (int n = 2; n <= 14; ++n)
    fields.Add(QStringLiteral("Purpose %1").arg(n), QStringLiteral("traPurpose%1").arg(n));
  fields.Add(QStringLiteral("Transaction Date"), QStringLiteral("traTransactionDate"));
}

// The purpose lines of a row from the texts of its purpose fields, in which
// a line break is "\n": the further lines of a text go on the following
// purpose lines while these have no text of their own, and what finds no free
// line joins the last one after a blank.
QStringList purposeLinesOf(const QStringList& fieldTexts) {
  QStringList lines(fieldTexts.size());
  const auto isFree = [&](qsizetype line) { return line < fieldTexts.size() && fieldTexts[line].trimmed().isEmpty(); };
  for (qsizetype field = 0; field < fieldTexts.size(); ++field) {
    if (!fieldTexts[field].contains(QLatin1Char('\n'))) {
      if (lines[field].isEmpty()) lines[field] = fieldTexts[field];
      continue;
    }
    qsizetype line = field;
    bool first = true;
    for (const QString& piece : fieldTexts[field].split(QLatin1Char('\n'))) {
      const QString text = piece.trimmed();
      if (text.isEmpty()) continue;
      if (first) {
        lines[line] = text;
        first = false;
      } else if (isFree(line + 1) && lines[line + 1].isEmpty()) {
        lines[++line] = text;
      } else {
        lines[line] += QLatin1Char(' ') + text;
      }
    }
  }
  return lines;
}

// Each line through the purpose-line setter. An empty line is left out: the
// lines close up over blank ones anyway, and setting it would only append
// blanks.
void setPurposeLines(TTransactionData& order, const QStringList& lines,
                     const std::function<QString(const QString& line)>& cleaned) {
  for (qsizetype line = 0; line < lines.size(); ++line) {
    const QString text = cleaned(lines[line]);
    if (!text.isEmpty()) order.SetPurposeLine(int(line + 1), text);
  }
}

}  // namespace

// What one import keeps between its rows: one prepared insert, one reusable
// order with its sender account, the country codes, and the transaction in
// which all rows are stored.
struct TTransactionData::ImportState {
  TTransactionType kind = traUnknown;
  TVantoDataSetImportDTA* domestic = nullptr;
  QHash<QString, int> countryIds;  // ISO code in upper case -> ctyID
  QHash<QString, QString> bicByBankCode;
  std::unique_ptr<TTransactionData> order;
  // The prepared insert: on the SQLite handle itself where the connection
  // has one, else through the command.
  std::unique_ptr<TSQLiteStatement> sqliteInsert;
  std::unique_ptr<TVantoCommand> insert;
  std::optional<TVantoTransaction> transaction;
  QDate today;
  QDateTime now;  // the moment of the import: creation date of its orders
  QLocale locale;
  // The row being handed out: its number in the source, and whether the
  // column captions came from it.
  int sourceRow = 0;
  bool captionLine = false;
  TImportSummary summary;
};

QString TImportSummary::Text() const {
  if (refused == 0) return kTextImportSummary.arg(imported);
  QStringList lines{kTextImportSummaryRefused.arg(imported).arg(refused)};
  lines << reasons;
  if (refused > reasons.size()) lines << kTextImportMoreRefused.arg(refused - reasons.size());
  return lines.join(QStringLiteral("\r\n"));
}

TImportResult TTransactionData::ImportDialog(TTransactionType pImportedTransactionType, const QString& pDefaultPath,
                                             bool pAutoClose) {
  if (pImportedTransactionType != traEuStd && pImportedTransactionType != traSepa &&
      pImportedTransactionType != traDTA)
    return TImportResult::NotStarted;

  std::unique_ptr<TVantoDataSetImport> component;
  QString group;
  if (pImportedTransactionType == traDTA) {
    auto domestic = std::make_unique<TVantoDataSetImportDTA>();
    addDomesticFields(domestic->ImportFields());
    group = QStringLiteral("\\DtaOptions");
    component = std::move(domestic);
  } else {
    component = std::make_unique<TVantoDataSetImport>();
    const bool euStd = pImportedTransactionType == traEuStd;
    const auto add = [&](const auto& table) {
      for (const auto& field : table)
        component->ImportFields().Add(QString::fromLatin1(field[0]), QString::fromLatin1(field[1]));
    };
    if (euStd)
      add(kEuStdFields);
    else
      add(kSepaFields);
    group = euStd ? QStringLiteral("\\DtaZVOptions") : QStringLiteral("\\SepaOptions");
  }
  for (int i = 0; i < component->ImportFields().Count(); ++i) {
    TImportField& field = component->ImportFields()[i];
    field.SetKeepsLineBreaks(field.DBFieldName().startsWith(QLatin1String("traPurpose")));
  }
  component->HelpContext = kImportHelpContext;
  // Below the program settings' own registry key.
  component->RegKey = platform::programRegistryKey() + group;
  component->SaveSettings = true;
  component->AutoClose = pAutoClose;
  if (!pDefaultPath.isEmpty()) component->DefaultPath = pDefaultPath;
  TVantoDataSetImport& rows = *component;
  component->OnRowOutput = [this, &rows](QVariantList& row) {
    import_->sourceRow = rows.SourceRowNo();
    import_->captionLine = rows.RowGaveCaptions();
    ImportRow(row);
  };

  import_ = std::make_shared<ImportState>();
  struct StateReset {
    std::shared_ptr<ImportState>& state;
    ~StateReset() { state.reset(); }  // rolls back what was not committed
  } reset{import_};
  import_->kind = pImportedTransactionType;
  import_->domestic = dynamic_cast<TVantoDataSetImportDTA*>(component.get());
  import_->now = platform::Clock::current().now();
  import_->today = import_->now.date();

  importSummary_ = {};
  const TImportResult result = component->Execute();
  if (result == TImportResult::Done || result == TImportResult::Cancelled) {
    if (import_->transaction) import_->transaction->Commit();
    importSummary_ = import_->summary;
  }
  return result;
}

void TTransactionData::ImportRow(QVariantList& pDataSet) {
  if (!import_) throw EVantoException(QStringLiteral("No import is running."));
  ImportState& state = *import_;
  const auto text = [&](int index) {
    return index < pDataSet.size() ? VariantToStrDef(pDataSet[index], QString()) : QString();
  };
  // An amount that is not one refuses the row: it would be stored as 0. The
  // line the captions came from is then no data at all.
  const int amountField = state.kind == traDTA ? 4 : 7;
  const QString amountText = text(amountField).trimmed();
  const std::optional<Currency> rowAmount =
      amountText.isEmpty() ? std::optional<Currency>(Currency()) : Currency::parse(amountText, state.locale);
  if (!rowAmount) {
    if (state.captionLine) return;
    if (state.summary.reasons.size() < TImportSummary::kReasonsShown)
      state.summary.reasons << kTextImportRowNotAnAmount.arg(state.sourceRow).arg(amountText);
    ++state.summary.refused;
    return;
  }

  TVantoConnection* connection = Connection();
  if (!state.transaction) {
    // Set up with the first row: nothing is locked while the wizard is open.
    state.transaction.emplace(*connection);
    TVantoDataSet countries(connection);
    countries.SetSQLText(QStringLiteral("SELECT ctyID, ctyCode FROM Country ORDER BY ctyID"));
    countries.Open();
    while (!countries.Eof()) {
      const QString code = countries.Fields(1).AsString().trimmed().toUpper();
      if (!code.isEmpty() && !state.countryIds.contains(code)) state.countryIds.insert(code, countries.Fields(0).AsInteger());
      countries.Next();
    }
    countries.Close();
    state.order = std::make_unique<TTransactionData>();
  }

  TTransactionData& order = *state.order;
  // The sender account stays loaded from row to row.
  std::unique_ptr<TAccountData> account = std::move(order.account_);
  order.clearAt(state.now);
  order.SetAccountID(traAccountID);
  if (account && account->ID() == traAccountID) order.account_ = std::move(account);
  order.traKind = state.kind;

  const auto cleaned = [&](int index) { return order.RemoveInvalidChars(text(index)); };
  const auto texts = [&](int first, int count) {
    QStringList result;
    for (int index = first; index < first + count; ++index) result.append(text(index));
    return result;
  };
  const auto executionDate = [&](int index) {
    return parseImportedDateTime(text(index), state.locale, state.today)
        .value_or(state.now);
  };

  if (state.kind == traEuStd || state.kind == traSepa) {
    order.SetRecipientName1(cleaned(0));
    order.traRecipientName2 = cleaned(1);
    order.traAddress1 = cleaned(2);
    order.traAddress2 = cleaned(3);
    order.SetIBAN(text(5));
    order.traBIC = text(6);
    if (order.traBIC.isEmpty()) {
      // An empty BIC is the bank directory's BIC of the IBAN's bank, looked
      // up once per German bank code and import rather than by every check
      // and write of every order.
      const QString& iban = order.traIBAN;
      if (iban.size() == 22 && iban.startsWith(QLatin1String("DE"))) {
        const QString bankCode = iban.mid(4, 8);
        auto known = state.bicByBankCode.constFind(bankCode);
        if (known == state.bicByBankCode.cend()) known = state.bicByBankCode.insert(bankCode, order.GetBIC());
        order.traBIC = *known;
      } else {
        order.traBIC = order.GetBIC();
      }
    }
    // An unknown or missing country code: the country of the IBAN, when known.
    int country = state.countryIds.value(text(4).trimmed().toUpper(), 0);
    if (country == 0) country = state.countryIds.value(order.traIBAN.left(2).toUpper(), 1);
    order.SetCountryCode(country);
    order.traAmount = *rowAmount;
    const int firstPurpose = state.kind == traEuStd ? 9 : 8;
    if (state.kind == traEuStd) order.traCurrency = order.RemoveInvalidChars(text(8).left(3));
    setPurposeLines(order, purposeLinesOf(texts(firstPurpose, 4)),
                    [&](const QString& line) { return order.RemoveInvalidChars(line); });
    order.traTransactionDate = executionDate(firstPurpose + 4);
  } else {
    QString name1 = cleaned(0);
    const QString name2 = cleaned(1);
    if (!name2.isEmpty()) name1 = name1.isEmpty() ? name2 : name1 + QStringLiteral(", ") + name2;
    order.SetRecipientName1(name1);
    order.traRecipientName2.clear();
    order.SetAccountNo(text(2));
    order.SetBankNo(text(3));
    order.traAmount = *rowAmount;
    setPurposeLines(order, purposeLinesOf(texts(5, 14)), [](const QString& line) { return line; });
    order.traTransactionDate = executionDate(19);
    static const TExtendedTransactionType kKinds[] = {xtraCredit, xtraDebit, xtraSalary, xtraVermLeist,
                                                      xtraDebitMandate};
    const int chosen = state.domestic ? state.domestic->GetSelectedTransactionType() : 0;
    order.SetExtendedType(chosen >= 0 && chosen < 5 ? kKinds[chosen] : xtraCredit);
  }

  // Stored unvalidated: the dirty flag tells what the order lacks.
  const QList<std::pair<QString, QVariant>> values = order.GetFieldValues(state.now);
  if (!state.insert && !state.sqliteInsert) {
    QStringList columns;
    QStringList marks;
    for (const auto& [column, value] : values) {
      columns.append(Quoted(column));
      marks.append(QStringLiteral("?"));
    }
    const QString statement = QStringLiteral("INSERT INTO ") + Quoted(tableName_) + QStringLiteral(" (") +
                              columns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                              marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    if (TSQLiteStatement::Supports(connection)) {
      state.sqliteInsert = std::make_unique<TSQLiteStatement>(*connection, statement);
    } else {
      state.insert = std::make_unique<TVantoCommand>(connection);
      state.insert->SetCommandText(statement);
    }
  }
  if (state.sqliteInsert) {
    for (qsizetype i = 0; i < values.size(); ++i) state.sqliteInsert->Bind(int(i + 1), values[i].second);
    state.sqliteInsert->Execute();
  } else {
    QVariantList parameters;
    parameters.reserve(values.size());
    for (const auto& entry : values) parameters.append(entry.second);
    state.insert->SetParameters(std::move(parameters));
    state.insert->Execute();
  }
  ++state.summary.imported;
}
