/*
 * Joins a text edit, or a label standing in for it, to a state icon and validates as the text
 * changes. Typing arrives through the edit's textChanged signal and assignments through SetText;
 * both end in Change, which emits OnChange, lets Validate work out a state and passes a different
 * one to SetCurrentState. One flag mutes the edit's signal during an assignment, another stops
 * nested runs of Change. Realign places the children after a change of size, padding, alignment or
 * style.
 */
#include "common/controls/VantoValidationEdit.h"

#include "common/support/VantoStringUtils.h"

#include <QEvent>
#include <QLabel>
#include <QScopedValueRollback>

TVantoValidationEdit::TVantoValidationEdit(QWidget* pParent)
    : QWidget(pParent), edit_(new TVantoEdit(this)), image_(new QLabel(this)) {
  image_->setAlignment(Qt::AlignCenter);
  // QLabel has no click signal, so eventFilter watches for mouse releases on the icon.
  image_->installEventFilter(this);
  // Remembered so that a label created later gets the same background as the edit.
  editColor_ = edit_->palette().color(QPalette::Base);
  setFocusProxy(edit_);
  connect(edit_, &QLineEdit::textChanged, this, [this] {
    if (!settingText_) Change();
  });
  connect(edit_, &TVantoEdit::OnEnter, this, &TVantoValidationEdit::OnEnter);
  connect(edit_, &TVantoEdit::OnExit, this, &TVantoValidationEdit::OnExit);
  connect(edit_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) { ShowPopupMenu(edit_, pos); });
  resize(sizeHint());
}

TVantoValidationEdit::~TVantoValidationEdit() { disconnect(edit_, nullptr, this, nullptr); }

QSize TVantoValidationEdit::sizeHint() const { return {121, qMax(21, edit_->sizeHint().height())}; }

QSize TVantoValidationEdit::minimumSizeHint() const {
  const int h = sizeHint().height();
  int textWidth = edit_->minimumSizeHint().width();
  // Limits from 1 to 14 reserve room for that many letters "D". Other limits keep the edit's own
  // minimum width.
  const int limit = MaxLength();
  if (limit > 0 && limit <= kWholeTextLimit)
    textWidth = qMax(textWidth, EditWidthForText(edit_, QString(limit, QLatin1Char('D'))));
  return {textWidth + h + innerPadding_, h};
}

void TVantoValidationEdit::SetImageList(TImageList* pValue) {
  imageList_ = pValue;
  ShowStateImage();
}

void TVantoValidationEdit::SetCurrentState(int pValue) {
  if (pValue != currentState_) {
    currentState_ = pValue;
    // The handler gets currentState_ by reference and may rewrite it in place, so the icon is
    // chosen only afterwards. Setting the same state again skips the handler but still refreshes
    // the icon.
    if (OnStateChange) OnStateChange(this, currentState_);
  }
  ShowStateImage();
  update();
}

void TVantoValidationEdit::ShowStateImage() {
  if (imageList_ == nullptr || currentState_ < 0 || currentState_ >= imageList_->Count()) return;
  image_->setPixmap(imageList_->Image(currentState_));
}

void TVantoValidationEdit::SetInnerPadding(int pValue) {
  innerPadding_ = pValue;
  Realign();
}

QString TVantoValidationEdit::Text() const {
  if (style_ == vcsLabel) return label_ != nullptr ? label_->text() : QString();
  return edit_->text();
}

void TVantoValidationEdit::SetText(const QString& pValue) {
  const QString transformed = edit_->TransformString(pValue);
  if (style_ == vcsLabel) {
    EnsureLabel()->setText(transformed);
  } else {
    // The edit's own change notice would validate a second time.
    const QScopedValueRollback guard(settingText_, true);
    edit_->SetText(transformed);
  }
  // QLineEdit reports only a text that differs, and a label reports none, so this direct call is
  // what validates in those cases.
  Change();
}

bool TVantoValidationEdit::SetTextToEmptyControl(const QString& pTextToSet) {
  if (!Text().isEmpty()) return false;
  SetText(pTextToSet);
  return true;
}

void TVantoValidationEdit::Change() {
  // A handler that calls SetText comes back here and returns at once, which prevents endless
  // recursion. If an OnChange handler replaced the text, Validate below reads the new one.
  if (changing_) return;
  const QScopedValueRollback guard(changing_, true);
  emit OnChange();
  int state = currentState_;
  Validate(state);
  if (state != currentState_) SetCurrentState(state);
}

// Later rules overwrite earlier ones. With neither rule set, pState enters OnValidate as the
// current state.
void TVantoValidationEdit::Validate(int& pState) {
  const QString text = Text();
  if (required_) pState = text.isEmpty() ? 0 : 1;
  if (!autoValidationList_.isEmpty()) {
    // The list discards the verdict of the Required rule; -1 remains if no line matches.
    pState = -1;
    for (int i = 0; i < autoValidationList_.size(); ++i) {
      const QString& line = autoValidationList_[i];
      // The line is split at its first "=", so a pattern cannot contain that character after its
      // first position. "[0-9]+=2" gives state 2; without a number after the "=", the third line
      // gives 3. A line that begins with "=" is used whole as the pattern.
      const qsizetype eq = line.indexOf(u'=');
      const QString pattern = eq > 0 ? line.left(eq) : line;
      if (pattern.isEmpty() || !TString::MatchesRegEx(pattern, text)) continue;
      bool isNumber = false;
      const int value = eq >= 0 ? line.mid(eq + 1).trimmed().toInt(&isNumber) : 0;
      pState = isNumber ? value : i + 1;
      break;
    }
  }
  if (OnValidate) OnValidate(this, pState);
}

