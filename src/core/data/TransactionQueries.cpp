// The questions about all orders of one sender account.

#include "core/data/TransactionInfo.h"

#include "common/support/VantoUtils.h"
#include "core/database/DbComponents.h"
#include "core/database/DbUtils.h"
#include "core/database/SQLiteStatement.h"
#include "platform/Clock.h"

#include <QLocale>

#include <algorithm>
#include <charconv>
#include <utility>
#include <vector>

namespace {

// Gives the kind as its enum number, the form in which the conditions below compare it with
// traKind; the enum's values must therefore stay those already stored in the table.
QString kindNumber(TTransactionType kind) { return QString::number(int(kind)); }

QString idsAsCommaText(const QStringList& ids) { return ids.join(QLatin1Char(',')); }

// The text with every character case-folded on its own, as a comparison
// without case folds it: the same length in UTF-16 units.
QString caseFoldedPerCharacter(QString text) {
  // The parameter is a copy that still shares its characters with the caller's string; data()
  // detaches it, so folding in place leaves the caller's text alone.
  QChar* c = text.data();
  const QChar* const end = c + text.size();
  for (; c < end; ++c) {
    // ASCII takes a short way without a table lookup: "A" is 0x41 and becomes 0x61, "a".
    if (c->unicode() < 0x80) {
      if (c->unicode() >= 'A' && c->unicode() <= 'Z') *c = QChar(c->unicode() + 0x20);
    } else if (c->isHighSurrogate() && c + 1 < end && c[1].isLowSurrogate()) {
      const char32_t folded = QChar::toCaseFolded(QChar::surrogateToUcs4(c[0], c[1]));
      c[0] = QChar(QChar::highSurrogate(folded));
      c[1] = QChar(QChar::lowSurrogate(folded));
      ++c;
    } else {
      *c = QChar(QChar::toCaseFolded(c->unicode()));
    }
  }
  return text;
}

}  // namespace

// A locale's "dd.MM.yy" becomes "dd.MM.yyyy". The test for "yyyy" has to come first: replacing
// "yy" in a format that already has four would double them to eight.
QString ProcessedDateFormat(const QLocale& pLocale) {
  QString format = pLocale.dateFormat(QLocale::ShortFormat);
  if (!format.contains(QLatin1String("yyyy"))) format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
  return format;
}

// One bad entry refuses the whole list, so no caller works on a part of it. An empty list is a
// valid result and differs from nullopt. Order and duplicates are kept, and " 007 " is read as 7;
// signs are refused, so no ID is negative.
std::optional<QList<qint64>> TransactionIds(const QStringList& pIdList) {
  QList<qint64> ids;
  ids.reserve(pIdList.size());
  for (const QString& entry : pIdList) {
    const QStringView id = QStringView(entry).trimmed();
    // The largest qint64 has 19 digits, so any number of 18 digits fits and the loop below needs
    // no overflow check.
    if (id.isEmpty() || id.size() > 18) return std::nullopt;
    qint64 value = 0;  // 18 digits at most: no overflow
    // Compared with the ASCII digits rather than by isDigit, which also accepts the digits of
    // other scripts.
    for (const QChar c : id) {
      if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
      value = value * 10 + (c.unicode() - u'0');
    }
    ids.append(value);
  }
  return ids;
}

QString TransactionIdText(qint64 pId) {
  // The longest qint64, with its minus sign, takes 20 characters. to_chars writes no closing zero,
  // so the length comes from the pointer it returns.
  char digits[24];
  const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, pId);
  return QString::fromLatin1(digits, written.ptr - digits);
}

// The IDs 4 and 9 give "[4,9]"; an empty list gives "[]", from which json_each yields no rows. The
// reserved size is only an estimate of eight bytes per ID, and longer ones let the array grow.
QByteArray TransactionIdsJsonUtf8(const QList<qint64>& pIds) {
  QByteArray json;
  json.reserve(pIds.size() * 8 + 2);
  json += '[';
  char digits[24];
  for (qsizetype i = 0; i < pIds.size(); ++i) {
    if (i > 0) json += ',';
    const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, pIds[i]);
    json.append(digits, written.ptr - digits);
  }
  json += ']';
  return json;
}

QString TransactionIdsJson(const QList<qint64>& pIds) { return QString::fromLatin1(TransactionIdsJsonUtf8(pIds)); }

QString TransactionIdsLiteral(const QList<qint64>& pIds) { return SQLString(TransactionIdsJson(pIds)); }

