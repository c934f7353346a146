#pragma once
// File-age buckets: a sorted list of limits in days, a readable label and an
// SQL condition for each bucket, and an editor for the limits.

#include "common/support/Exceptions.h"

#include <QFrame>
#include <QObject>
#include <QScrollArea>
#include <QString>

#include <atomic>
#include <vector>

class QComboBox;
class QHBoxLayout;
class QToolButton;
class QVBoxLayout;
class TVantoSpinEdit;

// Index, count and capacity errors of the lists.
ZAHLORA_EXCEPTION_CLASS(EListError, Exception);

// A growable list of 64-bit integers, optionally sorted and without duplicates.
class TIntegerList : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString AsString READ AsString WRITE SetAsString)

 public:
  static constexpr int kMaxListSize = 134217727;

  explicit TIntegerList(QObject* Parent = nullptr);

  int Count() const { return count_; }
  // Below count_ the values stay; above it new slots hold 0.
  void SetCount(int Value);
  int Capacity() const { return static_cast<int>(items_.size()); }
  void SetCapacity(int Value);
  qint64 Items(int Index) const;
  bool Sorted() const { return sorted_; }
  void SetSorted(bool Value);
  bool Duplicates() const { return duplicates_; }
  void SetDuplicates(bool Value);

  // The value's index after sorting; -1 when duplicates are not allowed and
  // the value is already there (the list stays as it was).
  int Add(qint64 Value);
  void Delete(int Index);
  int IndexOf(qint64 Value) const;
  // Empties the list and releases its storage.
  void Clear();

  // The values in decimal, joined by ";". Setting it raises EConvertError
  // for a part that is no number.
  QString AsString() const;
  void SetAsString(const QString& Value);

  // From another integer list; EConvertError for anything else.
  virtual void Assign(const QObject* Source);

 signals:
  void OnChange();

 protected:
  enum class TListNotification { Added, Deleted };
  virtual void Notify(int /*Index*/, TListNotification /*Action*/) {}

 private:
  void grow();
  void sortItems();
  void checkIndex(int Index) const;
  void changed() { emit OnChange(); }

  std::vector<qint64> items_;
  int count_ = 0;
  bool sorted_ = false;
  bool duplicates_ = true;
};

class TDistributionListEditor;

// Sorted limits without duplicates; descendants give them their meaning.
class TDistributionList : public TIntegerList {
  Q_OBJECT

 public:
  explicit TDistributionList(QObject* Parent = nullptr);

  virtual void InitWithDefaultValues() {}
  virtual TDistributionListEditor* CreateEditor(QWidget* /*Owner*/) { return nullptr; }
  virtual QString GetLabel(int /*Index*/) const { return QString(); }
  virtual QString SQLFilter(int /*Index*/, const QString& /*ColumnName*/) const { return QString(); }
};

// Limits in days; the last limit stands for every age beyond the one before it.
class TFileAges : public TDistributionList {
  Q_OBJECT

 public:
  enum TDateUnit { duDays = 0, duWeeks = 1, duMonths = 2, duYears = 3 };

  explicit TFileAges(QObject* Parent = nullptr);

  void InitWithDefaultValues() override;
  TDistributionListEditor* CreateEditor(QWidget* Owner) override;
  QString GetLabel(int Index) const override;
  // The dates of bucket Index, as day numbers from the clock's now.
  QString SQLFilter(int Index, const QString& ColumnName) const override;

  static QString FileAgeLabelFromDays(qint64 Days);
  static void FileAgeFromDays(qint64 Days, qint64& Count, TDateUnit& Unit);
  static QString UnitName(TDateUnit Unit, bool Plural);
};

// ---------------------------------------------------------------------------
// Editor

// One row of a list editor: a value in days, "+" and "-" at the right.
class TDistributionIntervalEditor : public QFrame {
  Q_OBJECT

 public:
  static constexpr int kRowHeight = 30;

  explicit TDistributionIntervalEditor(QWidget* Parent = nullptr);

