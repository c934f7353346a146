/*
 * Keeps one payment order in memory, from the database row to validation, storage and export. Rows
 * arrive through loadRow, which goes by column name, or through takeExportRow on the faster export
 * route, and both refill one reused record. Account, country and bank details are fetched when
 * first asked for and cached beside the ids or codes they belong to. The order's kind steers most
 * of the rest: purpose line width, type key, permitted characters and checks. Set traKind before
 * calling anything that depends on it. Storing an order first resolves its BIC and validates it,
 * so the problem flag is written along with the data.
 */
#include "core/data/TransactionInfo.h"

#include "common/support/FilteredText.h"
#include "common/support/VantoStringUtils.h"
#include "core/banking/HBCIBanking.h"
#include "core/data/AccountInfo.h"
#include "core/data/CountryInfo.h"
#include "core/data/TransactionExportRows.h"
#include "core/database/DbComponents.h"
#include "core/database/DbConnection.h"
#include "core/database/DbUtils.h"
#include "core/database/SQLiteStatement.h"
#include "core/iban/IbanBicLib.h"
#include "core/paymentfiles/BaseLetters.h"
#include "core/paymentfiles/SepaText.h"
#include "core/paymentfiles/Utils.h"
#include "platform/Clock.h"

#include <QLocale>
#include <QMetaEnum>

#include <algorithm>

namespace {

const QString kLineBreak = QStringLiteral("\r\n");
const QString kDomesticBicPrefix = QStringLiteral("///");
// Characters per purpose line: 27 for traDTA orders and 35 for other kinds, chosen by
// PurposeWidth. Stored purposes carry no width of their own, so changing an order's kind also
// changes where its lines are cut.
constexpr int kDomesticPurposeWidth = 27;
constexpr int kPurposeWidth = 35;
// Sizes of the first two purpose columns, in characters. 243 is 9 lines of 27 and 135 is 5 lines
// of 27, so SetPurposes stores up to 378 characters, which is 14 domestic lines.
constexpr int kPurpose1Length = 243;
constexpr int kPurpose2Length = 135;

// #0..#32, "~", #127 and #160 around a value do not count: a value of
// nothing else is blank.
bool isOrderFillCharacter(QChar c) {
  const char16_t u = c.unicode();
  return u <= 32 || u == u'~' || u == 127 || u == 160;
}

// An empty value counts as blank too, since all_of is true for an empty range.
bool isBlank(QStringView value) { return std::all_of(value.begin(), value.end(), isOrderFillCharacter); }

// Strips plain blanks only; tabs and other white space at the end stay.
QString lineWithoutTrailingBlanks(const QString& line) {
  qsizetype end = line.size();
  while (end > 0 && line.at(end - 1) == QLatin1Char(' ')) --end;
  return line.left(end);
}

QString padded(const QString& text, int width) {
  QString result;
  PadString(text, width, 0, QLatin1Char(' '), result);
  return result;
}

// Works character by character so that the length stays the same: QString::toUpper would turn "ß"
// into "SS", while QChar::toUpper leaves it as it is.
QString upperPerCharacter(const QString& text) {
  QString result = text;
  for (QChar& c : result) c = c.toUpper();
  return result;
}

bool isGermanCountry(QStringView code) { return code.compare(QLatin1String("DE"), Qt::CaseInsensitive) == 0; }

// Bank code and account number of a valid German IBAN, whatever the case of its country code.
bool splitGermanIban(const QString& iban, QString& bankCode, QString& accountNo) {
  // The length is tested first, so first(2) has two characters to take. The 22 characters are the
  // country code (2), check digits (2), bank code (8) and account number (10), hence the offsets 4
  // and 12. On false both outputs are left untouched.
  if (iban.size() != 22 || !isGermanCountry(QStringView(iban).first(2)) || !IsIBANValid(iban)) return false;
  bankCode = iban.mid(4, 8);
  accountNo = iban.mid(12, 10);
  return true;
}

// The debug text shows a set flag as -1, whereas loadRow takes 1 as true in the database.
QString minusOneOrZero(bool value) { return value ? QStringLiteral("-1") : QStringLiteral("0"); }

QString shortDate(const QDateTime& value) {
  return value.isValid() ? QLocale().toString(value.date(), QLocale::ShortFormat) : QString();
}

}  // namespace

// Passes on what SplitIBAN yields. Unlike GetAccountNo, it does not turn an account number of ten
// zeros into an empty one.
QString DomesticAccountNo(const QString& pIban) {
  QString country, bank, account;
  SplitIBAN(pIban, country, bank, account);
  return account;
}

QString DomesticBankCode(const QString& pIban, const QString& pBic) {
  // The bank code an order carries is the one kept in its BIC column behind
  // "///", as the DTAUS writer reads it; the IBAN of an order typed as
  // account number and bank code has zeros in its place.
  if (pBic.startsWith(kDomesticBicPrefix)) return pBic.mid(3, 8);
  QString country, bank, account;
  SplitIBAN(pIban, country, bank, account);
  return bank;
}

// Tells the base class which table, id column and name column belong to this record, and then puts
// the fields into their empty state.
TTransactionData::TTransactionData() {
  tableName_ = QStringLiteral("Transactions");
  idFieldName_ = QStringLiteral("traID");
  nameFieldName_ = QStringLiteral("traRecipientName1");
  defaultName_ = kTextTransaction;
  uniqueName_ = false;
  // A window's order is saved or deleted only while it is still open and as
  // the window read it.
  guardsLoadedRow_ = true;
  guardCondition_ = QStringLiteral("traOpenProcess = 1");
  // During construction this class's own Clear runs in any case, even for a derived object; the
  // qualified name makes that visible.
  TTransactionData::Clear();
}

TTransactionData::~TTransactionData() = default;

void TTransactionData::Clear() { clearAt(platform::Clock::current().now()); }

