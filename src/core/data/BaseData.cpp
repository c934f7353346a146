/*
 * Maps an object to one table row, building SQL text from the table and column names that
 * descendants set. Loading reads the row into the fields and, for a guarded record, keeps a copy
 * of all its columns. Save and Rename pass a statement builder to WriteRow, which inserts a
 * missing row, runs the statement with the guard attached and commits, or puts the object back.
 * Unique names are chosen inside that transaction, because the choice itself writes a placeholder
 * into the row. The prompts sit on top and end in Save, Reload or Delete.
 */
#include "core/data/BaseData.h"

#include "common/support/Exceptions.h"
#include "common/support/VantoUtils.h"
#include "core/database/DbConnection.h"
#include "core/database/DbUtils.h"
#include "core/database/VantoDBUtils.h"

#include <QApplication>
#include <QInputDialog>

namespace {

const QString kStoredNamePlaceholder = QStringLiteral("~Name~");

// A static inside a function is created at its first use, so a box can be installed at any time in
// startup. While it is empty, askForName falls back to the dialog.
TNameInputBox& installedNameInputBox() {
  static TNameInputBox box;
  return box;
}

std::optional<QString> dialogNameInputBox(const QString& caption, const QString& prompt, const QString& proposed) {
  bool ok = false;
  const QString text =
      QInputDialog::getText(QApplication::activeWindow(), caption, prompt, QLineEdit::Normal, proposed, &ok);
  if (!ok) return std::nullopt;
  return text;
}

std::optional<QString> askForName(const QString& caption, const QString& prompt, const QString& proposed) {
  const TNameInputBox& box = installedNameInputBox();
  return box ? box(caption, prompt, proposed) : dialogNameInputBox(caption, prompt, proposed);
}

}  // namespace

void SetNameInputBox(TNameInputBox box) { installedNameInputBox() = std::move(box); }

// The call is qualified because a descendant's override cannot run yet in the base constructor.
// The table names are still empty here, so Clear must not touch the database.
TBaseData::TBaseData() { TBaseData::Clear(); }

TVantoConnection* TBaseData::Connection() const { return GetPrimaryDatabase().GetConnection(); }

QString TBaseData::Quoted(const QString& name) const { return TDbUtils::GetQuotedName(name, Connection(), true, true); }

// The handler fires on each call, also when the flag keeps its value, so a handler that calls
// SetModified itself would recurse.
void TBaseData::SetModified(bool value) {
  modified_ = value;
  if (onChange_) onChange_(*this);
}

void TBaseData::SetOnChange(TNotifyEvent handler) {
  onChange_ = std::move(handler);
  if (onChange_) onChange_(*this);
}

void TBaseData::Clear() {
  id_ = -1;
  name_.clear();
  loadedRow_.clear();
  SetModified(false);
}

void TBaseData::LoadFromDataSet(TVantoDataSet& pDataSet) {
  id_ = pDataSet.FieldByName(idFieldName_).AsInteger();
  name_ = pDataSet.FieldByName(nameFieldName_).AsString();
  // An ID of 0 or -1 means there was no usable row. Clear is virtual, so the descendant's fields
  // are emptied too; an override that calls this method first must read its own columns
  // afterwards.
  if (HasID())
    SetModified(false);
  else
    Clear();
}

void TBaseData::GetFieldAssignments(QStringList& /*pList*/) {}

QString TBaseData::GetDebugData() {
  return QStringLiteral("-- Data -- ID: ") + QString::number(id_) + QStringLiteral("\r\nName: ") + name_ +
         QStringLiteral("\r\n");
}

QStringList TBaseData::GetNameList() {
  QStringList names = SelectAsStrings(Connection(), Quoted(nameFieldName_), tableName_);
  names.sort(Qt::CaseInsensitive);
  return names;
}

