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
#include <QStringEncoder>

#include <algorithm>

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

const QString kTextImportRowCellError = QStringLiteral("Row %1: cell %2 holds the error %3.");
const QString kTextImportRowCellWithoutResult = QStringLiteral("Row %1: cell %2 holds a formula without a result.");

// An amount as a spreadsheet writes it into a file: in the locale's form
// (Currency::parse), with the order's currency before or after it ("2.500,00
// €", "EUR 12,50", with or without a blank; "€" stands for EUR only), and a
// Unicode minus as the minus sign. Any other currency makes it no amount.
std::optional<Currency> parseImportedAmount(const QString& input, const QString& currency, const QLocale& locale) {
  QString text = input.trimmed();
  text.replace(QChar(0x2212), locale.negativeSign());
  const QString minus = locale.negativeSign();
  const bool negative = !minus.isEmpty() && text.startsWith(minus);
  if (negative) text = text.mid(minus.size()).trimmed();
  QStringList signs{currency};
  if (currency == QLatin1String("EUR")) signs << QStringLiteral("€");
  for (const QString& sign : signs) {
    if (sign.isEmpty()) continue;
    if (text.startsWith(sign, Qt::CaseInsensitive)) {
      text = text.mid(sign.size()).trimmed();
      break;
    }
    if (text.endsWith(sign, Qt::CaseInsensitive)) {
      text = text.left(text.size() - sign.size()).trimmed();
      break;
    }
  }
  if (negative) text.prepend(minus);
  return Currency::parse(text, locale);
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

// The lines as the order's purpose lines, each from the start of a purpose
// line. A line longer than the width goes on over as many purpose lines as it
// needs, whole: the line after it starts below (setting it as the next
// purpose line would cut off the rest). A blank line is left out: the lines
// close up over blank ones anyway.
void setPurposeLines(TTransactionData& order, const QStringList& lines,
                     const std::function<QString(const QString& line)>& cleaned) {
  const qsizetype width = order.PurposeWidth();
  QString purposes;
  for (const QString& line : lines) {
    const QString text = cleaned(line);
    if (text.trimmed().isEmpty()) continue;
    purposes += text;
    purposes.resize(purposes.size() + (width - text.size() % width) % width, QLatin1Char(' '));
  }
  order.SetPurposes(purposes);
}

}  // namespace

// What every row of one import shares. Each worker thread preparing rows
// has its own copy; none changes while the rows are read.
struct TTransactionData::ImportSettings {
  TTransactionType kind = traUnknown;
  int accountId = 0;
  QDateTime now;  // the moment of the import: creation date of its orders
  QDate today;
  QLocale locale;
  int domesticKind = 0;  // the wizard's choice of domestic order
  bool utf8 = false;     // texts are made ready for TSQLiteStatement::BindUtf8
};

namespace {

// A value for the insert: a text as the UTF-8 bytes TSQLiteStatement::Bind
// would bind, kept in its row's text buffer, anything else as Bind takes it.
struct ImportBoundValue {
  QVariant value;
  qsizetype utf8Offset = 0;
  qsizetype utf8Size = -1;  // -1: `value` is bound
};

// Whether Bind binds the text as its UTF-8 bytes: a null text is NULL, and a
// surrogate goes through SQLite's own conversion.
bool bindsAsUtf8(const QVariant& value) {
  if (value.typeId() != QMetaType::QString) return false;
  const QString& text = *static_cast<const QString*>(value.constData());
  return !text.isNull() && std::none_of(text.begin(), text.end(), [](QChar c) { return c.isSurrogate(); });
}

// The positions of the columns the import's thread fills in, among the
// values GetFieldValues gives.
struct ImportColumns {
  qsizetype bic = -1;
  qsizetype country = -1;
  qsizetype dirty = -1;
};

// Rows inserted by one statement: the statement's own work is shared by them.
constexpr size_t kImportRowsPerInsert = 32;

}  // namespace

