/*
 * Takes over the settings, accounts and orders of the program's first version.
 * ImportFirstVersionData loads and saves the settings first, which also yields the folder of the
 * old database, then copies accounts and after them orders, which need the map from old account
 * numbers to new IDs. TOldTable finds the columns and converts the cells; a failure while reading
 * or storing rows ends in one EFirstVersionImportError naming the old file. Accounts, orders and
 * the mark of a finished import share one transaction. The settings are saved before it and the
 * banking contacts after it, so neither belongs to it.
 */
#include "core/import/ImportV1.h"

#include "common/files/PathDelimiters.h"
#include "common/shell/Nuvex.h"
#include "common/support/VantoUtils.h"
#include "core/data/AccountInfo.h"
#include "core/data/TransactionInfo.h"
#include "core/database/DbComponents.h"
#include "core/database/DbConnection.h"
#include "core/database/DbUtils.h"
#include "core/options/GOptions.h"
#include "platform/ProgramInfo.h"
#include "platform/Registry.h"
#include "platform/tables/TableSourceError.h"
#include "platform/tables/TableSources.h"
#include "platform/tables/TableValueText.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>

#include <limits>
#include <optional>

using platform::RegRoot;
using platform::Registry;
using platform::TableSource;
using platform::TableValue;

namespace {

const QString kLineBreak = QStringLiteral("\r\n");

const QString kTextImportFailed =
    QStringLiteral("The data of the first version could not be imported from \"%1\". Nothing was imported.");
const QString kTextNotADatabase = QStringLiteral("The file could not be opened as a database: %1");
const QString kTextTableMissing = QStringLiteral("The table \"%1\" is missing.");
const QString kTextColumnMissing = QStringLiteral("The table \"%1\" has no column \"%2\".");
const QString kTextBadValue = QStringLiteral("Row %1 of table \"%2\": the column \"%3\" holds no %4.");
const QString kTextCancelled = QStringLiteral("The import was cancelled.");
const QString kTextImportingAccounts = QStringLiteral("Importing the accounts of the first version");
const QString kTextImportingOrders = QStringLiteral("Importing the orders of the first version");

const QString kAccountsTable = QStringLiteral("Kontos");
const QString kOrdersTable = QStringLiteral("Buchungen");
// The columns the import reads; the tables may hold more.
const QStringList kAccountsColumns =
    QStringLiteral("Nr Konto Auftraggeber Auftraggeber2 StrassePostfach Ort KontoNr BLZ Kreditinstitut "
                   "Benutzerkennung HBCITyp Waehrung Waehrungswahl Firmennummer Bundeslandschluessel")
        .split(QLatin1Char(' '));
const QStringList kOrdersColumns =
    QStringLiteral("KontoID EmpfaengerName EmpfaengerName2 EmpfaengerStrasse EmpfaengerOrt EmpfaengerLand "
                   "EmpfaengerIBAN EmpfaengerBIC Betrag Waehrung Vwz1 Vwz2 Vwz3 Vwz4 Datum Erstelldatum Vorlage Offen")
        .split(QLatin1Char(' '));

// Holds the one factory SetFirstVersionTableSourceFactory replaces. While it is empty,
// OpenFirstVersionDatabase uses the ordinary file opener.
TFirstVersionTableSourceFactory& installedFactory() {
  static TFirstVersionTableSourceFactory factory;
  return factory;
}

// A failure inside the import: its reason, which the import turns into one
// message naming the old database.
class EFirstVersionDataError : public std::runtime_error {
 public:
  // The reason is kept as a QString beside the text of runtime_error, so reasonOf can hand it on
  // without converting it back.
  explicit EFirstVersionDataError(const QString& reason) : std::runtime_error(reason.toStdString()), reason_(reason) {}
  const QString& Reason() const { return reason_; }

