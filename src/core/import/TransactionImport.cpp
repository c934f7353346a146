// Importing payment orders: the fields per kind, the import component, and
// the row handler that turns each row into a stored order.

#include "core/data/AccountInfo.h"
#include "core/data/TransactionInfo.h"
#include "core/database/DbComponents.h"
#include "core/database/DbConnection.h"
#include "core/database/DbUtils.h"
#include "core/import/VantoDataSetImport.h"
#include "platform/Clock.h"
#include "platform/ProgramInfo.h"

#include <QHash>
#include <QLocale>

#include <optional>

namespace {

constexpr int kImportHelpContext = 70;

// Dates as the program's locale writes them (short and long forms, also with
// a four-digit year, optionally followed by a time) or as ISO text. A
// two-digit year is taken in the century that puts it nearest today.
std::optional<QDateTime> parseImportedDateTime(const QString& input, const QLocale& locale, const QDate& today) {
  const QString text = input.trimmed();
  if (text.isEmpty()) return std::nullopt;
  QStringList dateFormats;
  for (const QString& format : {locale.dateFormat(QLocale::ShortFormat), locale.dateFormat(QLocale::LongFormat)}) {
    if (format.contains(QLatin1String("yyyy"))) {
      dateFormats << format;
    } else if (format.contains(QLatin1String("yy"))) {
      QString fourDigits = format;
      fourDigits.replace(QLatin1String("yy"), QLatin1String("yyyy"));
      dateFormats << fourDigits << format;
    } else {
      dateFormats << format;
    }
  }
  dateFormats << QStringLiteral("yyyy-MM-dd");
  const QStringList timeFormats = {QString(), locale.timeFormat(QLocale::ShortFormat),
                                   locale.timeFormat(QLocale::LongFormat), QStringLiteral("HH:mm:ss"),
                                   QStringLiteral("HH:mm")};
  for (const QString& dateFormat : dateFormats) {
    const bool twoDigitYear = !dateFormat.contains(QLatin1String("yyyy"));
    for (const QString& timeFormat : timeFormats) {
      QDateTime value;
      if (timeFormat.isEmpty()) {
        const QDate date = locale.toDate(text, dateFormat);
        if (date.isValid()) value = QDateTime(date, QTime(0, 0));
      } else {
        value = locale.toDateTime(text, dateFormat + QLatin1Char(' ') + timeFormat);
        if (!value.isValid() && dateFormat == QLatin1String("yyyy-MM-dd"))
          value = locale.toDateTime(text, dateFormat + QLatin1Char('T') + timeFormat);
      }
      if (!value.isValid()) continue;
      if (twoDigitYear) {
        const int yy = value.date().year() % 100;
        int year = today.year() - today.year() % 100 + yy;
        if (year > today.year() + 50) year -= 100;
        if (year <= today.year() - 50) year += 100;
        value.setDate(QDate(year, value.date().month(), value.date().day()));
        if (!value.date().isValid()) continue;  // 29 February of another century
      }
      return value;
    }
  }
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

}  // namespace

// What one import keeps between its rows: one prepared insert, one reusable
// order with its sender account, the country codes, and the transaction in
// which all rows are stored.
struct TTransactionData::ImportState {
  TTransactionType kind = traUnknown;
  TVantoDataSetImportDTA* domestic = nullptr;
  QHash<QString, int> countryIds;  // ISO code in upper case -> ctyID
  std::unique_ptr<TTransactionData> order;
  std::unique_ptr<TVantoCommand> insert;
  std::optional<TVantoTransaction> transaction;
  QDate today;
  QLocale locale;
};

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
  component->HelpContext = kImportHelpContext;
  // Below the program settings' own registry key.
  component->RegKey = platform::programRegistryKey() + group;
  component->SaveSettings = true;
  component->AutoClose = pAutoClose;
  if (!pDefaultPath.isEmpty()) component->DefaultPath = pDefaultPath;
  component->OnRowOutput = [this](QVariantList& row) { ImportRow(row); };

