#pragma once
// The base of every object that stands for one row of one table of the
// program database (sender account, country, payment order). It knows the
// table, the ID column and the name column; loads a row by ID or by name;
// saves it as one UPDATE (inserting an empty row first when it has none);
// deletes it; keeps the display name unique within the table; tracks a
// modified flag with a change event; and asks the user to name, save or
// delete the record.
//
// Descendants set the table and column names in their constructors and add
// their own columns through GetFieldAssignments, one "column = literal" per line.
//
// A descendant may guard its row (guardsLoadedRow_): Save and Delete then
// change the row only while it still holds what the record last read or
// wrote, and the descendant's guard condition holds. Another window or
// program that changed or deleted the row meanwhile makes them raise
// EStaleRecord, and nothing is written.

#include "common/support/Exceptions.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>
#include <utility>

class TVantoConnection;
class TVantoDataSet;

inline const QString kTextSaveChangesNamed64644 = QStringLiteral("Save changes made to \"%1\"?");
inline const QString kTextSaveChanges64645 = QStringLiteral("Save changes?");
inline const QString kTextEnterNameCaption64646 = QStringLiteral("Please enter name");
inline const QString kTextEnterNamePrompt64647 = QStringLiteral("Please enter a name");
inline const QString kTextDeleteNamed64648 = QStringLiteral("Do you really want to delete \"%1\"?");
inline const QString kTextDelete64649 = QStringLiteral("Do you really want to delete?");
inline const QString kTextUnsaved64650 = QStringLiteral("unsaved");
inline const QString kTextNameNotUnique = QStringLiteral("Name is not set to unique!");

inline const QString kTextStaleRecord = QStringLiteral(
    "The record was changed or deleted in another window or program after it was read. Nothing was changed.");

// Save or Delete found the guarded row changed or deleted since it was read:
// nothing was written, and the record keeps its ID and values.
ZAHLORA_EXCEPTION_CLASS(EStaleRecord, EVantoException);

// The input box of PromptForName: the text entered, or nothing when it was
// cancelled. The program asks with a QInputDialog; tests install their own.
using TNameInputBox =
    std::function<std::optional<QString>(const QString& caption, const QString& prompt, const QString& proposed)>;
// Installs `box`; an empty function returns to the QInputDialog.
void SetNameInputBox(TNameInputBox box);

class TBaseData {
 public:
  using TNotifyEvent = std::function<void(TBaseData& sender)>;

  TBaseData();
  virtual ~TBaseData() = default;
  TBaseData(const TBaseData&) = delete;
  TBaseData& operator=(const TBaseData&) = delete;

  const QString& TableName() const { return tableName_; }
  const QString& IDFieldName() const { return idFieldName_; }
  const QString& NameFieldName() const { return nameFieldName_; }
  const QString& DefaultName() const { return defaultName_; }
  bool UniqueName() const { return uniqueName_; }

  // -1 for an object without a row; 0 also counts as no row.
  int ID() const { return id_; }
  // The row read last is forgotten: a guarded record with a new ID knows no
  // more of its row than the guard condition.
  void SetID(int value) {
    id_ = value;
    loadedRow_.clear();
  }
  bool HasID() const { return id_ != -1 && id_ != 0; }
  const QString& Name() const { return name_; }
  void SetName(const QString& value) { name_ = value; }
  // Takes `value` as the name, leaving the name it had in its place.
  void SwapName(QString& value) { name_.swap(value); }

  bool Modified() const { return modified_; }
  virtual void SetModified(bool value);
  // Stores the handler and fires it at once.
  void SetOnChange(TNotifyEvent handler);

  // The row's own name is replaced by "~Name~" so that it is not counted as
  // taken while a unique name is chosen.
  virtual void ClearStoredName();
  // All names of the table, sorted without case.
  virtual QStringList GetNameList();
  virtual void Clear();
  // ID and name from the current row; cleared when the row has no ID.
  virtual void LoadFromDataSet(TVantoDataSet& pDataSet);
  virtual void GetFieldAssignments(QStringList& pList);
  virtual QString GetDebugData();

  // A missing row leaves a cleared object (ID -1, not modified).
  virtual void Load(int pId);
  // A guarded record whose row changed meanwhile raises EStaleRecord.
  virtual void Save();
  // A guarded record whose row changed meanwhile raises EStaleRecord and
  // stays as it is.
  virtual void Delete();
  // Loads the own row again, discarding unsaved changes.
  virtual void Reload();
  // Raises EVantoException on a class without unique names.
  virtual void Load(const QString& pName);
  virtual void New(bool pWeNeedName);
  // An unsaved copy of row pId (an empty record for -1); with pWeNeedName it
  // is saved under the name the user gives, or the former record comes back.
  virtual void NewFrom(int pId, bool pWeNeedName);
  // The values of row pId taken over into this record, unsaved.
  virtual void CopyFrom(int pId, bool pWeNeedName);
  // Name, or DefaultName when empty, made unique within the table ("Main" ->
  // "Main_1"); becomes the Name. Writes "~Name~" into the own row first.
  virtual QString GetUniqueName();
  virtual bool PromptForName();
  // True when there is nothing to save, or after Yes (saved) or No (reloaded).
  virtual bool PromptForSave();
  virtual bool PromptForDelete();
  virtual void Rename();

 protected:
  TVantoConnection* Connection() const;
  QString Quoted(const QString& name) const;

  QString tableName_;
  QString idFieldName_;
  QString nameFieldName_;
  QString defaultName_;
  bool uniqueName_ = true;
  // Save and Delete change the own row only while every column holds what
  // the record last read or wrote, and guardCondition_ (SQL, "" for none)
  // holds as well. Not for records with unique names: their save writes a
  // placeholder name into the row first.
  bool guardsLoadedRow_ = false;
  QString guardCondition_;
  // The own row changed by the record's own statement: `column` holds
  // `value` now, and the guard expects that.
  void LoadedColumnChanged(const QString& column, const QVariant& value);

 private:
  // Inserts the empty row of a record that has none yet.
  void EnsureRow();
  // Runs the statement built by `statement` on the own row (inserted first
  // when missing), all in one transaction; on failure ID and name are put back.
  void WriteRow(const std::function<QStringList()>& statement);
  QString WhereOwnRow() const;
  // The guard's part of a WHERE clause (" AND ..."), its values bound to
  // its placeholders; "" for a record that is not guarded or has no row.
  QString guardOfOwnRow(QVariantList& values) const;
  // Keeps the row the data set stands on as the one read last.
  void keepLoadedRow(const TVantoDataSet& pDataSet);
  void readLoadedRow();
  // Saves under the name the user gives, or loads pFormerId again.
  void SaveNamedOrReturnTo(int pFormerId);

  int id_ = -1;
  QString name_;
  bool modified_ = false;
  TNotifyEvent onChange_;
  // Column names and values of the own row as last read or written; empty
  // when unknown.
  QList<std::pair<QString, QVariant>> loadedRow_;
};