// Built from traAccountID at the moment of the call, so a record set to another account answers
// for that one from then on.
QString TTransactionData::accountCondition() const {
  return QStringLiteral("traAccountID = ") + QString::number(traAccountID);
}

// The text handed to visit is only a view of bytes that are gone or overwritten at the next row,
// so visit must copy what it wants to keep. The condition goes into the statement as it is: it
// must be complete SQL without an ORDER BY of its own.
void TTransactionData::forEachIdOf(const QString& condition, const std::function<void(QLatin1String)>& visit) {
  const QString orderedCondition = condition + QStringLiteral(" ORDER BY traID");
  if (!TSQLiteStatement::Supports(Connection())) {
    for (const QString& id : SelectAsStrings(Connection(), QStringLiteral("traID"), tableName_, orderedCondition)) {
      const QByteArray latin1 = id.toLatin1();
      visit(QLatin1String(latin1.constData(), latin1.size()));
    }
    return;
  }
  // Stepped on the handle: a list of all open orders can hold a hundred
  // thousand IDs, each of which Qt's layer would cache and convert on its way.
  TSQLiteStatement rows(*Connection(),
                        QStringLiteral("SELECT traID FROM ") + Quoted(tableName_) + QStringLiteral(" WHERE ") + orderedCondition);
  while (rows.Step()) {
    // The key is always an integer, whose text SQLite writes as QString::number does.
    const QByteArrayView id = rows.Utf8(0);
    visit(QLatin1String(id.data(), id.size()));
  }
}

// The IDs 3, 7 and 12 give "3,7,12"; no match gives an empty text. An ID is never empty, so an
// empty list means that the first one is still to come.
QString TTransactionData::idListOf(const QString& condition) {
  QString list;
  forEachIdOf(condition, [&list](QLatin1String id) {
    if (!list.isEmpty()) list += QLatin1Char(',');
    list += id;
  });
  return list;
}

QStringList TTransactionData::GetNameList() {
  QStringList names;
  const QList<TNameListEntry> entries = GetNameListWithDirtyMarks();
  names.reserve(entries.size());
  for (const TNameListEntry& entry : entries) names.append(entry.nameValue);
  return names;
}

QList<TTransactionData::TNameListEntry> TTransactionData::GetNameListWithDirtyMarks() {
  QList<TNameListEntry> entries;
  TVantoDataSet dataSet(Connection());
  dataSet.SetSQLText(QStringLiteral("SELECT traID, traRecipientName1, traAmount, traCurrency, traDirty FROM "
                                    "Transactions WHERE (traOpenProcess=1) and (") +
                     accountCondition() + QLatin1Char(')'));
  dataSet.Open();
  const QLocale locale;
  for (; !dataSet.Eof(); dataSet.Next()) {
    // The field numbers follow the column order of the SELECT above. A recipient's name may itself
    // contain "=", so the ID is what follows the last one in the line.
    entries.append({dataSet.Fields(1).AsString() + QStringLiteral(" (") +
                        dataSet.Fields(2).AsCurrency().toAmountText(locale) + QLatin1Char(' ') +
                        dataSet.Fields(3).AsString() + QStringLiteral(")=") + dataSet.Fields(0).AsString(),
                    dataSet.Fields(4).AsInteger() == 1});
  }
  // Each text is folded once, not at every comparison: the order is that of
  // comparing without case, which folds each UTF-16 unit (or pair) alike.
  std::vector<std::pair<QString, qsizetype>> keys;
  keys.reserve(size_t(entries.size()));
  // Each key carries the index of its entry, so that the sort moves only the keys and the entries
  // are fetched afterwards in their order.
  for (qsizetype i = 0; i < entries.size(); ++i) keys.emplace_back(caseFoldedPerCharacter(entries[i].nameValue), i);
  // Compares UTF-16 values, not by the rules of a language, so "ä" comes after "z". No two keys
  // are equal, since each line ends in its own ID; the result is therefore fixed although
  // std::sort is not stable.
  std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  QList<TNameListEntry> sorted;
  sorted.reserve(entries.size());
  // Moving is allowed because each index occurs exactly once among the keys; entries holds only
  // emptied values afterwards.
  for (const auto& key : keys) sorted.append(std::move(entries[key.second]));
  return sorted;
}