 private:
  QString reason_;
};

// The two known types carry a bare reason fit for the combined message; any other exception gives
// its general text.
QString reasonOf(const std::exception& e) {
  if (const auto* data = dynamic_cast<const EFirstVersionDataError*>(&e)) return data->Reason();
  if (const auto* table = dynamic_cast<const platform::TableSourceError*>(&e)) return table->reason();
  return ExceptionMessage(e);
}

// The reason is appended after arg has run, so a "%1" inside it stays as it is. Being noreturn,
// the function lets a caller end in its catch block without a return value.
[[noreturn]] void failImport(const QString& file, const QString& reason) {
  throw EFirstVersionImportError(kTextImportFailed.arg(file) + kLineBreak + kLineBreak + reason);
}

// The first version ran on Windows: a folder it stored is of use here only
// when it is an absolute path of this system.
bool isUsableFolder(const QString& folder) {
  // "C:\Data" fails for want of a leading slash, and a text such as "/a\b" fails for its
  // backslash.
  return folder.startsWith(QLatin1Char('/')) && !folder.contains(QLatin1Char('\\'));
}

// Used for opening the file as well as for the error message of the import, so both name the same
// path.
QString oldDatabaseFile(const TZahlora1_GlobalOptions& options) {
  return pathtext::withTrailingSlash(options.DBPath()) + kFirstVersionDatabaseFile;
}

// The hourglass while the import runs, restored on every path.
class TWaitCursor {
 public:
  // Without a QGuiApplication, as in a console program, there is no cursor to set. The answer is
  // remembered because override cursors form a stack, and the destructor must take off only what
  // was put on here.
  TWaitCursor() : active_(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
    if (active_) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~TWaitCursor() {
    if (active_) QGuiApplication::restoreOverrideCursor();
  }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;

 private:
  bool active_;
};

// Shows the indicator for one table and closes it on every path.
class TProgressPhase {
 public:
  TProgressPhase(IProgressIndicator& progress, const QString& caption, std::optional<qint64> rows)
      : progress_(progress) {
    // An unknown row count and one too large for an int both become 0, the same value as for an
    // empty table.
    progress_.SetMax(rows && *rows <= std::numeric_limits<int>::max() ? int(*rows) : 0);
    progress_.SetCaption(caption);
    progress_.Show();
  }
  ~TProgressPhase() { progress_.Close(); }
  TProgressPhase(const TProgressPhase&) = delete;
  TProgressPhase& operator=(const TProgressPhase&) = delete;

  // Cancelling is an exception like any data error: it leaves the row loop, skips the commit and
  // reaches the user as the reason in the import's message. It is noticed once per row, after that
  // row was handled.
  void Step() {
    progress_.StepIt();
    if (progress_.IsCancelled()) throw EFirstVersionDataError(kTextCancelled);
  }

