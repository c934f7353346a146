/*
 * Keeps a list of day limits that divides file ages into intervals, names those intervals, turns
 * them into SQL conditions and lets the user edit them. The list is sorted and free of duplicates,
 * so a value is the upper end of one interval and the lower end of the next. The editor shows a
 * row for each value but the last, which it keeps aside as the open end. An edit travels from the
 * row's Changed signal to the editor's changed() and writeBack(), which refills the list from the
 * rows. FileAgeFromDays and the row's Value() convert between days and a count with a unit.
 */
#include "common/support/VantoFileAge.h"

#include "common/controls/VantoSpinEdit.h"
#include "common/settings/VantoRTTIUtils.h"
#include "common/support/DelphiDateTime.h"
#include "common/support/VantoEurekaLog.h"
#include "common/support/VantoStringUtils.h"
#include "common/support/VantoUtils.h"
#include "platform/Clock.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Registration is a side effect of constructing the one object below during static initialization,
// so no start-up code has to call it.
struct FileAgeRegistration {
  FileAgeRegistration() {
    TSettingsClasses::Register<TFileAges>();
    TSettingsClasses::Register<TDistributionList>();
  }
};
const FileAgeRegistration fileAgeRegistration;

// Nearest integer, a tie to the even neighbour.
qint64 roundHalfEven(double Value) { return static_cast<qint64>(std::nearbyint(Value)); }

// Text must contain %1, which receives the offending value. Being noreturn, it lets the range
// checks go on without a return of their own.
[[noreturn]] void listError(const char* Text, qint64 Value) {
  throw EListError(QString::fromLatin1(Text).arg(Value));
}

}  // namespace

// ---------------------------------------------------------------------------
// TIntegerList

TIntegerList::TIntegerList(QObject* Parent) : QObject(Parent) {}

// Checks against count_, not the capacity: the slots of items_ from count_ on are spare and hold
// no list values.
void TIntegerList::checkIndex(int Index) const {
  if (Index < 0 || Index >= count_) listError("List index out of bounds (%1)", Index);
}

qint64 TIntegerList::Items(int Index) const {
  checkIndex(Index);
  return items_[static_cast<size_t>(Index)];
}

// The size of items_ is the list's capacity, so a value below count_ would cut off live items and
// is refused.
void TIntegerList::SetCapacity(int Value) {
  if (Value < count_ || Value > kMaxListSize) listError("List capacity out of bounds (%1)", Value);
  items_.resize(static_cast<size_t>(Value));
  items_.shrink_to_fit();
}

void TIntegerList::SetCount(int Value) {
  if (Value < 0 || Value > kMaxListSize) listError("List count out of bounds (%1)", Value);
  if (Value > Capacity()) SetCapacity(Value);
  // Slots past count_ may still hold old values, so the ones that become visible are zeroed.
  for (int i = count_; i < Value; ++i) items_[static_cast<size_t>(i)] = 0;
  count_ = Value;
}

// Grows in steps: an empty list goes to 4, then 8, 12, 28, 44, 60 and 76; from there a quarter is
// added, so 76 becomes 95. Past kMaxListSize, SetCapacity throws.
void TIntegerList::grow() {
  const int capacity = Capacity();
  const int delta = capacity > 64 ? capacity / 4 : (capacity > 8 ? 16 : 4);
  SetCapacity(capacity + delta);
}

void TIntegerList::sortItems() { std::sort(items_.begin(), items_.begin() + count_); }

void TIntegerList::SetSorted(bool Value) {
  if (sorted_ == Value) return;
  sorted_ = Value;
  if (sorted_) {
    sortItems();
    changed();
  }
}