// One row made ready on a worker thread: refused, or the values of its
// order, save those that need the import's thread: the BIC (the bank
// directory), the country (the database's list) and what they add to the
// dirty flag.
struct TTransactionData::ImportedOrder final : TVantoDataSetImport::TPreparedRow {
  enum class Outcome { CaptionLine, Refused, Order };
  Outcome outcome = Outcome::Order;
  int sourceRow = 0;
  QString amountText;  // of a row refused for it
  QString reason;      // of a row refused for anything else
  std::vector<ImportBoundValue> values;
  QByteArray utf8;  // the texts of `values`, one after the other
  QString bic;  // as read
  QString iban;
  QString countryCode;  // upper case; SEPA and EU standard orders only
  QString ibanCountry;
  // The order's problems apart from its BIC; where the amount needs the
  // account's answer, for either answer.
  bool dirty = false;
  bool asksAccount = false;
  bool dirtyIfAccountAllows = false;
};

// What one import keeps between its rows on the import's thread: one
// prepared insert, one order for BIC look-ups with its sender account, the
// country codes, and the transaction in which all rows are stored.
struct TTransactionData::ImportState {
  ImportSettings settings;
  ImportColumns columns;
  QHash<QString, int> countryIds;  // ISO code in upper case -> ctyID
  QHash<QString, QString> bicByBankCode;
  std::optional<QString> lastBic;  // the BIC checked last, and its verdict
  bool lastBicProblem = false;
  std::unique_ptr<TTransactionData> order;
  // The prepared insert: on the SQLite handle itself where the connection
  // has one, else through the command.
  QString insertText;
  std::unique_ptr<TSQLiteStatement> sqliteInsert;
  std::unique_ptr<TVantoCommand> insert;
  // On SQLite, full groups of rows go in one statement, within a savepoint
  // that takes the group back when it fails.
  QString groupInsertText;
  std::unique_ptr<TSQLiteStatement> groupInsert;
  std::unique_ptr<TSQLiteStatement> groupSavepoint;
  std::unique_ptr<TSQLiteStatement> groupRelease;
  std::unique_ptr<TSQLiteStatement> groupRollback;
  std::optional<TVantoTransaction> transaction;
  // Rows completed and not yet inserted, and the rows inserted last: the
  // statement keeps their texts bound until it is bound again.
  std::vector<std::unique_ptr<ImportedOrder>> pending;
  std::vector<std::unique_ptr<ImportedOrder>> bound;
  TImportSummary summary;
};

QString TImportSummary::Text() const {
  if (refused == 0) return kTextImportSummary.arg(imported);
  static const QString oneRefused = QStringLiteral("%1 transactions imported, %2 row refused:");
  QStringList lines{(refused == 1 ? oneRefused : kTextImportSummaryRefused).arg(imported).arg(refused)};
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
    field.SetTakesShownText(field.DBFieldName() != QLatin1String("traAmount") &&
                            field.DBFieldName() != QLatin1String("traTransactionDate"));
  }
  component->HelpContext = kImportHelpContext;
  // Below the program settings' own registry key.
  component->RegKey = platform::programRegistryKey() + group;
  component->SaveSettings = true;
  component->AutoClose = pAutoClose;
  if (!pDefaultPath.isEmpty()) component->DefaultPath = pDefaultPath;
  auto* domestic = dynamic_cast<TVantoDataSetImportDTA*>(component.get());
  // Each worker thread converts rows into orders of its own record; this
  // record stores them in the source's order.
  component->CreateRowPreparer = [this, domestic]() -> TVantoDataSetImport::TRowPreparer {
    ImportSettings settings = import_->settings;
    settings.accountId = traAccountID;
    settings.domesticKind = domestic ? domestic->GetSelectedTransactionType() : 0;
    settings.utf8 = TSQLiteStatement::Supports(Connection());
    auto worker = std::make_shared<std::pair<TTransactionData, ImportSettings>>();
    worker->second = std::move(settings);
    return [worker](const TVantoDataSetImport::TSourceRow& row) -> std::unique_ptr<TVantoDataSetImport::TPreparedRow> {
      std::unique_ptr<ImportedOrder> order =
          worker->first.prepareImportedOrder(row.values, row.sourceRowNo, row.gaveCaptions, worker->second);
      // A cell without a value refuses its row, which would else be stored
      // without it; the line of the captions stays what it is.
      if (!row.errorCell.isEmpty() && order->outcome != ImportedOrder::Outcome::CaptionLine) {
        *order = ImportedOrder();
        order->outcome = ImportedOrder::Outcome::Refused;
        order->sourceRow = row.sourceRowNo;
        order->reason = row.errorName.isEmpty()
                            ? kTextImportRowCellWithoutResult.arg(row.sourceRowNo).arg(row.errorCell)
                            : kTextImportRowCellError.arg(row.sourceRowNo).arg(row.errorCell, row.errorName);
      }
      return order;
    };
  };
  component->OnPreparedRowOutput = [this](TVantoDataSetImport::TPreparedRow& row) {
    storeImportedOrder(static_cast<ImportedOrder&>(row));
  };
  component->OnOutputFlush = [this] { insertImportedOrders(); };

  import_ = std::make_shared<ImportState>();
  struct StateReset {
    std::shared_ptr<ImportState>& state;
    ~StateReset() { state.reset(); }  // rolls back what was not committed
  } reset{import_};
  ImportSettings& settings = import_->settings;
  settings.kind = pImportedTransactionType;
  settings.accountId = traAccountID;
  settings.now = platform::Clock::current().now();
  settings.today = settings.now.date();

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
  ImportSettings settings = import_->settings;
  settings.accountId = traAccountID;
  settings.utf8 = TSQLiteStatement::Supports(Connection());
  TTransactionData converter;
  std::unique_ptr<ImportedOrder> order = converter.prepareImportedOrder(pDataSet, 0, false, settings);
  storeImportedOrder(*order);
  insertImportedOrders();
}