  virtual int Value() const = 0;
  virtual void SetValue(int Days) = 0;
  // Builds the row's controls; called once by the list editor.
  virtual void CreateControls();
  virtual void FocusRow() { setFocus(); }

  QToolButton* AddButton() const { return addButton_; }
  QToolButton* DeleteButton() const { return deleteButton_; }

 signals:
  void Changed();
  void AddRequested();
  void DeleteRequested();

 protected:
  // The row's layout; descendants add their controls before the buttons.
  QHBoxLayout* RowLayout() const { return layout_; }

 private:
  QHBoxLayout* layout_ = nullptr;
  QToolButton* addButton_ = nullptr;
  QToolButton* deleteButton_ = nullptr;
};

// A spin edit and a drop-down list.
class TSpinComboIntervalEditor : public TDistributionIntervalEditor {
  Q_OBJECT

 public:
  explicit TSpinComboIntervalEditor(QWidget* Parent = nullptr);

  void CreateControls() override;
  void FocusRow() override;

  TVantoSpinEdit* SpinEdit() const { return spinEdit_; }
  QComboBox* ComboBox() const { return comboBox_; }

 protected:
  virtual QStringList ComboItems() const = 0;
  // Sets spin edit and list without reporting a change.
  void SetSpinAndCombo(int SpinValue, int ComboIndex);

 private:
  TVantoSpinEdit* spinEdit_ = nullptr;
  QComboBox* comboBox_ = nullptr;
  bool setting_ = false;
};

// A number of days, weeks, months or years.
class TFileAgeIntervalEditor : public TSpinComboIntervalEditor {
  Q_OBJECT

 public:
  explicit TFileAgeIntervalEditor(QWidget* Parent = nullptr);

  // Raises EVantoException when no unit is selected.
  int Value() const override;
  void SetValue(int Days) override;

 protected:
  QStringList ComboItems() const override;
};

// The rows of a distribution list, one per limit but the last, ascending
// from top to bottom. Every change is written back into the list at once.
class TDistributionListEditor : public QScrollArea {
  Q_OBJECT

 public:
  // The list (not owned) must outlive the editor.
  TDistributionListEditor(TDistributionList* List, QWidget* Parent = nullptr);

  TDistributionList* List() const { return list_; }
  bool Modified() const { return modified_; }
  void SetModified(bool Value) { modified_ = Value; }
  int MaxValue() const { return maxValue_; }
  int MinValue() const { return minValue_; }

  int RowCount() const { return static_cast<int>(rows_.size()); }
  // Rows from top to bottom.
  TDistributionIntervalEditor* Row(int Index) const { return rows_.at(static_cast<size_t>(Index)); }

  void BeginUpdate();
  void EndUpdate();
  // Orders the rows by value, ascending from top to bottom.
  void Resort();

 signals:
  void OnChange();

 protected:
  virtual TDistributionIntervalEditor* CreateIntervalEditor() = 0;
  void SetBounds(int MaxValue, int MinValue) {
    maxValue_ = MaxValue;
    minValue_ = MinValue;
  }
  bool event(QEvent* Event) override;

 private:
  void createRows();
  TDistributionIntervalEditor* addRow(int Days);
  void addRowAfter(TDistributionIntervalEditor* Row);
  void deleteRow(TDistributionIntervalEditor* Row);
  void placeRows();
  void changed();
  void writeBack();

  TDistributionList* list_;
  QVBoxLayout* rowsLayout_ = nullptr;
  std::vector<TDistributionIntervalEditor*> rows_;
  qint64 lastLimit_ = 0;
  bool hasLastLimit_ = false;
  bool rowsCreated_ = false;
  bool modified_ = false;
  std::atomic<int> updateCount_ = 0;
  int maxValue_ = -1;
  int minValue_ = 2147483647;
};

class TFileAgesEditor : public TDistributionListEditor {
  Q_OBJECT

 public:
  TFileAgesEditor(TFileAges* List, QWidget* Parent = nullptr);

 protected:
  TDistributionIntervalEditor* CreateIntervalEditor() override;
};