// Takes the time as an argument so that the transaction date and the creation date get the very
// same instant. A cleared order is a template, open, in EUR and without an account.
void TTransactionData::clearAt(const QDateTime& now) {
  traKind = traUnknown;
  // Needs traKind to be set already, because SetExtendedType decides by it.
  SetExtendedType(xtraCredit);
  traAmount = Currency();
  traPurpose1.clear();
  traPurpose2.clear();
  traPurpose3.clear();
  traPurpose4.clear();
  traTransactionDate = now;
  traTemplate = true;
  traCreationDate = now;
  SetAccountID(0);
  traRecipientName1.clear();
  traRecipientName2.clear();
  traAddress1.clear();
  traAddress2.clear();
  traIBAN.clear();
  traBIC.clear();
  SetCountryCode(1);
  traCurrency = QStringLiteral("EUR");
  traDirty = false;
  bankInfo_.reset();
  ResetProcessed();
  TBaseData::Clear();
  // Comes after the base class has cleared its part, so the record ends up with the default name
  // whatever that step did to it.
  SetName(kTextTransaction);
}

// The positions of the columns in a data set, found once per query: rows
// read by the hundred thousand are not searched by name for every column.
struct TTransactionData::Columns {
  // Each enumerator is the index of its name in kNames and of its position in index, so a new
  // column has to be added to both lists at the same place. Count stays last because it gives the
  // array sizes.
  enum Column {
    traID, traKind, traTemplate, traOpenProcess, traDirty, traAmount, traTransactionDate, traOpenProcessDate,
    traCreationDate, traExtendedType, traPurpose1, traPurpose2, traPurpose3, traPurpose4, traAccountID,
    traRecipientName1, traRecipientName2, traAddress1, traAddress2, traIBAN, traBIC, traCountryCode, traCurrency,
    Count
  };
  // Looks each name up once, ignoring case, and takes the first match. The positions hold only for
  // data sets with the same column order, so build a new object for each query.
  explicit Columns(const TVantoDataSet& dataSet) {
    static const char* const kNames[Count] = {
        "traID", "traKind", "traTemplate", "traOpenProcess", "traDirty", "traAmount", "traTransactionDate",
        "traOpenProcessDate", "traCreationDate", "traExtendedType", "traPurpose1", "traPurpose2", "traPurpose3",
        "traPurpose4", "traAccountID", "traRecipientName1", "traRecipientName2", "traAddress1", "traAddress2",
        "traIBAN", "traBIC", "traCountryCode", "traCurrency"};
    for (int i = 0; i < Count; ++i) {
      const QString name = QString::fromLatin1(kNames[i]);
      int found = -1;
      for (int f = 0; f < dataSet.FieldCount() && found < 0; ++f)
        if (dataSet.Fields(f).FieldName().compare(name, Qt::CaseInsensitive) == 0) found = f;
      // A missing column stops the load here, before any row is read; otherwise loadRow would use
      // -1 as a field index.
      if (found < 0) throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(name));
      index[i] = found;
    }
  }
  int index[Count] = {};
};

void TTransactionData::LoadFromDataSet(TVantoDataSet& pDataSet) { loadRow(pDataSet, Columns(pDataSet)); }

void TTransactionData::loadRow(const TVantoDataSet& pDataSet, const Columns& columns) {
  const auto field = [&](Columns::Column column) { return pDataSet.Fields(columns.index[column]); };
  // At the end of the data set the id becomes -1, so a query that found nothing leaves a cleared
  // record instead of the previous order's values.
  SetID(pDataSet.Eof() ? -1 : field(Columns::traID).AsInteger());
  if (!HasID()) {
    Clear();
    return;
  }
  traKind = TTransactionType(field(Columns::traKind).AsInteger());
  traTemplate = field(Columns::traTemplate).AsInteger() == 1;
  traOpenProcess = field(Columns::traOpenProcess).AsInteger() == 1;
  traDirty = field(Columns::traDirty).AsInteger() == 1;
  traAmount = field(Columns::traAmount).AsCurrency();
  traTransactionDate = field(Columns::traTransactionDate).AsDateTime();
  traOpenProcessDate = field(Columns::traOpenProcessDate).AsDateTime();
  traCreationDate = field(Columns::traCreationDate).AsDateTime();
  traExtendedType = field(Columns::traExtendedType).AsString();
  traPurpose1 = field(Columns::traPurpose1).AsString();
  traPurpose2 = field(Columns::traPurpose2).AsString();
  traPurpose3 = field(Columns::traPurpose3).AsString();
  traPurpose4 = field(Columns::traPurpose4).AsString();
  traAccountID = field(Columns::traAccountID).AsInteger();
  traRecipientName1 = field(Columns::traRecipientName1).AsString();
  // The name kept by the base class mirrors the first recipient name, as it does in
  // SetRecipientName1.
  SetName(traRecipientName1);
  traRecipientName2 = field(Columns::traRecipientName2).AsString();
  traAddress1 = field(Columns::traAddress1).AsString();
  traAddress2 = field(Columns::traAddress2).AsString();
  traIBAN = field(Columns::traIBAN).AsString();
  traBIC = field(Columns::traBIC).AsString();
  traCountryCode = field(Columns::traCountryCode).AsInteger();
  traCurrency = field(Columns::traCurrency).AsString();
  // A row without a currency is treated as EUR, the same default that clearAt and takeExportRow
  // use.
  if (traCurrency.isEmpty()) traCurrency = QStringLiteral("EUR");
  // Dropped even if the new row has the same account id, so the account is read afresh.
  // ForEachTransaction takes the account out beforehand to avoid that. The country needs no reset,
  // because GetCountry compares ids itself.
  account_.reset();
  bankInfo_.reset();
  // Stays last, so that nothing set above leaves a freshly loaded order marked as changed.
  SetModified(false);
}