std::unique_ptr<TTransactionData::ImportedOrder> TTransactionData::prepareImportedOrder(
    const QVariantList& pDataSet, int pSourceRow, bool pCaptionLine, const ImportSettings& settings) {
  auto prepared = std::make_unique<ImportedOrder>();
  prepared->sourceRow = pSourceRow;
  const auto text = [&](int index) {
    return index < pDataSet.size() ? VariantToStrDef(pDataSet[index], QString()) : QString();
  };
  // An amount that is not one refuses the row: it would be stored as 0. The
  // line the captions came from is then no data at all.
  const int amountField = settings.kind == traDTA ? 4 : 7;
  const QString amountText = text(amountField).trimmed();
  // The amount may carry the order's currency: EUR, or an EU standard order's own.
  QString currency = settings.kind == traEuStd ? text(8).trimmed().left(3).toUpper() : QString();
  if (currency.isEmpty()) currency = QStringLiteral("EUR");
  const std::optional<Currency> rowAmount =
      amountText.isEmpty() ? std::optional<Currency>(Currency()) : parseImportedAmount(amountText, currency, settings.locale);
  if (!rowAmount) {
    prepared->outcome = pCaptionLine ? ImportedOrder::Outcome::CaptionLine : ImportedOrder::Outcome::Refused;
    prepared->amountText = amountText;
    return prepared;
  }

  TTransactionData& order = *this;
  order.clearAt(settings.now);
  order.SetAccountID(settings.accountId);
  order.traKind = settings.kind;

  const auto cleaned = [&](int index) { return order.RemoveInvalidChars(text(index)); };
  const auto texts = [&](int first, int count) {
    QStringList result;
    for (int index = first; index < first + count; ++index) result.append(text(index));
    return result;
  };
  const auto executionDate = [&](int index) {
    return parseImportedDateTime(text(index), settings.locale, settings.today).value_or(settings.now);
  };

  if (settings.kind == traEuStd || settings.kind == traSepa) {
    order.SetRecipientName1(cleaned(0));
    order.traRecipientName2 = cleaned(1);
    order.traAddress1 = cleaned(2);
    order.traAddress2 = cleaned(3);
    order.SetIBAN(text(5));
    order.traBIC = text(6);
    prepared->countryCode = text(4).trimmed().toUpper();
    prepared->ibanCountry = order.traIBAN.left(2).toUpper();
    order.traAmount = *rowAmount;
    const int firstPurpose = settings.kind == traEuStd ? 9 : 8;
    if (settings.kind == traEuStd) order.traCurrency = order.RemoveInvalidChars(text(8).left(3));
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
    const int chosen = settings.domesticKind;
    order.SetExtendedType(chosen >= 0 && chosen < 5 ? kKinds[chosen] : xtraCredit);
  }
  prepared->bic = order.traBIC;
  prepared->iban = order.traIBAN;

  // Stored unvalidated: the dirty flag tells what the order lacks. The BIC
  // and the account's answer come on the import's thread.
  prepared->dirty = !order.problemsWith({}, [&] {
                              prepared->asksAccount = true;
                              return false;
                            }).isEmpty();
  if (prepared->asksAccount) prepared->dirtyIfAccountAllows = !order.problemsWith({}, [] { return true; }).isEmpty();
  QList<std::pair<QString, QVariant>> values = order.fieldValuesWith(QString(), false, settings.now);
  prepared->values.resize(size_t(values.size()));
  // The texts as UTF-8 into one buffer: one allocation per row, not one per text.
  qsizetype utf16Size = 0;
  for (const auto& entry : values)
    if (settings.utf8 && bindsAsUtf8(entry.second)) utf16Size += static_cast<const QString*>(entry.second.constData())->size();
  QStringEncoder encoder(QStringEncoder::Utf8);
  prepared->utf8.resize(encoder.requiredSpace(utf16Size));
  char* const start = prepared->utf8.data();
  char* end = start;
  for (qsizetype i = 0; i < values.size(); ++i) {
    ImportBoundValue& bound = prepared->values[size_t(i)];
    QVariant& value = values[i].second;
    if (settings.utf8 && bindsAsUtf8(value)) {
      bound.utf8Offset = end - start;
      end = encoder.appendToBuffer(end, *static_cast<const QString*>(value.constData()));
      bound.utf8Size = end - start - bound.utf8Offset;
    } else {
      bound.value = std::move(value);
    }
  }
  prepared->utf8.truncate(end - start);
  return prepared;
}