// Switching duplicates off also removes the ones already present. Equal values must be neighbours
// for that, so an unsorted list is sorted here and stays in that order, although sorted_ remains
// false.
void TIntegerList::SetDuplicates(bool Value) {
  if (duplicates_ == Value) return;
  duplicates_ = Value;
  if (duplicates_) return;
  if (!sorted_) sortItems();
  // Runs from the back so that Delete(i) moves only items that have already been compared.
  for (int i = count_ - 1; i > 0; --i)
    if (items_[static_cast<size_t>(i)] == items_[static_cast<size_t>(i - 1)]) Delete(i);
}

// Linear search, so it works on unsorted lists too. It stops at count_, otherwise looking for 0
// could hit a spare slot.
int TIntegerList::IndexOf(qint64 Value) const {
  const auto end = items_.begin() + count_;
  const auto it = std::find(items_.begin(), end, Value);
  return it == end ? -1 : static_cast<int>(it - items_.begin());
}

// Returns the item's final index, or -1 when the value is present and duplicates are off. Notify
// gets the append position, before sorting. With duplicates on, adding 7 to a sorted 1, 7, 30
// gives 1, 7, 7, 30 and returns 2.
int TIntegerList::Add(qint64 Value) {
  if (!duplicates_ && IndexOf(Value) >= 0) return -1;
  if (count_ == Capacity()) grow();
  int index = count_;
  items_[static_cast<size_t>(count_++)] = Value;
  Notify(index, TListNotification::Added);
  if (sorted_) {
    sortItems();
    // The last of equal values: where a stable insertion would have put it.
    index = static_cast<int>(std::upper_bound(items_.begin(), items_.begin() + count_, Value) - items_.begin()) - 1;
  }
  changed();
  return index;
}

void TIntegerList::Delete(int Index) {
  checkIndex(Index);
  items_.erase(items_.begin() + Index);
  items_.push_back(0);  // the capacity stays
  --count_;
  Notify(Index, TListNotification::Deleted);
  changed();
}

// Drops the capacity as well and signals nothing; SetAsString and the editor's writeBack()
// announce the change themselves.
void TIntegerList::Clear() {
  count_ = 0;
  items_.clear();
  items_.shrink_to_fit();
}

QString TIntegerList::AsString() const {
  QStringList parts;
  for (int i = 0; i < count_; ++i) parts.append(QString::number(items_[static_cast<size_t>(i)]));
  return parts.join(QLatin1Char(';'));
}

// Numbers go through Add, so sorting and the duplicates rule apply. A part that is no integer
// throws EConvertError, and the list then holds the numbers before it: "1;7;x" leaves 1 and 7.
void TIntegerList::SetAsString(const QString& Value) {
  Clear();
  changed();
  QStringList parts;
  TString::SplitQuoted(Value, parts, QLatin1Char(';'), QLatin1Char('"'), false, false);
  for (const QString& part : parts) {
    bool ok = false;
    const qint64 number = part.toLongLong(&ok);
    if (!ok) throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(part));
    Add(number);
  }
  changed();
}

// Copies the values by way of their text; the sorted and duplicates settings of the target stay as
// they are. A null source or one of another class throws EConvertError.
void TIntegerList::Assign(const QObject* Source) {
  if (const auto* source = qobject_cast<const TIntegerList*>(Source)) {
    SetAsString(source->AsString());
    return;
  }
  const QString source = Source ? QString::fromLatin1(Source->metaObject()->className()) : QStringLiteral("nil");
  throw EConvertError(
      QStringLiteral("Cannot assign a %1 to a %2").arg(source, QString::fromLatin1(metaObject()->className())));
}

// ---------------------------------------------------------------------------
// TDistributionList, TFileAges

TDistributionList::TDistributionList(QObject* Parent) : TIntegerList(Parent) {
  SetSorted(true);
  SetDuplicates(false);
}

TFileAges::TFileAges(QObject* Parent) : TDistributionList(Parent) {}

void TFileAges::InitWithDefaultValues() {
  Clear();
  // The last value is the open end: seven values give seven intervals, the last one labelled "> 2
  // Years".
  for (qint64 days : {1, 7, 30, 182, 365, 730, 2147483647}) Add(days);
}