void TTransactionData::GetFieldAssignments(QStringList& pList) {
  TBaseData::GetFieldAssignments(pList);
  const auto add = [&](const char* column, const QString& literal) {
    pList.append(QString::fromLatin1(column) + QStringLiteral(" = ") + literal);
  };
  // The resolved BIC is what gets stored: a "///" bank code in a non-domestic order is replaced by
  // the BIC found for it, while traBIC in memory keeps its old value.
  const QString bic = GetBIC();
  // Validates the order at the moment of saving and updates traDirty on the way, so the stored
  // flag matches the values written beside it.
  const bool dirty = !UpdateDirty().isEmpty();
  add("traKind", QString::number(int(traKind)));
  add("traExtendedType", SQLString(traExtendedType));
  // The exact amount: a four-decimal text is a valid SQL number literal.
  add("traAmount", traAmount.toString());
  add("traPurpose1", SQLString(traPurpose1));
  add("traPurpose2", SQLString(traPurpose2));
  add("traPurpose3", SQLString(traPurpose3));
  add("traPurpose4", SQLString(traPurpose4));
  add("traTransactionDate", SQLDate(traTransactionDate));
  add("traTemplate", SQLBoolean(traTemplate));
  add("traOpenProcess", SQLBoolean(traOpenProcess));
  add("traOpenProcessDate", SQLDate(traOpenProcessDate));
  add("traCreationDate", SQLDate(traCreationDate));
  add("traAccountID", QString::number(traAccountID));
  add("traRecipientName1", SQLString(traRecipientName1));
  add("traRecipientName2", SQLString(traRecipientName2));
  add("traAddress1", SQLString(traAddress1));
  add("traAddress2", SQLString(traAddress2));
  add("traIBAN", SQLString(traIBAN));
  add("traBIC", SQLString(bic));
  add("traCountryCode", QString::number(traCountryCode));
  add("traCurrency", SQLString(traCurrency));
  add("traDirty", SQLBoolean(dirty));
}

QList<std::pair<QString, QVariant>> TTransactionData::GetFieldValues(const QDateTime& pNow) {
  // The same columns and values as GetFieldAssignments, bound instead of written as literals.
  const QString bic = GetBIC();
  const bool dirty = !UpdateDirty().isEmpty();
  return fieldValuesWith(bic, dirty, pNow);
}

// Receives the BIC and the flag ready-made, so it needs neither the bank directory nor a
// validation run and can stay const.
QList<std::pair<QString, QVariant>> TTransactionData::fieldValuesWith(const QString& bic, bool dirty,
                                                                      const QDateTime& pNow) const {
  // An invalid date is replaced by pNow. An order that has not been processed has such a date in
  // traOpenProcessDate after ResetProcessed, so that column gets the time of saving;
  // traOpenProcess is what tells whether the order is open.
  const auto date = [&](const QDateTime& value) {
    QString literal = SQLDate(value.isValid() ? value : pNow);
    return QVariant(literal.mid(1, literal.size() - 2));  // without the quotes
  };
  return {
      {QStringLiteral("traKind"), int(traKind)},
      {QStringLiteral("traExtendedType"), traExtendedType},
      {QStringLiteral("traAmount"), traAmount.toDouble()},
      {QStringLiteral("traPurpose1"), traPurpose1},
      {QStringLiteral("traPurpose2"), traPurpose2},
      {QStringLiteral("traPurpose3"), traPurpose3},
      {QStringLiteral("traPurpose4"), traPurpose4},
      {QStringLiteral("traTransactionDate"), date(traTransactionDate)},
      {QStringLiteral("traTemplate"), int(traTemplate)},
      {QStringLiteral("traOpenProcess"), int(traOpenProcess)},
      {QStringLiteral("traOpenProcessDate"), date(traOpenProcessDate)},
      {QStringLiteral("traCreationDate"), date(traCreationDate)},
      {QStringLiteral("traAccountID"), traAccountID},
      {QStringLiteral("traRecipientName1"), traRecipientName1},
      {QStringLiteral("traRecipientName2"), traRecipientName2},
      {QStringLiteral("traAddress1"), traAddress1},
      {QStringLiteral("traAddress2"), traAddress2},
      {QStringLiteral("traIBAN"), traIBAN},
      {QStringLiteral("traBIC"), bic},
      {QStringLiteral("traCountryCode"), traCountryCode},
      {QStringLiteral("traCurrency"), traCurrency},
      {QStringLiteral("traDirty"), int(dirty)},
  };
}

// Not a pure read: the last entry runs UpdateDirty, which validates the order and overwrites
// traDirty.
QString TTransactionData::GetDebugData() {
  const QMetaEnum kinds = QMetaEnum::fromType<TTransactionType>();
  // valueToKey gives null for a number that is no enumerator, which a stored traKind may be as
  // loadRow casts it unchecked; the number itself is shown then.
  const char* kindName = kinds.valueToKey(int(traKind));
  const QStringList lines{
      QStringLiteral("-- Transaction Data -- ID: ") + QString::number(ID()),
      QStringLiteral("Kind: ") + (kindName ? QString::fromLatin1(kindName) : QString::number(int(traKind))),
      QStringLiteral("RecipientName1/Name: ") + traRecipientName1,
      QStringLiteral("RecipientName2: ") + traRecipientName2,
      QStringLiteral("Address1: ") + traAddress1,
      QStringLiteral("Address2: ") + traAddress2,
      QStringLiteral("CountryCode: ") + QString::number(traCountryCode),
      QStringLiteral("IBAN: ") + traIBAN,
      QStringLiteral("BIC: ") + GetBIC(),
      QStringLiteral("Amount: ") + traAmount.toAmountText(QLocale()),
      QStringLiteral("Currency: ") + traCurrency,
      QStringLiteral("Purpose1: ") + traPurpose1,
      QStringLiteral("Purpose2: ") + traPurpose2,
      QStringLiteral("Purpose3: ") + traPurpose3,
      QStringLiteral("Purpose4: ") + traPurpose4,
      QStringLiteral("TransactionDate: ") + shortDate(traTransactionDate),
      QStringLiteral("CreationDate: ") + shortDate(traCreationDate),
      QStringLiteral("Template: ") + minusOneOrZero(traTemplate),
      QStringLiteral("OpenProcess: ") + minusOneOrZero(traOpenProcess),
      QStringLiteral("OpenProcessDate: ") + shortDate(traOpenProcessDate),
      QStringLiteral("AccountID: ") + QString::number(traAccountID),
      QStringLiteral("Dirty: ") + minusOneOrZero(!UpdateDirty().isEmpty())};
  return lines.join(kLineBreak) + kLineBreak;
}