// This writes straight to the database and ignores the guard. Inside WriteRow a failure undoes it
// with the rest; called on its own, it leaves the placeholder in the table.
void TBaseData::ClearStoredName() {
  if (!HasID()) return;
  TVantoDataSet dataSet(Connection());
  dataSet.SQL() = QStringList{
      QStringLiteral("UPDATE ") + Quoted(tableName_),
      QStringLiteral("SET ") + Quoted(nameFieldName_) + QStringLiteral(" = ") + SQLString(kStoredNamePlaceholder),
      WhereOwnRow()};
  dataSet.ExecSQL();
}

void TBaseData::Load(int pId) {
  id_ = pId;
  if (!HasID()) {
    Clear();
    return;
  }
  TVantoDataSet dataSet(Connection());
  dataSet.SetSQLText(QStringLiteral("SELECT * FROM ") + Quoted(tableName_) + QStringLiteral(" WHERE ") +
                     Quoted(idFieldName_) + QStringLiteral(" = ") + QString::number(id_));
  dataSet.Open();
  LoadFromDataSet(dataSet);
  // This must come after LoadFromDataSet, which settles whether there is an ID, and before Close,
  // while the data set still stands on the row.
  keepLoadedRow(dataSet);
  dataSet.Close();
  // LoadFromDataSet has already notified once, but possibly before a descendant read its own
  // columns. This second notification finds all fields filled.
  SetModified(false);
}

void TBaseData::Load(const QString& pName) {
  // Without unique names several rows could match, and the first one would be loaded by chance.
  if (!uniqueName_) throw EVantoException(kTextNameNotUnique);
  if (pName.isEmpty()) {
    Clear();
    return;
  }
  TVantoDataSet dataSet(Connection());
  dataSet.SetSQLText(QStringLiteral("SELECT * FROM ") + Quoted(tableName_) + QStringLiteral(" WHERE ") +
                     Quoted(nameFieldName_) + QStringLiteral(" = ") + SQLString(pName));
  dataSet.Open();
  LoadFromDataSet(dataSet);
  keepLoadedRow(dataSet);
  dataSet.Close();
  SetModified(false);
}

void TBaseData::Reload() { Load(id_); }

// Clearing first means that an unguarded record, a missing ID or an empty result leaves no old row
// behind. The guard then consists of the guard condition alone.
void TBaseData::keepLoadedRow(const TVantoDataSet& pDataSet) {
  loadedRow_.clear();
  if (!guardsLoadedRow_ || !HasID() || pDataSet.Eof()) return;
  loadedRow_.reserve(pDataSet.FieldCount());
  for (int i = 0; i < pDataSet.FieldCount(); ++i) {
    const TField field = pDataSet.Fields(i);
    loadedRow_.append({field.FieldName(), field.Value()});
  }
}

void TBaseData::readLoadedRow() {
  TVantoDataSet dataSet(Connection());
  dataSet.SetSQLText(QStringLiteral("SELECT * FROM ") + Quoted(tableName_) + QLatin1Char(' ') + WhereOwnRow());
  dataSet.Open();
  keepLoadedRow(dataSet);
}

// Changes only the remembered copy, not the table. A column that is not in the copy is ignored.
void TBaseData::LoadedColumnChanged(const QString& column, const QVariant& value) {
  for (auto& [name, stored] : loadedRow_)
    if (name.compare(column, Qt::CaseInsensitive) == 0) stored = value;
}

// The values are appended in the order of their placeholders. A row with a = 7 and b = NULL gives
// two "IS ?" conditions and the values 7 and NULL. The guard condition stands in front and brings
// no values, so it must hold no "?" of its own, which would shift the bindings.
QString TBaseData::guardOfOwnRow(QVariantList& values) const {
  if (!guardsLoadedRow_ || !HasID()) return {};
  QString condition;
  if (!guardCondition_.isEmpty()) condition += QStringLiteral(" AND (") + guardCondition_ + QLatin1Char(')');
  // IS matches NULL to NULL; texts compare exactly, not through the
  // columns' case-blind collation, so that any change counts.
  for (const auto& [name, value] : loadedRow_) {
    condition += QStringLiteral(" AND ") + Quoted(name) + QStringLiteral(" IS ? COLLATE BINARY");
    values.append(value);
  }
  return condition;
}