void TVantoValidationEdit::SetValidationControlStyle(TValidationControlStyle pValue) {
  if (pValue == style_) return;
  // Text() reads from the child the style selects, so it must be called before style_ changes.
  // SetText below then carries the text to the other child and validates it.
  const QString text = Text();
  style_ = pValue;
  if (style_ == vcsLabel) EnsureLabel();
  edit_->setVisible(style_ == vcsEdit);
  if (label_ != nullptr) label_->setVisible(style_ == vcsLabel);
  setFocusProxy(style_ == vcsEdit ? edit_ : nullptr);
  SetText(text);
  Realign();
}

QLabel* TVantoValidationEdit::EnsureLabel() {
  if (label_ != nullptr) return label_;
  label_ = new QLabel(this);
  label_->setWordWrap(true);
  label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  label_->setAutoFillBackground(true);
  // SetPopupMenu reaches the label only if it exists, so a label created later takes over the
  // policy here.
  label_->setContextMenuPolicy(popupMenu_ != nullptr ? Qt::CustomContextMenu : Qt::DefaultContextMenu);
  connect(label_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) { ShowPopupMenu(label_, pos); });
  SetEditColor(editColor_);
  label_->setVisible(style_ == vcsLabel);
  Realign();
  return label_;
}

void TVantoValidationEdit::SetPasswordChar(QChar pValue) {
  passwordChar_ = pValue;
  edit_->setEchoMode(pValue.isNull() ? QLineEdit::Normal : QLineEdit::Password);
}

int TVantoValidationEdit::SelStart() const {
  // selectionStart() is -1 without a selection, so the cursor position stands in.
  return edit_->hasSelectedText() ? edit_->selectionStart() : edit_->cursorPosition();
}

void TVantoValidationEdit::SetEditColor(const QColor& pValue) {
  editColor_ = pValue;
  QPalette editPalette = edit_->palette();
  // The edit paints its background with the Base role, the label with Window, so one colour goes
  // into two roles.
  editPalette.setColor(QPalette::Base, pValue);
  edit_->setPalette(editPalette);
  if (label_ != nullptr) {
    QPalette labelPalette = label_->palette();
    labelPalette.setColor(QPalette::Window, pValue);
    label_->setPalette(labelPalette);
  }
}

QString TVantoValidationEdit::ImageHint() const { return image_->toolTip(); }

void TVantoValidationEdit::SetImageHint(const QString& pValue) { image_->setToolTip(pValue); }

void TVantoValidationEdit::SetImageAlign(TValidationImageAlign pValue) {
  imageAlign_ = pValue;
  Realign();
}

void TVantoValidationEdit::SetPopupMenu(QMenu* pValue) {
  popupMenu_ = pValue;
  // Only the custom policy makes Qt emit customContextMenuRequested; the default one leaves the
  // edit its standard menu.
  const Qt::ContextMenuPolicy policy = pValue != nullptr ? Qt::CustomContextMenu : Qt::DefaultContextMenu;
  edit_->setContextMenuPolicy(policy);
  if (label_ != nullptr) label_->setContextMenuPolicy(policy);
}

void TVantoValidationEdit::ShowPopupMenu(QWidget* pOwner, const QPoint& pPos) {
  if (popupMenu_ != nullptr) popupMenu_->popup(pOwner->mapToGlobal(pPos));
}

void TVantoValidationEdit::SetFocus() {
  if (style_ == vcsEdit) edit_->setFocus(Qt::OtherFocusReason);
}

void TVantoValidationEdit::resizeEvent(QResizeEvent* pEvent) {
  QWidget::resizeEvent(pEvent);
  Realign();
}

void TVantoValidationEdit::Realign() {
  const int h = height();
  // The icon takes a square as wide as the control is high. A control of 121 by 21 with padding 8
  // leaves 92 for the text, which starts at 121 - 92 = 29 when the icon is on the left.
  const int textWidth = qMax(0, width() - h - innerPadding_);
  QRect textRect(0, 0, textWidth, h);
  QRect imageRect(width() - h, 0, h, h);
  if (imageAlign_ == viaLeft) {
    imageRect.moveLeft(0);
    textRect.moveLeft(width() - textWidth);
  }
  const QRect hidden(textRect.topLeft(), QSize(0, h));
  edit_->setGeometry(style_ == vcsEdit ? textRect : hidden);
  if (label_ != nullptr) label_->setGeometry(style_ == vcsLabel ? textRect : hidden);
  image_->setGeometry(imageRect);
}

bool TVantoValidationEdit::eventFilter(QObject* pWatched, QEvent* pEvent) {
  // The release is only observed; the event still goes on to the label.
  if (pWatched == image_ && pEvent->type() == QEvent::MouseButtonRelease) emit OnImageClick();
  return QWidget::eventFilter(pWatched, pEvent);
}