void TTransactionData::NewFrom(int pId, bool pWeNeedName) {
  TBaseData::NewFrom(pId, pWeNeedName);
  // A copy of an existing order starts out open, even if the order it was made from has already
  // been processed. Without an id there is no source order to carry such a state over.
  if (pId > 0) ResetProcessed();
}

void TTransactionData::ResetProcessed() {
  // Open and without a processing date; the default QDateTime is invalid, and that stands for
  // "none".
  traOpenProcess = true;
  traOpenProcessDate = QDateTime();
}


void TTransactionData::ForEachTransaction(const QStringList& pIdList,
                                          const std::function<void(TTransactionData&)>& visit) {
  const std::optional<QList<qint64>> ids = TransactionIds(pIdList);
  // A list that cannot be read as ids raises an error, while a valid but empty list simply visits
  // nothing.
  if (!ids) throw EDatabaseError(QStringLiteral("Not a list of order IDs: ") + pIdList.join(QLatin1Char(',')));
  if (ids->isEmpty()) return;
  TTransactionData record;
  // Connections that cannot hand out SQLite statements take the slower way through a data set,
  // with the ids written into the query text. Both ways pass the same record to visit again and
  // again, so a visitor must copy what it wants to keep.
  if (!TSQLiteStatement::Supports(record.Connection())) {
    TVantoDataSet dataSet(record.Connection());
    dataSet.SetSQLText(QStringLiteral("SELECT * FROM Transactions WHERE traID IN (SELECT value FROM json_each(") +
                       TransactionIdsLiteral(*ids) + QStringLiteral(")) ORDER BY traID"));
    dataSet.Open();
    const Columns columns(dataSet);
    while (!dataSet.Eof()) {
      // loadRow drops the cached account, so it is set aside first and put back if the next order
      // has the same sender. A run of orders from one account then loads that account once.
      std::unique_ptr<TAccountData> account = std::move(record.account_);
      record.loadRow(dataSet, columns);
      if (account && account->ID() == record.traAccountID) record.account_ = std::move(account);
      visit(record);
      dataSet.Next();
    }
    return;
  }
  // Without a file kind no export facts are worked out, so the visitor gets the order alone.
  forEachExportRow(*ids, std::nullopt, [&](TTransactionData& order, TExportOrderFacts&) { visit(order); });
}

void TTransactionData::ForEachTransactionToExport(
    const QList<qint64>& pIds, TTransactionType pFileKind,
    const std::function<void(TTransactionData&, TExportOrderFacts&)>& visit,
    const TPrepareExportPayment& prepare) {
  // Facts are still unknown here if the read-ahead left them out because they need the bank
  // directory or the sender account. They are then worked out on the visiting record, which keeps
  // its account from row to row.
  forEachExportRow(
      pIds, pFileKind,
      [&](TTransactionData& order, TExportOrderFacts& facts) {
        if (!facts.known) facts = order.ExportFacts(pFileKind);
        visit(order, facts);
      },
      prepare);
}

void TTransactionData::forEachExportRow(const QList<qint64>& pIds, std::optional<TTransactionType> factsForFile,
                                        const std::function<void(TTransactionData&, TExportOrderFacts&)>& visit,
                                        const TPrepareExportPayment& prepare) {
  if (pIds.isEmpty()) return;
  TTransactionData record;
  // A read-ahead thread works the facts out on a record of its own.
  const auto workOut = [fileKind = factsForFile.value_or(traUnknown), &prepare](TExportRow& row) {
    // One scratch record per thread, reused for each row it handles: threads share no record, and
    // no new one is built per row.
    thread_local TTransactionData scratch;
    // Copies instead of moving, because the same row is handed to the visiting record afterwards
    // and must still have its values.
    scratch.takeExportRow(row, false);
    // Leaves the facts unknown, which tells ForEachTransactionToExport to work them out itself.
    // Going on would use the bank directory or load an account from a read-ahead thread.
    if (scratch.exportFactsNeedSharedState()) return;
    row.facts = scratch.ExportFacts(fileKind);
    // Only open orders without problems are formatted ahead.
    if (!prepare || !scratch.traOpenProcess || !row.facts.problems.isEmpty()) return;
    // An exception must not escape from the read-ahead because of one order. The payment is reset
    // as it may have been partly filled when prepare failed.
    try {
      prepare(scratch, row.facts);
    } catch (...) {
      row.facts.payment = std::monostate();  // the writer formats it as it writes it
    }
    // The texts may go only once a formatted payment exists. Where prepare failed or produced
    // nothing, the writer still needs them.
    if (!std::holds_alternative<std::monostate>(row.facts.payment)) dropWhatOnlyTheWriterNeeded(row);
  };
  // Stepped on the SQLite handle: no copy of every row is cached on the way.
  ReadExportRows(*record.Connection(), pIds, factsForFile ? std::function<void(TExportRow&)>(workOut) : nullptr,
                 [&](TExportRow& row) {
                   std::unique_ptr<TAccountData> account = std::move(record.account_);
                   record.takeExportRow(row, true);
                   // The sender account stays loaded while the rows share it.
                   if (account && account->ID() == record.traAccountID) record.account_ = std::move(account);
                   visit(record, row.facts);
                 });
}