  import_ = std::make_shared<ImportState>();
  struct StateReset {
    std::shared_ptr<ImportState>& state;
    ~StateReset() { state.reset(); }  // rolls back what was not committed
  } reset{import_};
  import_->kind = pImportedTransactionType;
  import_->domestic = dynamic_cast<TVantoDataSetImportDTA*>(component.get());
  import_->today = platform::Clock::current().today();

  const TImportResult result = component->Execute();
  if (import_->transaction && (result == TImportResult::Done || result == TImportResult::Cancelled))
    import_->transaction->Commit();
  return result;
}

void TTransactionData::ImportRow(QVariantList& pDataSet) {
  if (!import_) throw EVantoException(QStringLiteral("No import is running."));
  ImportState& state = *import_;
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
  order.Clear();
  order.SetAccountID(traAccountID);
  if (account && account->ID() == traAccountID) order.account_ = std::move(account);
  order.traKind = state.kind;

  const auto text = [&](int index) {
    return index < pDataSet.size() ? VariantToStrDef(pDataSet[index], QString()) : QString();
  };
  const auto cleaned = [&](int index) { return order.RemoveInvalidChars(text(index)); };
  const auto amount = [&](int index) {
    return Currency::parse(text(index), state.locale).value_or(Currency());
  };
  const auto executionDate = [&](int index) {
    return parseImportedDateTime(text(index), state.locale, state.today)
        .value_or(platform::Clock::current().now());
  };

  if (state.kind == traEuStd || state.kind == traSepa) {
    order.SetRecipientName1(cleaned(0));
    order.traRecipientName2 = cleaned(1);
    order.traAddress1 = cleaned(2);
    order.traAddress2 = cleaned(3);
    order.SetIBAN(text(5));
    order.traBIC = text(6);
    // An unknown or missing country code: the country of the IBAN, when known.
    int country = state.countryIds.value(text(4).trimmed().toUpper(), 0);
    if (country == 0) country = state.countryIds.value(order.traIBAN.left(2).toUpper(), 1);
    order.SetCountryCode(country);
    order.traAmount = amount(7);
    const int firstPurpose = state.kind == traEuStd ? 9 : 8;
    if (state.kind == traEuStd) order.traCurrency = order.RemoveInvalidChars(text(8).left(3));
    for (int line = 1; line <= 4; ++line) order.SetPurposeLine(line, cleaned(firstPurpose + line - 1));
    order.traTransactionDate = executionDate(firstPurpose + 4);
  } else {
    QString name1 = cleaned(0);
    const QString name2 = cleaned(1);
    if (!name2.isEmpty()) name1 = name1.isEmpty() ? name2 : name1 + QStringLiteral(", ") + name2;
    order.SetRecipientName1(name1);
    order.traRecipientName2.clear();
    order.SetAccountNo(text(2));
    order.SetBankNo(text(3));
    order.traAmount = amount(4);
    for (int line = 1; line <= 14; ++line) order.SetPurposeLine(line, text(4 + line));
    order.traTransactionDate = executionDate(19);
    static const TExtendedTransactionType kKinds[] = {xtraCredit, xtraDebit, xtraSalary, xtraVermLeist,
                                                      xtraDebitMandate};
    const int chosen = state.domestic ? state.domestic->GetSelectedTransactionType() : 0;
    order.SetExtendedType(chosen >= 0 && chosen < 5 ? kKinds[chosen] : xtraCredit);
  }

  // Stored unvalidated: the dirty flag tells what the order lacks.
  const QList<std::pair<QString, QVariant>> values = order.GetFieldValues();
  if (!state.insert) {
    QStringList columns;
    QStringList marks;
    for (const auto& [column, value] : values) {
      columns.append(Quoted(column));
      marks.append(QStringLiteral("?"));
    }
    state.insert = std::make_unique<TVantoCommand>(connection);
    state.insert->SetCommandText(QStringLiteral("INSERT INTO ") + Quoted(tableName_) + QStringLiteral(" (") +
                                 columns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                                 marks.join(QStringLiteral(", ")) + QLatin1Char(')'));
  }
  QVariantList parameters;
  parameters.reserve(values.size());
  for (const auto& entry : values) parameters.append(entry.second);
  state.insert->SetParameters(std::move(parameters));
  state.insert->Execute();
}