void TBaseData::EnsureRow() {
  if (!HasID()) id_ = GetPrimaryDatabase().NewRecord(idFieldName_, nameFieldName_, tableName_);
}

// The builder runs after EnsureRow, so it can rely on a valid ID. Its statement must end in the
// WHERE clause, because the guard is appended to the last line, and must write its values as
// literals, because the guard's values are the only ones bound.
void TBaseData::WriteRow(const std::function<QStringList()>& statement) {
  TVantoConnection* connection = Connection();
  const int formerId = id_;
  const QString formerName = name_;
  const QList<std::pair<QString, QVariant>> formerRow = loadedRow_;
  try {
    TVantoTransaction transaction(*connection);
    // A row inserted here is the record's own: only a row it had before is guarded.
    QVariantList guardValues;
    // Both lines must precede EnsureRow: afterwards a new record has an ID as well and would be
    // taken for one with a row to guard.
    const QString guard = guardOfOwnRow(guardValues);
    const bool guarded = guardsLoadedRow_ && HasID();
    EnsureRow();
    TVantoDataSet dataSet(connection);
    dataSet.SQL() = statement();
    if (guarded) {
      dataSet.SQL().last() += guard;
      dataSet.SetParameters(guardValues);
    }
    // The check and the change are one statement: no other writer comes between them.
    if (dataSet.ExecSQL() == 0 && guarded) throw EStaleRecord(kTextStaleRecord);
    // Reads the row back as the database stored it, before the commit, so that the next guarded
    // write compares with those values and not with the ones sent.
    if (guardsLoadedRow_) readLoadedRow();
    transaction.Commit();
  } catch (...) {
    // Nothing was stored: the record stays what it was before.
    id_ = formerId;
    // The name is put back too, because GetUniqueName may have changed "Main" to "Main_1" while
    // the statement was built.
    name_ = formerName;
    loadedRow_ = formerRow;
    throw;
  }
}

QString TBaseData::WhereOwnRow() const {
  return QStringLiteral("WHERE ") + Quoted(idFieldName_) + QStringLiteral(" = ") + QString::number(id_);
}

void TBaseData::Save() {
  WriteRow([this] {
    QStringList statement{QStringLiteral("UPDATE ") + Quoted(tableName_), QStringLiteral("SET ")};
    // The name is chosen here, inside the transaction of WriteRow, so the placeholder written on
    // the way vanishes if the save fails.
    if (uniqueName_) statement.append(Quoted(nameFieldName_) + QStringLiteral(" = ") + SQLString(GetUniqueName()));
    QStringList assignments;
    GetFieldAssignments(assignments);
    // With unique names the name assignment comes first and each further one gets a comma. Without
    // them the first assignment goes bare, and the descendant must supply at least one, or SET
    // would stand empty.
    for (qsizetype i = 0; i < assignments.size(); ++i)
      statement.append(i == 0 && !uniqueName_ ? assignments[i] : QStringLiteral(", ") + assignments[i]);
    statement.append(WhereOwnRow());
    return statement;
  });
  SetModified(false);
}

void TBaseData::Delete() {
  if (HasID()) {
    QVariantList guardValues;
    const QString guard = guardOfOwnRow(guardValues);
    TVantoDataSet dataSet(Connection());
    dataSet.SetSQLText(QStringLiteral("DELETE FROM ") + tableName_ + QStringLiteral(" WHERE ") + idFieldName_ +
                       QStringLiteral(" = ") + QString::number(id_) + guard);
    dataSet.SetParameters(guardValues);
    // Raised before Clear, so the record keeps its ID and values. No matching row is an error only
    // for a guarded record.
    if (dataSet.ExecSQL() == 0 && guardsLoadedRow_) throw EStaleRecord(kTextStaleRecord);
  }
  Clear();
}