// The editor works directly on this list, so edits reach it at once, without a separate apply
// step.
TDistributionListEditor* TFileAges::CreateEditor(QWidget* Owner) { return new TFileAgesEditor(this, Owner); }

// ComboItems() splits off the last letter of the plural, so a plural has to be the singular plus
// one letter.
QString TFileAges::UnitName(TDateUnit Unit, bool Plural) {
  switch (Unit) {
    case duDays: return Plural ? QStringLiteral("Days") : QStringLiteral("Day");
    case duWeeks: return Plural ? QStringLiteral("Weeks") : QStringLiteral("Week");
    case duMonths: return Plural ? QStringLiteral("Months") : QStringLiteral("Month");
    case duYears: return Plural ? QStringLiteral("Years") : QStringLiteral("Year");
  }
  return QString();
}

// Picks the unit that reads best for a day count; the order of the tests matters. 10 gives 10
// days, 14 gives 2 weeks, 30 gives 1 month and 182 gives 6 months. Counts that fit no unit are
// rounded: 45 gives 6 weeks.
void TFileAges::FileAgeFromDays(qint64 Days, qint64& Count, TDateUnit& Unit) {
  const qint64 d = Days;
  // Whole months win when less than 2 days off, at 30.4 days a month: 91 is within 0.2 of 3
  // months, while 28 is 2.4 off and ends up as 4 weeks. Twelve is left out so that 365 can become
  // 1 year.
  for (int i = 1; i <= 23; ++i) {
    if (i == 12) continue;
    if (std::abs(i * 30.4 - static_cast<double>(d)) < 2) {
      Count = i;
      Unit = duMonths;
      return;
    }
  }
  if (d == 1) {
    Count = 1;
    Unit = duDays;
  } else if (d < 7 || (d < 30 && d % 7 != 0)) {
    Count = d;
    Unit = duDays;
  } else if (d == 7) {
    Count = 1;
    Unit = duWeeks;
  } else if (d <= 100) {
    Count = roundHalfEven(static_cast<double>(d) / 7);
    Unit = duWeeks;
  } else if (d < 365) {
    Count = roundHalfEven(static_cast<double>(d) / 30.4);
    Unit = duMonths;
  } else if (d % 365 < d / 1460 + 3) {
    Count = d / 365;
    Unit = duYears;
  } else {
    Count = roundHalfEven(static_cast<double>(d) / 30.4);
    Unit = duMonths;
  }
}

QString TFileAges::FileAgeLabelFromDays(qint64 Days) {
  qint64 count = 0;
  TDateUnit unit = duDays;
  FileAgeFromDays(Days, count, unit);
  return QStringLiteral("%1 %2").arg(count).arg(UnitName(unit, count != 1));
}

// With the default values, index 0 gives "1 Day", index 1 "1 Day - 1 Week" and the last index "> 2
// Years".
QString TFileAges::GetLabel(int Index) const {
  if (Index == Count() - 1) return QStringLiteral("> ") + FileAgeLabelFromDays(Items(Index - 1));
  const QString own = FileAgeLabelFromDays(Items(Index));
  if (Index == 0) return own;
  return FileAgeLabelFromDays(Items(Index - 1)) + QStringLiteral(" - ") + own;
}

// Ages become dates by subtracting them from now, which turns the comparison round: older means
// smaller. With limits 1 and 7 and a serial date of 45000, index 1 asks for values below 44999 and
// from 44993 on. One end is inclusive and the other exclusive, so for the same now a date on a
// limit matches one interval only. The first interval has no upper date and the last no lower one.
QString TFileAges::SQLFilter(int Index, const QString& ColumnName) const {
  const double now = DateTimeToSerial(platform::Clock::current().now());
  QString result;
  if (Index > 0)
    result = QStringLiteral(" (%1 < %2) ")
                 .arg(ColumnName, FloatToTextWithDot(now - static_cast<double>(Items(Index - 1))));
  if (Index != Count() - 1) {
    if (Index > 0) result += QStringLiteral("and");
    result += QStringLiteral(" (%1 >= %2) ").arg(ColumnName, FloatToTextWithDot(now - static_cast<double>(Items(Index))));
  }
  return result;
}