// Frees the texts that are already contained in the formatted payment, to keep waiting rows small.
// The first recipient name, the currency, the amount and the problem list stay. An order taken
// from such a row can no longer be validated or formatted from its fields.
void TTransactionData::dropWhatOnlyTheWriterNeeded(TExportRow& row) {
  for (QString* text : {&row.purpose1, &row.purpose2, &row.purpose3, &row.purpose4, &row.recipientName2, &row.address1,
                        &row.address2, &row.iban, &row.bic, &row.facts.sepaPurpose, &row.facts.sepaName,
                        &row.facts.accountNo, &row.facts.bankNo}) {
    *text = QString();
  }
  row.facts.purposeLines = QStringList();
}

// With move set, the row is left holding the record's previous values and must not be read as this
// order any more. Template flag, dirty flag, creation date and processing date are not set here:
// they keep what the record held before and say nothing about the current order.
void TTransactionData::takeExportRow(TExportRow& row, bool move) {
  // Moved by swapping: the values replaced go with the row, and are freed
  // wherever the row is.
  const auto take = [move](QString& field, QString& value) {
    if (move) {
      field.swap(value);
    } else {
      field = value;
    }
  };
  SetID(row.id);
  traKind = TTransactionType(row.kind);
  traOpenProcess = row.open;
  traAmount = row.amount;
  traTransactionDate = row.transactionDate;
  take(traExtendedType, row.extendedType);
  take(traPurpose1, row.purpose1);
  take(traPurpose2, row.purpose2);
  take(traPurpose3, row.purpose3);
  take(traPurpose4, row.purpose4);
  traAccountID = row.accountId;
  take(traRecipientName1, row.recipientName1);
  if (move) {
    SwapName(row.name);
  } else {
    SetName(row.name);
  }
  take(traRecipientName2, row.recipientName2);
  take(traAddress1, row.address1);
  take(traAddress2, row.address2);
  take(traIBAN, row.iban);
  take(traBIC, row.bic);
  traCountryCode = row.countryCode;
  take(traCurrency, row.currency);
  if (traCurrency.isEmpty()) traCurrency = QStringLiteral("EUR");
  // Keeps an account that still fits, so successive rows of one sender do not load it again.
  if (account_ && account_->ID() != traAccountID) account_.reset();
  bankInfo_.reset();
  SetModified(false);
}

// Tells whether GetBIC may have to ask the bank directory: for a missing BIC, or for a "///" bank
// code outside domestic orders. Keep the condition in step with GetBIC, since the read-ahead
// relies on it.
bool TTransactionData::BICIsLookedUp() const {
  return traBIC.isEmpty() || (traKind != traDTA && traBIC.startsWith(kDomesticBicPrefix));
}

// Must cover each check in problemsWith that reaches beyond the order's own fields. The 50000 is
// the limit above which problemsWith asks the account; a new check of that sort needs its
// condition here as well.
bool TTransactionData::exportFactsNeedSharedState() const {
  // The check of a large DTAZV order asks the sender account.
  return BICIsLookedUp() || (traKind == traEuStd && traAmount > Currency::fromUnits(50000));
}

// The file kind decides which facts are filled, while line width and checks follow the order's own
// kind. Known is set even for an order with problems, so its facts are not worked out twice.
TExportOrderFacts TTransactionData::ExportFacts(TTransactionType pFileKind) {
  TExportOrderFacts facts;
  facts.known = true;
  std::optional<DomesticNumbers> numbers;  // worked out once where the check needs them too
  facts.problems = orderProblems(&numbers).join(kLineBreak);
  if (pFileKind == traSepa) {
    facts.sepaPurpose = GetSepaPurpose();
    facts.sepaName = SepaText(traRecipientName1).trimmed();
  } else {
    facts.purposeLines = GetPurposeLines();
  }
  if (pFileKind == traDTA) {
    // The check fills the numbers only for orders that are neither traEuStd nor traSepa; for those
    // two kinds they are fetched here.
    if (!numbers) numbers = DomesticNumbers{GetAccountNo(), GetBankNo()};
    facts.accountNo = std::move(numbers->accountNo);
    facts.bankNo = std::move(numbers->bankNo);
  }
  return facts;
}

// ---------------------------------------------------------------- accessors

TAccountData& TTransactionData::GetAccount() {
  // The id is compared as well because loading writes traAccountID directly, without SetAccountID.
  // The returned reference is valid until the account changes or the record is reloaded or
  // cleared.
  if (account_ && account_->ID() != traAccountID) account_.reset();
  if (!account_) {
    account_ = std::make_unique<TAccountData>();
    account_->Load(traAccountID);
  }
  return *account_;
}

void TTransactionData::SetAccountID(int pId) {
  traAccountID = pId;
  account_.reset();
}

TCountryData& TTransactionData::GetCountry() {
  // loadRow and takeExportRow write traCountryCode without touching the cached country, so a stale
  // one is noticed here.
  if (country_ && country_->ID() != traCountryCode) country_.reset();
  if (!country_) {
    country_ = std::make_unique<TCountryData>();
    country_->Load(traCountryCode);
  }
  return *country_;
}

void TTransactionData::SetCountryCode(int pId) {
  traCountryCode = pId;
  country_.reset();
}

THBCIBlzBankInfo& TTransactionData::GetBankInfo() {
  const QString bankCode = GetBankNo();
  // The cache is tied to the bank code it was fetched for, so a bank number changed through
  // SetBankNo takes effect although that setter resets nothing.
  if (bankInfo_ && bankInfoCode_ != bankCode) bankInfo_.reset();
  if (!bankInfo_) {
    bankInfo_ = GetHBCIBanking().GetInfomationForBLZ(bankCode);
    bankInfoCode_ = bankCode;
  }
  return *bankInfo_;
}

QString TTransactionData::GetBankName() { return GetBankInfo().GetName(); }

void TTransactionData::SetIBAN(const QString& pIBAN) {
  // Without blanks, as TString::RemoveChars leaves it, but compared per character.
  QString iban;
  iban.reserve(pIBAN.size());
  for (const QChar c : pIBAN)
    if (c != QLatin1Char(' ')) iban += c;
  traIBAN = iban;
  bankInfo_.reset();
}