QString TBaseData::GetUniqueName() {
  if (!uniqueName_) return name_;
  // The order matters: if the row still held "Main" when the names are read, saving it unchanged
  // would turn it into "Main_1".
  ClearStoredName();
  const QStringList names = GetNameList();
  if (name_.isEmpty()) name_ = defaultName_;
  name_ = MakeUniqueName(name_, names);
  return name_;
}

void TBaseData::Rename() {
  WriteRow([this] {
    ClearStoredName();
    return QStringList{
        QStringLiteral("UPDATE ") + Quoted(tableName_),
        QStringLiteral("SET ") + Quoted(nameFieldName_) + QStringLiteral(" = ") + SQLString(GetUniqueName()),
        WhereOwnRow()};
  });
  // Only the name column was written. Other edited fields are still unsaved, so the record counts
  // as modified.
  SetModified(true);
}

void TBaseData::New(bool pWeNeedName) { NewFrom(-1, pWeNeedName); }

void TBaseData::NewFrom(int pId, bool pWeNeedName) {
  const int formerId = id_;
  Load(pId);
  // Without an ID the next Save inserts a new row. The remembered columns belong to row pId and
  // must not guard the new one.
  id_ = -1;
  loadedRow_.clear();
  if (pWeNeedName) SaveNamedOrReturnTo(formerId);
}

void TBaseData::CopyFrom(int pId, bool pWeNeedName) {
  const int formerId = id_;
  // The values change, the row they go to does not: its guard stays.
  const QList<std::pair<QString, QVariant>> formerRow = loadedRow_;
  // Load replaces the ID and the remembered row by those of pId, so both are put back afterwards;
  // otherwise Save would overwrite the source row.
  Load(pId);
  id_ = formerId;
  loadedRow_ = formerRow;
  if (pWeNeedName) SaveNamedOrReturnTo(formerId);
}

void TBaseData::SaveNamedOrReturnTo(int pFormerId) {
  // Refusing a name loads the former record from the database, so edits it had before the copy are
  // lost.
  if (PromptForName())
    Save();
  else
    Load(pFormerId);
}

bool TBaseData::PromptForName() {
  const std::optional<QString> value =
      askForName(kTextEnterNameCaption64646, kTextEnterNamePrompt64647, name_.isEmpty() ? defaultName_ : name_);
  // An empty text counts as cancelled. The name is taken as typed; Save makes it unique later.
  if (!value || value->isEmpty()) return false;
  name_ = *value;
  return true;
}

// The result tells the caller whether it may go on, for example close a window or move to another
// record.
bool TBaseData::PromptForSave() {
  if (!modified_) return true;
  const QString question = uniqueName_ ? kTextSaveChangesNamed64644.arg(name_) : kTextSaveChanges64645;
  switch (ShowMessageOrLog(question, mtConfirmation, mbYesNoCancel)) {
    case mrYes:
      // Asked before saving, since Save would otherwise silently use the default name.
      if (uniqueName_ && name_.isEmpty() && !PromptForName()) return false;
      Save();
      return true;
    // A record without a row has nothing to reload and is cleared instead.
    case mrNo: Reload(); return true;
    default:  // Cancel, or OK where no dialog may be shown
      return false;
  }
}

bool TBaseData::PromptForDelete() {
  const QString question =
      uniqueName_ ? kTextDeleteNamed64648.arg(name_.isEmpty() ? kTextUnsaved64650 : name_) : kTextDelete64649;
  if (ShowMessageOrLog(question, mtConfirmation, TMsgDlgButtons{mbYes, mbNo}) != mrYes) return false;
  Delete();
  return true;
}