// For traUnknown the kind is left out of the condition, which is how the open lists come to cover
// every kind.
QString TTransactionData::openCondition(TTransactionType pTransactionKind) const {
  QString condition = accountCondition() + QStringLiteral(" and (traOpenProcess = 1)");
  if (pTransactionKind != traUnknown) condition += QStringLiteral(" and (traKind = ") + kindNumber(pTransactionKind) + ')';
  return condition;
}

QString TTransactionData::GetOpenTransactions(TTransactionType pTransactionKind) {
  return idListOf(openCondition(pTransactionKind));
}

QStringList TTransactionData::GetOpenTransactionList(TTransactionType pTransactionKind) {
  QStringList ids;
  // The copy into a QString is needed, as the view ends with the callback.
  forEachIdOf(openCondition(pTransactionKind), [&ids](QLatin1String id) { ids.append(QString(id)); });
  return ids;
}

QString TTransactionData::GetProcessedTransactions(TTransactionType pTransactionKind) {
  QString condition = accountCondition() + QStringLiteral(" and (traOpenProcess = 0)");
  if (pTransactionKind != traUnknown) condition += QStringLiteral(" and (traKind = ") + kindNumber(pTransactionKind) + ')';
  return idListOf(condition);
}

int TTransactionData::GetOpenTransactionCount(TTransactionType pTransactionKind) {
  // Does not use openCondition, which would drop the test of the kind for traUnknown and count the
  // orders of every kind.
  return GetRecordCount(Connection(), tableName_,
                        accountCondition() + QStringLiteral(" and (traOpenProcess = 1) and (traKind = ") +
                            kindNumber(pTransactionKind) + QLatin1Char(')'));
}

QString TTransactionData::GetProcessedTransactionDates(TTransactionType pTransactionKind) {
  QString condition = accountCondition() + QStringLiteral(" and (traOpenProcess = 0)");
  if (pTransactionKind != traUnknown) condition += QStringLiteral(" and (traKind = ") + kindNumber(pTransactionKind) + ')';
  TVantoDataSet dataSet(Connection());
  // Grouping gives one row per distinct stored date, however many orders share it. The database
  // sorts the stored values, because the formatted texts would sort wrongly: "31.01.2024" would
  // come before "01.02.2024" in descending order.
  dataSet.SetSQLText(QStringLiteral("SELECT traOpenProcessDate FROM Transactions WHERE ") + condition +
                     QStringLiteral(" GROUP BY traOpenProcessDate ORDER BY traOpenProcessDate DESC"));
  dataSet.Open();
  const QLocale locale;
  const QString format = ProcessedDateFormat(locale);
  QStringList dates;
  for (; !dataSet.Eof(); dataSet.Next()) dates.append(locale.toString(dataSet.Fields(0).AsDateTime().date(), format));
  return dates.join(QLatin1Char(','));
}

// The inner join leaves out orders whose account has no row in Accounts. The day is tested for
// equality with the literal SQLDate makes, the function SetProcessed also writes the column with.
std::unique_ptr<TVantoDataSet> TTransactionData::GetProcessedTransactionsByDate(const QDate& pDate) {
  QString statement = QStringLiteral("SELECT * FROM Accounts INNER JOIN Transactions ON Accounts.accID = "
                                     "Transactions.traAccountID WHERE (traAccountID = ") +
                      QString::number(traAccountID) + QLatin1Char(')');
  if (pDate.isValid())
    statement += QStringLiteral(" and (traOpenProcess = 0) and (traOpenProcessDate = ") + SQLDate(pDate) + ')';
  else
    statement += QStringLiteral(" and (traOpenProcess = 1)");
  auto dataSet = std::make_unique<TVantoDataSet>(Connection());
  dataSet->SetSQLText(statement + QStringLiteral(" ORDER BY traID"));
  dataSet->Open();
  return dataSet;
}

int TTransactionData::GetTemplateCount() {
  return GetRecordCount(Connection(), tableName_, accountCondition() + QStringLiteral(" and (traTemplate = 1)"));
}