 private:
  IProgressIndicator& progress_;
};

qsizetype indexOfNoCase(const QStringList& names, const QString& name) {
  for (qsizetype i = 0; i < names.size(); ++i)
    if (names[i].compare(name, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

// One table of the old database, read row by row, its values converted to
// the types the import stores; a value of another type is an error that
// names row, table and column.
class TOldTable {
 public:
  // Finds the table and every needed column without regard to case, so a missing one is reported
  // before a row is read. The table name is kept in the source's own spelling for openTable, but
  // the index uses the spelling of the given list, and later lookups by column name are
  // case-sensitive.
  TOldTable(TableSource& source, const QString& table, const QStringList& columns) : table_(table) {
    const QStringList tables = source.tableNames();
    const qsizetype found = indexOfNoCase(tables, table);
    if (found < 0) throw EFirstVersionDataError(kTextTableMissing.arg(table));
    const QStringList names = source.columnNames(tables[found]);
    for (const QString& column : columns) {
      const qsizetype index = indexOfNoCase(names, column);
      if (index < 0) throw EFirstVersionDataError(kTextColumnMissing.arg(table, column));
      index_.insert(column, index);
    }
    sourceTable_ = tables[found];
  }

  // Checks the table and its columns without reading a row.
  static void Check(TableSource& source, const QString& table, const QStringList& columns) {
    [[maybe_unused]] const TOldTable checked(source, table, columns);
  }

  // Has to come before RowCount and Next, which use the reader without testing for one.
  void Open(TableSource& source) { reader_ = source.openTable(sourceTable_); }
  std::optional<qint64> RowCount() const { return reader_->rowCount(); }
  bool Next() {
    if (!reader_->next(row_)) return false;
    // Counts only rows really read, so the first row is number 1 in an error message.
    ++rowNumber_;
    return true;
  }
  void Close() { reader_.reset(); }

  // Accepts a value of any kind: an account number kept as a number becomes text here. The C
  // locale keeps the result independent of the regional settings of the user.
  QString Text(const QString& column) const {
    const TableValue& v = value(column);
    if (v.isNull()) return QString();
    if (v.kind() == TableValue::Kind::Text) return v.asText();
    return platform::tableValueText(v, QLocale::c());
  }
  qint64 LargeInteger(const QString& column) const {
    const TableValue& v = value(column);
    // Null counts as 0, in Integer too, which reads through this method. An account without a
    // number is therefore filed under the old number 0.
    if (v.isNull()) return 0;
    if (v.kind() != TableValue::Kind::Integer) bad(column, QStringLiteral("whole number"));
    return v.asInteger();
  }
  int Integer(const QString& column) const {
    const qint64 n = LargeInteger(column);
    // Tested before the cast below, which would otherwise change a number beyond the range of int
    // without notice.
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
      bad(column, QStringLiteral("whole number in range"));
    return int(n);
  }
  // Amounts pass as raw currency or whole units, never through floating point. Kinds not listed
  // are refused instead of being rounded; Null gives a default Currency.
  Currency Amount(const QString& column) const {
    const TableValue& v = value(column);
    switch (v.kind()) {
      case TableValue::Kind::Null: return Currency();
      case TableValue::Kind::Currency: return Currency::fromRaw(v.asCurrencyRaw());
      case TableValue::Kind::Integer: return Currency::fromUnits(v.asInteger());
      default: bad(column, QStringLiteral("amount"));
    }
  }
  // Null gives an invalid value, which the order's save writes as today.
  QDateTime DateTime(const QString& column) const {
    const TableValue& v = value(column);
    if (v.isNull()) return QDateTime();
    if (v.kind() != TableValue::Kind::Date && v.kind() != TableValue::Kind::DateTime) bad(column, QStringLiteral("date"));
    return QDateTime(v.asDate(), v.asTime());
  }
  // Yes/No; a whole number counts as True when it is not 0 (Jet's True is -1).
  bool Boolean(const QString& column) const {
    const TableValue& v = value(column);
    switch (v.kind()) {
      case TableValue::Kind::Null: return false;
      case TableValue::Kind::Boolean: return v.asBoolean();
      case TableValue::Kind::Integer: return v.asInteger() != 0;
      default: bad(column, QStringLiteral("Yes/No value"));
    }
  }

 private:
  // A column missing from the index, or a row with too few cells, reads as Null and so as an empty
  // text, 0 or False. A new call with a column name must therefore have that name in
  // kAccountsColumns or kOrdersColumns, or it will silently deliver nothing. The Null value is
  // static because a reference to it is returned.
  const TableValue& value(const QString& column) const {
    static const TableValue null;
    const qsizetype index = index_.value(column, -1);
    return index >= 0 && index < qsizetype(row_.size()) ? row_[size_t(index)] : null;
  }
  [[noreturn]] void bad(const QString& column, const QString& expected) const {
    // One arg call with all four texts replaces the places in a single pass, so a "%" in a table
    // or column name cannot be taken for a place.
    throw EFirstVersionDataError(kTextBadValue.arg(QString::number(rowNumber_), table_, column, expected));
  }

  QString table_;
  QString sourceTable_;
  QHash<QString, qsizetype> index_;
  std::unique_ptr<platform::TableReader> reader_;
  platform::TableRow row_;
  qint64 rowNumber_ = 0;
};

TVantoConnection* programDatabase() { return GetPrimaryDatabase().GetConnection(); }

// Reads the mark that recordImportInDatabase writes. A database without the setting gives the
// empty default and counts as not imported.
bool importRecordedInDatabase() {
  return ReadSetting(programDatabase(), kFirstVersionImportedSetting, QString()).trimmed() == QLatin1String("1");
}

// Written inside the import's transaction, with raising statements: the key
// must go with the data or not at all.
void recordImportInDatabase(TVantoConnection* connection) {
  // A table created here belongs to the same transaction as the data.
  if (!TableExists(connection, QStringLiteral("Settings"))) CreateSettingsTable(connection);
  TVantoDataSet dataSet(connection);
  dataSet.SetSQLText(QStringLiteral("UPDATE Settings SET itemValue = '1' WHERE itemKey = ") +
                     SQLString(kFirstVersionImportedSetting));
  // The number of changed rows tells whether the key was there. SQLite counts a matched row even
  // if its value stays the same, so an existing '1' does not lead to a second row.
  if (dataSet.ExecSQL() > 0) return;
  dataSet.SetSQLText(QStringLiteral("INSERT INTO Settings (itemKey, itemValue) VALUES (%1, '1')")
                         .arg(SQLString(kFirstVersionImportedSetting)));
  dataSet.ExecSQL();
}

// The ID of the Country row with that code; 0 when there is none.
int countryIdOfCode(TVantoConnection* connection, const QString& code) {
  // 0 serves as "not found" here and in countryIdFor, which tests the ID as a condition.
  if (code.isEmpty()) return 0;
  return VariantToIntDef(GetFieldValue(connection, QStringLiteral("Country"), QStringLiteral("ctyID"),
                                       QStringLiteral("ctyCode = ") + SQLString(code)),
                         0);
}

// The country of the code; an unknown code takes the country of the IBAN,
// else the first country, as the country lookup does.
int countryIdFor(TVantoConnection* connection, const QString& code, const QString& iban,
                 QHash<QString, int>& known) {
  // Remembers misses as 0 as well, so a code is queried once per import however many orders use
  // it. Trimming and upper-casing come first, so " de" and "DE" share one entry.
  const auto lookUp = [&](const QString& key) {
    const QString trimmed = key.trimmed().toUpper();
    auto it = known.constFind(trimmed);
    if (it == known.constEnd()) it = known.insert(trimmed, countryIdOfCode(connection, trimmed));
    return *it;
  };
  if (const int id = lookUp(code)) return id;
  // Blanks go before the cut, so " DE95 12" still gives "DE". An empty IBAN gives an empty key and
  // 0.
  if (const int id = lookUp(QString(iban).remove(QLatin1Char(' ')).left(2))) return id;
  return 1;
}

// Written only after the import committed: the contact store has no
// rollback. A contact that cannot be written now is found or made when the
// account first goes online, so a failure is only logged.
void writeBankingContacts(const QList<std::pair<int, QString>>& onlineIds) {
  // Each account has its own try block, so one failing contact does not keep the others from being
  // written. The accounts are loaded anew by the IDs the import collected.
  for (const auto& [accountId, onlineId] : onlineIds) {
    try {
      TAccountData account;
      account.Load(accountId);
      THBCICustomerAdaptor& contact = account.GetHBCIContact();
      contact.SetUserID(onlineId);
      contact.Save();
    } catch (const std::exception& e) {
      DebugLog(QStringLiteral("ImportV1: no banking contact for account %1: %2")
                   .arg(QString::number(accountId), ExceptionMessage(e)));
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------

TZahlora1_GlobalOptions::TZahlora1_GlobalOptions()
    : dtaPath_(pathtext::withTrailingSlash(GetSpecialFolderPath(SF_PERSONAL))),
      dbPath_(pathtext::withTrailingSlash(QCoreApplication::applicationDirPath()) + QStringLiteral("db")) {}

// Points the options at the registry path of the first version. ImportFirstVersionOptions then
// calls Load; code that goes to the database directly must load first, or DBPath is not the folder
// stored under that path.
std::unique_ptr<TZahlora1_GlobalOptions> TZahlora1_GlobalOptions::CreateForRegistry() {
  auto options = TVantoGlobalOptions::Create<TZahlora1_GlobalOptions>(false, QString(), 0, false);
  options->SetRegPath(kFirstVersionRegPath);
  return options;
}

void SetFirstVersionTableSourceFactory(TFirstVersionTableSourceFactory Factory) {
  installedFactory() = std::move(Factory);
}

// The existence of the registry key is the only sign looked at; neither files nor values are
// checked.
bool FirstVersionInstalled() { return Registry::keyExists(RegRoot::CurrentUser, kFirstVersionRegPath); }

// Reads the flag in the registry, which is separate from the mark in the database that
// ImportFirstVersionData consults. Numbers count when not 0; a text counts as a number if it is
// one, so " 1 " is True and "0" False, and otherwise only "True" in any case does. Other value
// types give False.
bool IsFirstVersionImported() {
  const std::optional<platform::RegValue> value =
      Registry::value(RegRoot::CurrentUser, platform::programRegistryKey(), kFirstVersionImportedValue);
  if (!value) return false;
  switch (value->type) {
    case platform::REG_DWORD:
    case platform::REG_QWORD: return value->number != 0;
    case platform::REG_SZ: {
      // The settings store writes Booleans as text.
      bool ok = false;
      const int number = value->text.trimmed().toInt(&ok);
      return ok ? number != 0 : value->text.trimmed().compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
    }
    default: return false;
  }
}

// A failure is logged and returned, not raised. The data stay imported, and the mark in the
// database keeps a later run from importing them twice.
bool SetFirstVersionImported() {
  platform::RegistryBatch batch;
  batch.createKey(platform::programRegistryKey());
  batch.setValue(platform::programRegistryKey(), kFirstVersionImportedValue, platform::RegValue::dword(1));
  const int code = Registry::apply(RegRoot::CurrentUser, batch);
  if (code == 0) return true;
  DebugLog(QStringLiteral("ImportV1: the import flag could not be written (%1): %2")
               .arg(QString::number(code), platform::GetSystemErrorText(code)));
  return false;
}

// True means the data are in the program's database, from this run or an earlier one. False means
// there was nothing to import: no first version, no usable folder or no file. A database that is
// there but cannot be opened or read raises EFirstVersionImportError.
bool ImportFirstVersionData() {
  if (!FirstVersionInstalled()) return false;
  const TWaitCursor cursor;
  // A run after one whose flag could not be written: the data are there,
  // and the settings taken over then may have been changed since.
  if (importRecordedInDatabase()) {
    DebugLog(QStringLiteral("ImportV1: the first version's data were imported before"));
    return true;
  }
  const std::unique_ptr<TZahlora1_GlobalOptions> oldOptions = TZahlora1_GlobalOptions::CreateForRegistry();
  // Must run before the database import, because it loads the options and with them DBPath. The
  // settings are taken over even if no old database is found afterwards.
  ImportFirstVersionOptions(*oldOptions);
  return ImportFirstVersionDatabase(*oldOptions);
}

void ImportFirstVersionOptions(TZahlora1_GlobalOptions& OldOptions) {
  OldOptions.Load();
  TGlobalOptions& options = GetGlobalOptions();
  // A refused folder leaves both current paths alone; file name, number of reports and ZIP
  // settings are taken over all the same.
  if (isUsableFolder(OldOptions.DTAPath())) {
    options.DtaZVOptions()->SetPath(OldOptions.DTAPath());
    options.SepaOptions()->SetPath(OldOptions.DTAPath());
  } else {
    DebugLog(QStringLiteral("ImportV1: the first version's payment-file folder \"%1\" is no folder of this system")
                 .arg(OldOptions.DTAPath()));
  }
  options.DtaZVOptions()->SetFileName(OldOptions.DTAFilename());
  options.DtaZVOptions()->SetNumberReports(OldOptions.AnzZettel());
  options.ZipFile()->SetEnabled(OldOptions.ZipDTA());
  options.ZipFile()->SetPassword(OldOptions.ZipPassword());
  // Saved at once and outside the import's transaction, so these settings remain even when the
  // database import fails later.
  options.Save();
}

// Separates two outcomes: a null pointer, with a line in the log, when there is no file to import,
// and an exception when the file exists but does not open.
std::unique_ptr<TableSource> OpenFirstVersionDatabase(TZahlora1_GlobalOptions& OldOptions) {
  if (!isUsableFolder(OldOptions.DBPath())) {
    DebugLog(QStringLiteral("ImportV1: the first version's database folder \"%1\" is no folder of this system")
                 .arg(OldOptions.DBPath()));
    return nullptr;
  }
  const QString file = oldDatabaseFile(OldOptions);
  if (!QFileInfo(file).isFile()) {
    DebugLog(QStringLiteral("ImportV1: no database of the first version at \"%1\"").arg(file));
    return nullptr;
  }
  try {
    const TFirstVersionTableSourceFactory& factory = installedFactory();
    return factory ? factory(file) : platform::openFileTableSource(file);
  } catch (const std::exception& e) {
    failImport(file, kTextNotADatabase.arg(reasonOf(e)));
  }
}

bool ImportFirstVersionDatabase(TZahlora1_GlobalOptions& OldOptions) {
  std::unique_ptr<TableSource> source = OpenFirstVersionDatabase(OldOptions);
  if (!source) return false;
  const QString file = oldDatabaseFile(OldOptions);
  TFirstVersionAccounts accounts;
  int orphans = 0;
  try {
    // Both tables are checked before the transaction starts, so a missing column in the orders is
    // reported before the first account is written.
    TOldTable::Check(*source, kAccountsTable, kAccountsColumns);
    TOldTable::Check(*source, kOrdersTable, kOrdersColumns);
    const std::unique_ptr<IProgressIndicator> progress = NewProgressIndicator();
    TVantoConnection* connection = programDatabase();
    // Declared inside the try block: an exception skips Commit, and the transaction object is gone
    // before the handler builds the error message.
    TVantoTransaction transaction(*connection);
    accounts = ImportFirstVersionAccounts(*source, *progress);
    orphans = ImportFirstVersionTransactions(*source, accounts.IDs, *progress);
    // Stands before Commit so that data and mark become lasting together. A mark written
    // afterwards could get lost and let the next run import everything again.
    recordImportInDatabase(connection);
    transaction.Commit();
  } catch (const std::exception& e) {
    failImport(file, reasonOf(e));
  }
  // Nothing below reads the old database, so it is let go before the contacts are written.
  source.reset();
  if (orphans > 0)
    DebugLog(QStringLiteral("ImportV1: %1 order(s) of accounts missing from table \"%2\" were not imported")
                 .arg(QString::number(orphans), kAccountsTable));
  writeBankingContacts(accounts.OnlineIDs);
  return true;
}

// Saves one new account per row and returns the map the orders need, together with the online IDs
// for the contacts. It opens no transaction of its own; the caller's covers it.
TFirstVersionAccounts ImportFirstVersionAccounts(TableSource& Source, IProgressIndicator& Progress) {
  TFirstVersionAccounts result;
  TOldTable table(Source, kAccountsTable, kAccountsColumns);
  table.Open(Source);
  TProgressPhase phase(Progress, kTextImportingAccounts, table.RowCount());
  while (table.Next()) {
    TAccountData account;
    account.New(false);
    account.SetName(table.Text(QStringLiteral("Konto")));
    account.SetClientName1(table.Text(QStringLiteral("Auftraggeber")));
    account.SetClientName2(table.Text(QStringLiteral("Auftraggeber2")));
    account.SetAddress1(table.Text(QStringLiteral("StrassePostfach")));
    account.SetAddress2(table.Text(QStringLiteral("Ort")));
    account.SetAccountNo(table.Text(QStringLiteral("KontoNr")));
    account.SetBankNo(table.Text(QStringLiteral("BLZ")));
    account.SetBankName(table.Text(QStringLiteral("Kreditinstitut")));
    const QString onlineId = table.Text(QStringLiteral("Benutzerkennung"));
    account.SetStoredOnlineID(onlineId);
    account.SetOnlineType(table.Integer(QStringLiteral("HBCITyp")));
    account.SetCurrency(table.Text(QStringLiteral("Waehrung")));
    account.SetAllowCurrencyChange(table.Boolean(QStringLiteral("Waehrungswahl")));
    account.SetCompanyID(table.Integer(QStringLiteral("Firmennummer")));
    account.SetStateID(table.Integer(QStringLiteral("Bundeslandschluessel")));
    const qint64 oldNumber = table.LargeInteger(QStringLiteral("Nr"));
    account.Save();
    // The new ID is taken after Save. If an old number occurs twice, both accounts are saved, but
    // the orders of that number all go to the first.
    if (!result.IDs.contains(oldNumber)) result.IDs.insert(oldNumber, account.ID());
    // Only collected here; writeBankingContacts uses the list once the commit has succeeded.
    if (!onlineId.isEmpty()) result.OnlineIDs.append({account.ID(), onlineId});
    phase.Step();
  }
  table.Close();
  return result;
}

// Returns the number of orders left out because their account is not in AccountIDs. Accounts must
// be imported first, since with an empty map every order would be left out.
int ImportFirstVersionTransactions(TableSource& Source, const QHash<qint64, int>& AccountIDs,
                                   IProgressIndicator& Progress) {
  TVantoConnection* connection = programDatabase();
  // Shared by all rows, so repeated country codes cost no further query.
  QHash<QString, int> countries;
  int orphans = 0;
  TOldTable table(Source, kOrdersTable, kOrdersColumns);
  table.Open(Source);
  TProgressPhase phase(Progress, kTextImportingOrders, table.RowCount());
  // One object serves all rows, so New has to start each row before its fields are set.
  TTransactionData order;
  while (table.Next()) {
    // A Null account number reads as 0 and matches only if an account was filed under 0.
    const auto account = AccountIDs.constFind(table.LargeInteger(QStringLiteral("KontoID")));
    if (account == AccountIDs.constEnd()) {
      ++orphans;
      // A skipped row counts as a step too; otherwise the indicator would stop short of its
      // maximum and a cancel would go unnoticed during a run of such rows.
      phase.Step();
      continue;
    }
    order.New(false);
    order.SetAccountID(*account);
    order.traKind = traEuStd;
    order.SetRecipientName1(table.Text(QStringLiteral("EmpfaengerName")));
    order.traRecipientName2 = table.Text(QStringLiteral("EmpfaengerName2"));
    order.traAddress1 = table.Text(QStringLiteral("EmpfaengerStrasse"));
    order.traAddress2 = table.Text(QStringLiteral("EmpfaengerOrt"));
    const QString iban = table.Text(QStringLiteral("EmpfaengerIBAN"));
    order.SetCountryCode(countryIdFor(connection, table.Text(QStringLiteral("EmpfaengerLand")), iban, countries));
    order.SetIBAN(iban);
    order.traBIC = table.Text(QStringLiteral("EmpfaengerBIC"));
    order.traAmount = table.Amount(QStringLiteral("Betrag"));
    order.traCurrency = table.Text(QStringLiteral("Waehrung"));
    // Builds the names Vwz1 to Vwz4, which must all stand in kOrdersColumns.
    for (int line = 1; line <= 4; ++line)
      order.SetPurposeLine(line, table.Text(QStringLiteral("Vwz") + QString::number(line)));
    order.traTransactionDate = table.DateTime(QStringLiteral("Datum"));
    order.traCreationDate = table.DateTime(QStringLiteral("Erstelldatum"));
    order.traTemplate = table.Boolean(QStringLiteral("Vorlage"));
    order.traOpenProcess = table.Boolean(QStringLiteral("Offen"));
    // Stored as it was, valid or not: the save records the problems in traDirty.
    order.Save();
    phase.Step();
  }
  table.Close();
  return orphans;
}