void TTransactionData::SetRecipientName1(const QString& pName) {
  traRecipientName1 = pName;
  SetName(pName);
}

// Empty unless the IBAN is a valid German one. Ten zeros also count as no account number.
QString TTransactionData::GetAccountNo() const {
  QString bankCode, accountNo;
  if (!splitGermanIban(traIBAN, bankCode, accountNo)) return {};
  if (accountNo.compare(QLatin1String("0000000000"), Qt::CaseInsensitive) == 0) return {};
  return accountNo;
}

void TTransactionData::SetAccountNo(const QString& pAccountNo) {
  if (pAccountNo.isEmpty()) {
    SetIBAN(QString());
    return;
  }
  QString bankCode, accountNo;
  // Keeps the bank code of a valid German IBAN. Otherwise eight zeros fill its place, and the real
  // bank code is the one SetBankNo puts into traBIC behind "///".
  if (!splitGermanIban(traIBAN, bankCode, accountNo)) bankCode = QStringLiteral("00000000");
  SetIBAN(GenerateIBAN(QStringLiteral("DE"), bankCode, pAccountNo, QString()));
}

// For kinds other than traDTA this gives a code only if GetBIC found no BIC for it; once it is
// resolved, the result is empty.
QString TTransactionData::GetBankNo() {
  // Only a "///" value can give one; checked first to spare the directory.
  if (!traBIC.startsWith(kDomesticBicPrefix)) return {};
  const QString bic = GetBIC();
  return bic.startsWith(kDomesticBicPrefix) ? bic.mid(3, 8) : QString();
}

void TTransactionData::SetBankNo(const QString& pBankNo) {
  traBIC = pBankNo.isEmpty() ? QString() : kDomesticBicPrefix + pBankNo;
}

// Domestic orders keep "///12345678" as it stands. For other kinds the eight digits are looked up
// first, then the IBAN. An empty BIC is derived from a valid IBAN for any kind. The result is not
// written back to traBIC, so each call may search again.
QString TTransactionData::GetBIC() {
  QString bic = traBIC;
  if (traKind != traDTA && bic.startsWith(kDomesticBicPrefix)) {
    const QString found = GetHBCIBanking().FindBIC(bic.mid(3, 8));
    if (!found.isEmpty()) {
      bic = found;
    } else if (IsIBANValid(traIBAN)) {
      // A bank code unknown to the directory: the BIC of the IBAN's bank.
      // Where none is found either, the code stays so that validation names it.
      const QString ofIban = GetHBCIBanking().FindBIC(traIBAN);
      if (!ofIban.isEmpty()) bic = ofIban;
    }
  }
  if (bic.isEmpty() && IsIBANValid(traIBAN)) bic = GetHBCIBanking().FindBIC(traIBAN);
  return bic;
}

QString TTransactionData::GetFormatedAmount() const {
  return traAmount.toAmountText(QLocale()) + QLatin1Char(' ') +
         (traCurrency == QLatin1String("EUR") ? QStringLiteral("€") : traCurrency);
}

// Only domestic orders tell types apart; for the other kinds the stored key is ignored.
TExtendedTransactionType TTransactionData::GetExtendedType() const {
  return traKind == traDTA ? GetExtendendTransactionType(traExtendedType) : xtraCredit;
}

void TTransactionData::SetExtendedType(TExtendedTransactionType pType) {
  // These kinds know a single key, so the requested type is ignored. Set traKind before the type,
  // or a key meant for another kind stays behind.
  if (traKind == traEuStd || traKind == traSepa) {
    traExtendedType = QStringLiteral("51000");
    return;
  }
  switch (pType) {
    case xtraCredit: traExtendedType = QStringLiteral("51000"); break;
    case xtraSalary: traExtendedType = QStringLiteral("53000"); break;
    case xtraVermLeist:
      // The fifth digit is the last digit of the current year: 2031 gives "54001". Reading
      // therefore compares just the first four characters, so keys from other years are recognised
      // too.
      traExtendedType = QStringLiteral("5400") + QString::number(platform::Clock::current().today().year() % 10);
      break;
    case xtraDebit: traExtendedType = QStringLiteral("05000"); break;
    case xtraDebitMandate: traExtendedType = QStringLiteral("04000"); break;
  }
}

TExtendedTransactionType TTransactionData::GetExtendendTransactionType(const QString& pKey) {
  const auto starts = [&](const char* prefix) { return pKey.startsWith(QLatin1String(prefix), Qt::CaseInsensitive); };
  if (starts("51000")) return xtraCredit;
  if (starts("05000")) return xtraDebit;
  if (starts("04000")) return xtraDebitMandate;
  if (starts("53000")) return xtraSalary;
  if (starts("5400")) return xtraVermLeist;
  // An unknown or empty key counts as a plain credit.
  return xtraCredit;
}

int TTransactionData::GetTransactionImageId(TTransactionType pKind, const QString& pKey) {
  switch (pKind) {
    case traEuStd: return 0;
    case traSepa: return 1;
    case traDTA: {
      const TExtendedTransactionType type = GetExtendendTransactionType(pKey);
      // Direct debits of both types share image 3; the other domestic orders use 2.
      return type == xtraDebit || type == xtraDebitMandate ? 3 : 2;
    }
    default: return -1;
  }
}

// ---------------------------------------------------------------- purposes

int TTransactionData::PurposeWidth() const { return traKind == traDTA ? kDomesticPurposeWidth : kPurposeWidth; }

// Expects the text as one run of full-width lines. With 35 characters per line the cut at 243
// falls inside the seventh line, after 33 characters. That does no harm, because visitPurposeLines
// joins a column of at least one line's width to the next without padding. Characters after the
// 378th are not stored.
void TTransactionData::SetPurposes(const QString& pText) {
  traPurpose1 = pText.left(kPurpose1Length);
  traPurpose2 = pText.mid(kPurpose1Length, kPurpose2Length);
  traPurpose3.clear();
  traPurpose4.clear();
}