void TTransactionData::storeImportedOrder(ImportedOrder& pOrder) {
  if (!import_) throw EVantoException(QStringLiteral("No import is running."));
  ImportState& state = *import_;
  if (pOrder.outcome == ImportedOrder::Outcome::CaptionLine) return;
  if (pOrder.outcome == ImportedOrder::Outcome::Refused) {
    if (state.summary.reasons.size() < TImportSummary::kReasonsShown)
      state.summary.reasons << (pOrder.reason.isEmpty() ? kTextImportRowNotAnAmount.arg(pOrder.sourceRow).arg(pOrder.amountText)
                                                        : pOrder.reason);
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
    state.order->SetAccountID(traAccountID);
    state.order->traKind = state.settings.kind;
    const QList<std::pair<QString, QVariant>> columns = state.order->fieldValuesWith(QString(), false, QDateTime());
    for (qsizetype i = 0; i < columns.size(); ++i) {
      if (columns[i].first == QLatin1String("traBIC")) state.columns.bic = i;
      if (columns[i].first == QLatin1String("traCountryCode")) state.columns.country = i;
      if (columns[i].first == QLatin1String("traDirty")) state.columns.dirty = i;
    }
  }

  // The BIC to store, from the bank directory where the row has none.
  TTransactionData& order = *state.order;
  order.traIBAN = pOrder.iban;
  order.traBIC = pOrder.bic;
  bool dirty = pOrder.dirty;
  if (pOrder.asksAccount) dirty = order.GetAccount().AllowCurrencyChange() ? pOrder.dirtyIfAccountAllows : pOrder.dirty;
  int country = 1;
  if (state.settings.kind == traEuStd || state.settings.kind == traSepa) {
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
    country = state.countryIds.value(pOrder.countryCode, 0);
    if (country == 0) country = state.countryIds.value(pOrder.ibanCountry, 1);
  }
  const QString bic = order.GetBIC();
  if (state.settings.kind == traEuStd || state.settings.kind == traSepa) {
    if (!state.lastBic || *state.lastBic != bic) {
      state.lastBic = bic;
      state.lastBicProblem = !BicProblem(bic).isEmpty();
    }
    dirty = dirty || state.lastBicProblem;
  }
  pOrder.values[size_t(state.columns.bic)] = ImportBoundValue{bic};
  pOrder.values[size_t(state.columns.country)] = ImportBoundValue{country};
  pOrder.values[size_t(state.columns.dirty)] = ImportBoundValue{int(dirty)};
  state.pending.push_back(std::unique_ptr<ImportedOrder>(new ImportedOrder(std::move(pOrder))));
  if (state.pending.size() >= kImportRowsPerInsert || !TSQLiteStatement::Supports(connection)) insertImportedOrders();
}