// ---------------------------------------------------------------------------
// Rows

TDistributionIntervalEditor::TDistributionIntervalEditor(QWidget* Parent) : QFrame(Parent) {
  setFixedHeight(kRowHeight);
  setFocusPolicy(Qt::NoFocus);
}

void TDistributionIntervalEditor::CreateControls() {
  layout_ = new QHBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  const int side = kRowHeight * 3 / 4;
  const auto makeButton = [this, side](const QString& Text, const QString& Name) {
    auto* button = new QToolButton(this);
    button->setText(Text);
    button->setObjectName(Name);
    button->setFixedSize(side + 1, side);
    return button;
  };
  addButton_ = makeButton(QStringLiteral("+"), QStringLiteral("AddButton"));
  deleteButton_ = makeButton(QStringLiteral("-"), QStringLiteral("DeleteButton"));
  layout_->addStretch(1);
  layout_->addWidget(addButton_, 0, Qt::AlignVCenter);
  layout_->addSpacing((side + 1) / 2);
  layout_->addWidget(deleteButton_, 0, Qt::AlignVCenter);
  connect(addButton_, &QToolButton::clicked, this, &TDistributionIntervalEditor::AddRequested);
  connect(deleteButton_, &QToolButton::clicked, this, &TDistributionIntervalEditor::DeleteRequested);
}

TSpinComboIntervalEditor::TSpinComboIntervalEditor(QWidget* Parent) : TDistributionIntervalEditor(Parent) {}

// Called by addRow() after construction, because ComboItems() is virtual and would not reach the
// derived class from a constructor.
void TSpinComboIntervalEditor::CreateControls() {
  TDistributionIntervalEditor::CreateControls();
  spinEdit_ = new TVantoSpinEdit(this);
  spinEdit_->setObjectName(QStringLiteral("SpinEdit"));
  spinEdit_->SetMinValue(0);
  spinEdit_->SetMaxValue(32767);
  spinEdit_->setFixedWidth(60);
  comboBox_ = new QComboBox(this);
  comboBox_->setObjectName(QStringLiteral("ComboBox"));
  comboBox_->setFixedWidth(110);
  comboBox_->addItems(ComboItems());
  // Spin edit at 20, the list at 100.
  QHBoxLayout* row = RowLayout();
  // Inserting at the front leaves the base's stretch and buttons to the right. The second gap is
  // what remains of 100 after the first gap and the spin edit's width.
  row->insertSpacing(0, 20);
  row->insertWidget(1, spinEdit_, 0, Qt::AlignVCenter);
  row->insertSpacing(2, 100 - 20 - 60);
  row->insertWidget(3, comboBox_, 0, Qt::AlignVCenter);
  // The row itself takes no focus; the proxy lets setTabOrder() in placeRows() lead to the spin
  // edit.
  setFocusProxy(spinEdit_);
  connect(spinEdit_, &TVantoSpinEdit::OnChange, this, [this] {
    if (!setting_) emit Changed();
  });
  connect(comboBox_, &QComboBox::currentIndexChanged, this, [this] {
    if (!setting_) emit Changed();
  });
}

void TSpinComboIntervalEditor::FocusRow() { spinEdit_->setFocus(Qt::OtherFocusReason); }

// setting_ keeps both controls quiet, so nobody reads the row while it has the new count but still
// the old unit.
void TSpinComboIntervalEditor::SetSpinAndCombo(int SpinValue, int ComboIndex) {
  setting_ = true;
  spinEdit_->SetValue(SpinValue);
  comboBox_->setCurrentIndex(ComboIndex);
  setting_ = false;
}