void TTransactionData::SetFormatedPurposes(const QString& pPurposeString, const QString& pSeperatedBy) {
  QString text = pPurposeString;
  if (pSeperatedBy != kLineBreak) text = TString::ReplaceText(text, pSeperatedBy, kLineBreak);
  QString stream;
  // Blank lines are skipped and the rest padded to the line width, so each starts at a multiple of
  // it. For a domestic order, "A", an empty line and "B" put "A" at position 0 and "B" at 27.
  for (const QString& line : text.split(kLineBreak)) {
    if (line.trimmed().isEmpty()) continue;
    stream += padded(line, PurposeWidth());
  }
  SetPurposes(stream);
}

namespace {

// The purpose as the lines it shows: the four columns, each padded to the
// line width, run together and cut at every line break and after every
// `width` characters; a piece of blanks only is no line, and trailing blanks
// do not belong to a line. `line` gets each line in order.
template <typename LineVisitor>
void visitPurposeLines(const TTransactionData& order, int width, LineVisitor&& line) {
  QString all;
  all.reserve(4 * qsizetype(width));
  for (const QString* column : {&order.traPurpose1, &order.traPurpose2, &order.traPurpose3, &order.traPurpose4}) {
    all += *column;
    // Fills a short column up to one line so that the next column starts a line of its own. At
    // width 27, columns "Rent" and "May" give two lines, not "RentMay". Longer columns run
    // straight into the next one.
    if (column->size() < width) all.resize(all.size() + width - column->size(), QLatin1Char(' '));
  }
  const QStringView text(all);
  const qsizetype size = text.size();
  qsizetype start = 0;
  while (start <= size) {
    qsizetype end = start;
    while (end < size && text[end] != QLatin1Char('\r') && text[end] != QLatin1Char('\n')) ++end;
    // The width is counted afresh after each line break. A stretch of 60 characters at width 27
    // gives pieces of 27, 27 and 6.
    for (qsizetype from = start; from < end; from += width) {
      const QStringView piece = text.sliced(from, std::min<qsizetype>(width, end - from));
      // Drops pieces made up of any white space, whereas the trimming below removes plain blanks
      // only.
      if (std::all_of(piece.begin(), piece.end(), [](QChar c) { return c.isSpace(); })) continue;
      qsizetype kept = piece.size();
      while (kept > 0 && piece[kept - 1] == QLatin1Char(' ')) --kept;
      line(piece.first(kept));
    }
    if (end == size) break;
    // "\r\n" is one line break, "\r" and "\n" alone are one each.
    start = end + (text[end] == QLatin1Char('\r') && end + 1 < size && text[end + 1] == QLatin1Char('\n') ? 2 : 1);
  }
}

}  // namespace

// The separator follows each line, the last one included. An order without purpose text gives an
// empty result.
QString TTransactionData::GetFormatedPurposes(const QString& pSeperateBy, bool pFillMissingWithSpace) const {
  const int width = PurposeWidth();
  QString result;
  result.reserve(4 * (qsizetype(width) + pSeperateBy.size()));
  visitPurposeLines(*this, width, [&](QStringView line) {
    result += line;
    if (pFillMissingWithSpace && line.size() < width) result.resize(result.size() + width - line.size(), QLatin1Char(' '));
    result += pSeperateBy;
  });
  return result;
}

QStringList TTransactionData::GetPurposeLines() const {
  QStringList lines;
  visitPurposeLines(*this, PurposeWidth(), [&](QStringView line) { lines.append(line.toString()); });
  return lines;
}

QString TTransactionData::GetPurposesFixed() const { return GetFormatedPurposes(QString(), true); }

// Counts from 1, and a smaller n is taken as 1. As blank lines are left out of the fixed text, n
// means the nth line with content. Beyond the last line the result is empty.
QString TTransactionData::GetPurposeLine(int n) const {
  const int width = PurposeWidth();
  return lineWithoutTrailingBlanks(GetPurposesFixed().mid(qsizetype(width) * (qMax(n, 1) - 1), width));
}

void TTransactionData::SetPurposeLine(int n, const QString& pText) {
  const int width = PurposeWidth();
  const QString fixed = GetPurposesFixed();
  const qsizetype before = qsizetype(width) * (qMax(n, 1) - 1);
  SetPurposes(fixed.left(before) + padded(pText, width) + fixed.mid(before + width));
}

QString TTransactionData::GetSepaPurpose() const { return SepaPurpose(GetPurposeLines(), PurposeWidth()); }

QString TTransactionData::SepaPurposeProblem(const QStringList& pLines, int pLineWidth) {
  const qsizetype length = SepaPurpose(pLines, pLineWidth).size();
  if (length <= kSepaPurposeLength) return {};
  // Tells the two causes apart. If the plain joined lines would fit, it is the conversion in
  // SepaPurpose that made the text too long, and the message says so. Both messages name the
  // converted length.
  const bool plainFits = JoinPurposeLines(pLines, pLineWidth).size() <= kSepaPurposeLength;
  return (plainFits ? kTextPurposeTooLongSpelledOut : kTextPurposeTooLongSepa).arg(length);
}

// Uses the wide notion of blank, so a purpose of nothing but "~" counts as none.
bool TTransactionData::HasPurposes() const {
  return !(isBlank(traPurpose1) && isBlank(traPurpose2) && isBlank(traPurpose3) && isBlank(traPurpose4));
}

// ---------------------------------------------------------------- validation and cleaning

QString TTransactionData::ValidateData() { return orderProblems().join(kLineBreak); }

QStringList TTransactionData::orderProblems(std::optional<DomesticNumbers>* numbers) {
  // BIC and account are passed as functions, so the directory search and the loading of the
  // account happen only if a check gets that far.
  return problemsWith([this] { return GetBIC(); }, [this] { return GetAccount().AllowCurrencyChange(); }, numbers);
}