// Neither the open nor the processed state is asked, so an order already in a payment file is
// listed too while it is marked as a template. As in the name list, the ID follows the last "=".
QStringList TTransactionData::GetTemplatesList() {
  QStringList templates;
  TVantoDataSet dataSet(Connection());
  dataSet.SetSQLText(QStringLiteral("SELECT traID, traRecipientName1, traBIC, traIBAN, traAmount, traCurrency, "
                                    "traPurpose1 FROM Transactions WHERE ") +
                     accountCondition() + QStringLiteral(" and (traTemplate = 1)"));
  dataSet.Open();
  const QLocale locale;
  const QString dash = QStringLiteral(" - ");
  for (; !dataSet.Eof(); dataSet.Next()) {
    templates.append(dataSet.Fields(1).AsString() + dash + dataSet.Fields(2).AsString() + dash +
                     dataSet.Fields(3).AsString() + dash + dataSet.Fields(4).AsCurrency().toAmountText(locale) +
                     QLatin1Char(' ') + dataSet.Fields(5).AsString() + dash + dataSet.Fields(6).AsString() +
                     QLatin1Char('=') + dataSet.Fields(0).AsString());
  }
  templates.sort(Qt::CaseInsensitive);
  return templates;
}

// Only takes the template mark off; the order itself stays in the table. The ID alone selects the
// row, whatever account this record has.
void TTransactionData::DeleteTemplate(int pId) {
  const bool done = ExecuteSQL(Connection(), QStringLiteral("UPDATE Transactions SET traTemplate=0 WHERE traID=") +
                                                 QString::number(pId));
  // The own row changed by the program itself: a later save is no stale one.
  if (done && HasID() && pId == ID()) LoadedColumnChanged(QStringLiteral("traTemplate"), 0);
}

// Removes either the open or the processed orders of the account, never both in one call.
// Templates among them go too, and traUnknown means every kind.
void TTransactionData::DeleteAllTransactions(TTransactionType pTransactionKind, bool pOpenTransactions) {
  QString statement = QStringLiteral("DELETE FROM Transactions WHERE (traAccountID = ") +
                      QString::number(traAccountID) + QStringLiteral(") and (traOpenProcess = ") +
                      (pOpenTransactions ? QLatin1Char('1') : QLatin1Char('0')) + QLatin1Char(')');
  if (pTransactionKind != traUnknown) statement += QStringLiteral(" and (traKind = ") + kindNumber(pTransactionKind) + ')';
  ExecuteSQL(Connection(), statement);
}

int TTransactionData::SetProcessed(const QStringList& pTransactionList, const QDateTime& pProcessDate) {
  const std::optional<QList<qint64>> ids = TransactionIds(pTransactionList);
  if (!ids) {
    DebugLog(QStringLiteral("Orders not marked processed: the list holds more than IDs: ") +
             idsAsCommaText(pTransactionList));
    return 0;
  }
  if (ids->isEmpty()) return 0;
  // Taken once, so all orders of one call get the same date.
  const QDateTime date = pProcessDate.isValid() ? pProcessDate : platform::Clock::current().now();
  // The text ends inside two open parentheses, which both ways below close. With the IDs 4 and 9,
  // of which 4 is already processed, only 9 is changed and the result is 1.
  const QString head = QStringLiteral("UPDATE Transactions SET traOpenProcess = 0, traOpenProcessDate = ") +
                       SQLDate(date) +
                       QStringLiteral(" WHERE traOpenProcess = 1 AND traID IN (SELECT value FROM json_each(");
  // One statement marks them all at once. On the SQLite handle the ID list
  // is bound as bytes instead of being spelt into the statement's text,
  // which Qt's layer would convert again.
  if (TSQLiteStatement::Supports(Connection())) {
    const QString statement = head + QStringLiteral("?1))");
    try {
      TSQLiteStatement update(*Connection(), statement);
      // Held in a variable so that the bytes exist until Execute has run. The whole list is a
      // single parameter, so its length never meets SQLite's limit on the number of bound values.
      const QByteArray json = TransactionIdsJsonUtf8(*ids);
      update.BindUtf8(1, json);
      update.Execute();
      return update.Changes();
    } catch (const std::exception& e) {
      DebugLog(statement + QStringLiteral(" statement: ") + ExceptionMessage(e));
      return 0;
    }
  }
  const QString statement = head + TransactionIdsLiteral(*ids) + QStringLiteral("))");
  TVantoCommand command(Connection());
  command.SetCommandText(statement);
  try {
    return command.Execute();
  } catch (const std::exception& e) {
    DebugLog(statement + QStringLiteral(" statement: ") + ExceptionMessage(e));
    return 0;
  }
}

// Searches the orders of all accounts, open or processed. The text must match the stored form,
// which has no blanks.
int TTransactionData::GetIDforIBAN(const QString& pIBAN) {
  return QueryInteger(Connection(), QStringLiteral("SELECT traID FROM Transactions WHERE traIBAN = ") + SQLString(pIBAN),
                      0);
}