TFileAgeIntervalEditor::TFileAgeIntervalEditor(QWidget* Parent) : TSpinComboIntervalEditor(Parent) {}

// Turns "Days" into "Day(s)". The order must match TDateUnit, since Value() and SetValue() use the
// list index as the unit.
QStringList TFileAgeIntervalEditor::ComboItems() const {
  QStringList items;
  for (TFileAges::TDateUnit unit : {TFileAges::duDays, TFileAges::duWeeks, TFileAges::duMonths, TFileAges::duYears}) {
    const QString plural = TFileAges::UnitName(unit, true);
    items.append(plural.left(plural.size() - 1) + QLatin1Char('(') + plural.right(1) + QLatin1Char(')'));
  }
  return items;
}

// Rounds to whole days: 3 months are 91.2 and give 91, 10 years are 3652.4 and give 3652. With no
// unit selected it throws.
int TFileAgeIntervalEditor::Value() const {
  const int count = SpinEdit()->Value();
  switch (ComboBox()->currentIndex()) {
    case TFileAges::duDays: return count;
    case TFileAges::duWeeks: return count * 7;
    case TFileAges::duMonths: return static_cast<int>(roundHalfEven(count * 30.4));
    case TFileAges::duYears: return static_cast<int>(roundHalfEven(count * 365.24));
    default: throw EVantoException(QStringLiteral("Unknown TDateValue: %1").arg(ComboBox()->currentIndex()));
  }
}

// The unit may differ from the one once entered: 13 weeks are 91 days and come back as 3 months. A
// rounded count changes the value too: after SetValue(45), shown as 6 weeks, Value() returns 42.
void TFileAgeIntervalEditor::SetValue(int Days) {
  qint64 count = 0;
  TFileAges::TDateUnit unit = TFileAges::duDays;
  TFileAges::FileAgeFromDays(Days, count, unit);
  SetSpinAndCombo(static_cast<int>(count), unit);
}

// ---------------------------------------------------------------------------
// List editors

TDistributionListEditor::TDistributionListEditor(TDistributionList* List, QWidget* Parent)
    : QScrollArea(Parent), list_(List) {
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  auto* content = new QWidget(this);
  content->setObjectName(QStringLiteral("Rows"));
  content->setAutoFillBackground(false);
  viewport()->setAutoFillBackground(false);
  rowsLayout_ = new QVBoxLayout(content);
  rowsLayout_->setContentsMargins(5, 5, 5, 5);
  rowsLayout_->setSpacing(0);
  // This stretch stays last and pushes the rows to the top; placeRows() inserts in front of it.
  rowsLayout_->addStretch(1);
  setWidget(content);
}

bool TDistributionListEditor::event(QEvent* Event) {
  // The rows are made when the editor is first polished, just before it is shown.
  if (Event->type() == QEvent::Polish && !rowsCreated_) createRows();
  return QScrollArea::event(Event);
}

// Runs once, outside the constructor because CreateIntervalEditor() is virtual. The update bracket
// silences changed() in addRow(), so filling the rows neither marks the editor as modified nor
// writes to the list.
void TDistributionListEditor::createRows() {
  rowsCreated_ = true;
  if (!list_ || list_->Count() == 0) return;
  BeginUpdate();
  // The last value gets no row; writeBack() adds it again behind the row values.
  lastLimit_ = list_->Items(list_->Count() - 1);
  hasLastLimit_ = true;
  for (int i = list_->Count() - 2; i >= 0; --i) addRow(static_cast<int>(list_->Items(i)));
  Resort();
  EndUpdate();
}