QString TTransactionData::BicProblem(const QString& pBIC) {
  if (isBlank(pBIC)) return kTextBicRequired;
  if (!IsBICValid(pBIC)) return kTextBicInvalid;
  return {};
}

// Collects the problems instead of stopping at the first, in the order they are shown. An empty
// bic function skips the BIC check. The domestic numbers are handed back through numbers to save
// the caller from working them out again.
QStringList TTransactionData::problemsWith(const std::function<QString()>& bic,
                                           const std::function<bool()>& allowsCurrencyChange,
                                           std::optional<DomesticNumbers>* numbers) {
  QStringList problems;
  if (isBlank(traRecipientName1)) problems << kTextRecipientNameEmpty;
  if (traKind == traEuStd || traKind == traSepa) {
    if (traKind == traEuStd && isBlank(traAddress2)) problems << kTextCityEmpty;
    if (isBlank(traIBAN))
      problems << kTextIbanNotSet;
    else if (!IsIBANValid(traIBAN))
      problems << kTextIbanInvalid;
    if (bic) {
      const QString problem = BicProblem(bic());
      if (!problem.isEmpty()) problems << problem;
    }
    if (traKind == traSepa) {
      if (QString problem = SepaPurposeProblem(GetPurposeLines(), PurposeWidth()); !problem.isEmpty())
        problems << std::move(problem);
    }
  } else {
    // Taken by any kind other than traEuStd and traSepa, so also by a cleared order whose kind is
    // still traUnknown.
    const QString accountNo = GetAccountNo();
    if (isBlank(accountNo))
      problems << kTextAccountNoEmpty;
    else if (!IsAccountNoValid(accountNo))
      problems << kTextAccountNoInvalid;
    const QString bankNo = GetBankNo();
    if (isBlank(bankNo))
      problems << kTextBankNoRequired;
    else if (!IsBankCodeValid(bankNo))
      problems << kTextBankNoInvalid;
    if (numbers) *numbers = DomesticNumbers{accountNo, bankNo};
  }
  // 99999999999 cents are 999,999,999.99. The comparisons below are strict, so an amount of
  // exactly this size passes.
  const Currency largest = Currency::fromCents(99999999999);
  // One chain, so an order reports at most one amount problem.
  if (traAmount < Currency::fromUnits(1)) {
    problems << kTextAmountMinimum;
  } else if (traKind == traSepa || traKind == traDTA) {
    if (traAmount > largest) problems << kTextAmountRangeLarge;
  } else if (traKind == traEuStd && traAmount > Currency::fromUnits(50000)) {
    // A foreign order may exceed 50000 only if its account permits it, and then the general upper
    // limit still applies. An order of exactly 50000 never asks the account.
    if (!allowsCurrencyChange())
      problems << kTextAmountRangeEuStd;
    else if (traAmount > largest)
      problems << kTextAmountRangeLarge;
  }
  return problems;
}

// Returns the problems and keeps just the flag; an empty text means there are none.
QString TTransactionData::UpdateDirty() {
  const QString problems = ValidateData();
  traDirty = !problems.isEmpty();
  return problems;
}

// Asks the stored row, not this record's fields, so it gives the state as of the last save. Any
// flag value other than 1 counts as not dirty.
bool TTransactionData::IsDirty(int pId) {
  return QueryInteger(Connection(),
                      QStringLiteral("SELECT traDirty FROM ") + tableName_ + QStringLiteral(" WHERE ") + idFieldName_ +
                          QStringLiteral(" =") + QString::number(pId),
                      0) == 1;
}

QString TTransactionData::RemoveInvalidChars(const QString& pString) const {
  TFilteredText result;
  switch (traKind) {
    case traEuStd:
    case traSepa: {
      // Upper case ("ß" as "SS"), the umlauts spelt out, "&" as "+" as the
      // files write it, and only A to Z, digits, blanks and "+,-./" kept.
      const QString letters = WithBaseLetters(pString);
      // Eight spare places, because "ß" and the umlauts each become two letters.
      result.Reserve(letters.size() + 8);
      for (const QChar c : letters) {
        // Handled before the upper-casing, which leaves "ß" unchanged; it would then fail the test
        // for A to Z and be dropped.
        if (c == QChar(0xDF)) {
          result.Keep(u"SS");
          continue;
        }
        // ASCII letters are raised by plain arithmetic, "a" (0x61) to "A" (0x41); other characters
        // go through toUpper. A small "ä" thus reaches the tests below as 0xC4 and needs no case
        // of its own.
        const char16_t u = c.unicode() < 0x80 ? (c >= u'a' && c <= u'z' ? char16_t(c.unicode() - 0x20) : c.unicode())
                                               : c.toUpper().unicode();
        if (u == 0xC4) {
          result.Keep(u"AE");
        } else if (u == 0xD6) {
          result.Keep(u"OE");
        } else if (u == 0xDC) {
          result.Keep(u"UE");
        } else if (u == '&') {
          result.Keep(u'+');
        } else if ((u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == ' ' || u == '+' || u == ',' || u == '-' ||
                   u == '.' || u == '/') {
          result.Keep(QChar(u));
        } else {
          result.Drop();
        }
      }
      return result.Take();
    }
    case traDTA: {
      static const QString kAllowed = QStringLiteral(
          "äÄöÖüÜßabcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,&-/+*$% ");
      // Umlauts and "ß" stay single characters here, unlike in the branch above, so replacing them
      // does not lengthen a domestic line. Because of the upper-casing, the small letters a to z
      // in the list are never what a character is matched against.
      for (const QChar c : upperPerCharacter(WithBaseLetters(pString))) {
        if (kAllowed.contains(c))
          result.Keep(c);
        else
          result.Drop();
      }
      return result.Take();
    }
    // Kinds without a character set of their own get the text back unchanged.
    default: return pString;
  }
}