void TTransactionData::insertImportedOrders() {
  if (!import_) return;
  ImportState& state = *import_;
  if (state.pending.empty()) return;
  TVantoConnection* connection = Connection();
  if (!state.insert && !state.sqliteInsert) {
    const QList<std::pair<QString, QVariant>> values = state.order->fieldValuesWith(QString(), false, QDateTime());
    QStringList columns;
    QStringList marks;
    for (const auto& [column, value] : values) {
      columns.append(Quoted(column));
      marks.append(QStringLiteral("?"));
    }
    const QString head = QStringLiteral("INSERT INTO ") + Quoted(tableName_) + QStringLiteral(" (") +
                         columns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES ");
    const QString row = QLatin1Char('(') + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    state.insertText = head + row;
    if (TSQLiteStatement::Supports(connection)) {
      state.sqliteInsert = std::make_unique<TSQLiteStatement>(*connection, state.insertText);
      state.groupInsertText = head + QStringList(qsizetype(kImportRowsPerInsert), row).join(QStringLiteral(", "));
    } else {
      state.insert = std::make_unique<TVantoCommand>(connection);
      state.insert->SetCommandText(state.insertText);
    }
  }
  // The rows bound before go now: their texts are read only when a
  // statement runs, and the next one runs with these rows bound.
  state.bound = std::move(state.pending);
  state.pending.clear();
  const auto bindRow = [](TSQLiteStatement& statement, int first, const ImportedOrder& row) {
    for (size_t i = 0; i < row.values.size(); ++i) {
      const ImportBoundValue& value = row.values[i];
      if (value.utf8Size >= 0)
        statement.BindUtf8(first + int(i), QByteArrayView(row.utf8.constData() + value.utf8Offset, value.utf8Size));
      else
        statement.Bind(first + int(i), value.value);
    }
  };

  if (state.sqliteInsert && state.bound.size() == kImportRowsPerInsert) {
    if (!state.groupInsert) {
      state.groupInsert = std::make_unique<TSQLiteStatement>(*connection, state.groupInsertText);
      state.groupSavepoint = std::make_unique<TSQLiteStatement>(*connection, QStringLiteral("SAVEPOINT ImportGroup"));
      state.groupRelease = std::make_unique<TSQLiteStatement>(*connection, QStringLiteral("RELEASE ImportGroup"));
      state.groupRollback = std::make_unique<TSQLiteStatement>(*connection, QStringLiteral("ROLLBACK TO ImportGroup"));
    }
    int first = 1;
    for (const std::unique_ptr<ImportedOrder>& row : state.bound) {
      bindRow(*state.groupInsert, first, *row);
      first += int(row->values.size());
    }
    state.groupSavepoint->Execute();
    try {
      state.groupInsert->Execute();
      state.groupRelease->Execute();
      state.summary.imported += int(state.bound.size());
      return;
    } catch (const EDatabaseError& e) {
      // Taken back, the rows go one by one below, and the one that fails
      // reports as it does alone. Where SQLite has ended the whole
      // transaction there is nothing to take back: the failure is then
      // reported as the row's own insert reports it.
      try {
        state.groupRollback->Execute();
        state.groupRelease->Execute();
      } catch (const EDatabaseError&) {
        QString message = e.Message();
        if (message.endsWith(state.groupInsertText))
          message = message.left(message.size() - state.groupInsertText.size()) + state.insertText;
        throw EDatabaseError(message);
      }
    }
  }
  for (const std::unique_ptr<ImportedOrder>& row : state.bound) {
    if (state.sqliteInsert) {
      bindRow(*state.sqliteInsert, 1, *row);
      state.sqliteInsert->Execute();
    } else {
      QVariantList parameters;
      parameters.reserve(qsizetype(row->values.size()));
      for (const ImportBoundValue& value : row->values)
        parameters.append(value.utf8Size >= 0
                              ? QVariant(QString::fromUtf8(row->utf8.constData() + value.utf8Offset, value.utf8Size))
                              : value.value);
      state.insert->SetParameters(std::move(parameters));
      state.insert->Execute();
    }
    ++state.summary.imported;
  }
}