// The order counts: SetValue() needs the controls, and connecting after it keeps the initial value
// from being reported. The explicit show() is needed because Qt does not show a child added to a
// visible parent.
TDistributionIntervalEditor* TDistributionListEditor::addRow(int Days) {
  TDistributionIntervalEditor* row = CreateIntervalEditor();
  row->setParent(widget());
  row->CreateControls();
  row->SetValue(Days);
  connect(row, &TDistributionIntervalEditor::Changed, this, guarded([this] { changed(); }));
  connect(row, &TDistributionIntervalEditor::AddRequested, this, guarded([this, row] { addRowAfter(row); }));
  connect(row, &TDistributionIntervalEditor::DeleteRequested, this, guarded([this, row] { deleteRow(row); }));
  rows_.push_back(row);
  placeRows();
  row->show();
  changed();
  return row;
}

// The new row starts with the value of Row. The stable sort keeps it behind rows of equal value,
// and the list, which drops duplicates, gains nothing until one of them is edited.
void TDistributionListEditor::addRowAfter(TDistributionIntervalEditor* Row) {
  TDistributionIntervalEditor* added = addRow(Row->Value());
  Resort();
  modified_ = true;
  added->FocusRow();
}

// The last remaining row cannot be deleted.
void TDistributionListEditor::deleteRow(TDistributionIntervalEditor* Row) {
  if (rows_.size() <= 1) return;
  rows_.erase(std::find(rows_.begin(), rows_.end(), Row));
  rowsLayout_->removeWidget(Row);
  Row->hide();
  // The call comes from a click on the row's own button, so the row has to outlive this signal; it
  // is hidden now and destroyed later by the event loop.
  Row->deleteLater();
  changed();
}

void TDistributionListEditor::placeRows() {
  for (TDistributionIntervalEditor* row : rows_) rowsLayout_->removeWidget(row);
  int position = 0;
  for (TDistributionIntervalEditor* row : rows_) rowsLayout_->insertWidget(position++, row);
  // Tab order follows the rows from top to bottom.
  for (size_t i = 1; i < rows_.size(); ++i) setTabOrder(rows_[i - 1], rows_[i]);
}

void TDistributionListEditor::Resort() {
  std::stable_sort(rows_.begin(), rows_.end(), [](const TDistributionIntervalEditor* a,
                                                  const TDistributionIntervalEditor* b) {
    return a->Value() < b->Value();
  });
  placeRows();
}

// Calls nest; only the outermost pair switches painting off and on. While the count is above zero,
// changed() does nothing, and EndUpdate() does not make up for it.
void TDistributionListEditor::BeginUpdate() {
  if (updateCount_.fetch_add(1) == 0) setUpdatesEnabled(false);
}

void TDistributionListEditor::EndUpdate() {
  if (updateCount_.fetch_sub(1) != 1) return;
  setUpdatesEnabled(true);
  update();
  for (QWidget* child : findChildren<QWidget*>()) child->update();
}

void TDistributionListEditor::changed() {
  if (updateCount_.load() != 0) return;
  modified_ = true;
  writeBack();
  emit OnChange();
}

// The values are collected before the list is cleared, so an exception from Value() leaves the
// list untouched. Rows with 7, 7 and 30 and a last limit of 2147483647 give the list 7, 30,
// 2147483647.
void TDistributionListEditor::writeBack() {
  if (!list_) return;
  std::vector<qint64> values;
  for (const TDistributionIntervalEditor* row : rows_) values.push_back(row->Value());
  {
    // Blocks the list's signals during the refill; the scope ends before the emit below, so
    // listeners hear of one change, with the list complete.
    const QSignalBlocker quiet(list_);
    list_->Clear();
    for (qint64 value : values) list_->Add(value);
    if (hasLastLimit_) list_->Add(lastLimit_);
  }
  emit list_->OnChange();
}

TFileAgesEditor::TFileAgesEditor(TFileAges* List, QWidget* Parent) : TDistributionListEditor(List, Parent) {
  SetBounds(2147483647, 0);
}

// Created without a parent; addRow() hands it to the content widget, which then owns it.
TDistributionIntervalEditor* TFileAgesEditor::CreateIntervalEditor() { return new TFileAgeIntervalEditor(); }
