/*
 * Draws the order-kind icons with QPainter and builds the shared edit actions with their popup
 * menu. A triggered action does not edit anything itself: it turns its standard command into a key
 * press and release and sends both to the focused widget. Enabling is a separate path, in which
 * UpdateEditActions reads the focused control into an EditState and derives the state of each
 * action from it. Since pixmaps and a menu are created, a QApplication must exist before a
 * TDataMod is constructed.
 */
#include "app/DataMod.h"

#include "common/controls/ImageList.h"
#include "common/controls/ValidationIcons.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTextEdit>

#include <cmath>
#include <numbers>

TDataMod* DataMod = nullptr;

namespace {

constexpr int kImageSize = 16;

// A rounded tile in the kind's colour; the caller draws the sign on it.
void tile(QColor pColour, QPainter& pPainter, QPixmap& pImage) {
  // A new QPixmap has undefined content, so the corners outside the rounded tile must be cleared
  // first. The painter is left active on the image with the tile's brush still set, and the caller
  // has to end it.
  pImage.fill(Qt::transparent);
  pPainter.begin(&pImage);
  pPainter.setRenderHint(QPainter::Antialiasing);
  pPainter.setPen(Qt::NoPen);
  pPainter.setBrush(pColour);
  // The half-pixel inset makes the tile run from 0.5 to 15.5 in both directions.
  pPainter.drawRoundedRect(QRectF(0.5, 0.5, kImageSize - 1.0, kImageSize - 1.0), 3, 3);
}

QPixmap euStandardImage() {
  QPixmap image(kImageSize, kImageSize);
  QPainter p;
  tile(QColor(0, 51, 153), p, image);
  // The ring of stars, as dots.
  p.setBrush(QColor(255, 204, 0));
  const QPointF centre(kImageSize / 2.0, kImageSize / 2.0);
  // Twelve dots stand 30 degrees apart on a radius of 5 around (8, 8): i = 0 lies at (13, 8), and
  // i = 3 at (8, 13), below the centre because y grows downwards. With a dot radius of 1 the ring
  // reaches 14 at most and stays inside the tile.
  for (int i = 0; i < 12; ++i) {
    const double angle = i * std::numbers::pi / 6.0;
    p.drawEllipse(centre + QPointF(5.0 * std::cos(angle), 5.0 * std::sin(angle)), 1.0, 1.0);
  }
  // Painting ends before the pixmap is returned, so no painter is still active on it when the
  // caller gets it.
  p.end();
  return image;
}

QPixmap sepaImage() {
  QPixmap image(kImageSize, kImageSize);
  QPainter p;
  tile(QColor(30, 110, 190), p, image);
  QFont font(QStringLiteral("DejaVu Sans"));
  // A size in pixels keeps the sign fitted to the 16-pixel tile whatever the screen's resolution;
  // a point size would scale with it.
  font.setPixelSize(13);
  font.setBold(true);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(QRectF(0, 0, kImageSize, kImageSize), Qt::AlignCenter, QStringLiteral("€"));
  p.end();
  return image;
}

// An arrow across the tile: to the right for money going out, to the left
// for money collected.
QPixmap domesticImage(QColor pColour, bool pPointsRight) {
  QPixmap image(kImageSize, kImageSize);
  QPainter p;
  tile(pColour, p, image);
  p.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  // The tile's brush would otherwise fill the open arrow head in the tile's colour and cover the
  // end of the shaft drawn before it.
  p.setBrush(Qt::NoBrush);
  // The two directions mirror each other around x = 8: 12.5 + 3.5 and 8.5 + 7.5 both give 16. The
  // barbs start 4 pixels behind the tip.
  const double tipX = pPointsRight ? 12.5 : 3.5;
  const double tailX = pPointsRight ? 3.5 : 12.5;
  const double barbX = pPointsRight ? 8.5 : 7.5;
  p.drawLine(QPointF(tailX, 8), QPointF(tipX, 8));
  QPainterPath head;
  head.moveTo(barbX, 4);
  head.lineTo(tipX, 8);
  head.lineTo(barbX, 12);
  p.drawPath(head);
  p.end();
  return image;
}

TImageList* createTransactionTypeImages(QObject* pOwner) {
  auto* list = new TImageList(kImageSize, kImageSize, pOwner);
  // The order of these calls sets the indexes and must match TTransactionImage, from tiEuStandard
  // at 0 to tiDomesticDebit at 3.
  list->Add(euStandardImage());
  list->Add(sepaImage());
  list->Add(domesticImage(QColor(46, 140, 60), true));
  list->Add(domesticImage(QColor(200, 70, 40), false));
  return list;
}

// The key that carries an edit command, as the platform binds it.
QKeyEvent keyOf(QKeySequence::StandardKey pCommand) {
  // Takes the first key of the primary binding, for example Ctrl and C for Copy on Linux. The
  // event carries no text, only key and modifiers.
  const QKeyCombination combination = QKeySequence(pCommand)[0];
  return QKeyEvent(QEvent::KeyPress, combination.key(), combination.keyboardModifiers());
}

// Sends the command's key to the focused widget, so that the control's own
// handling runs: TVantoEdit and the memo paste through their filters.
void sendCommand(QKeySequence::StandardKey pCommand) {
  // A control that does not take the key must not bring the action back.
  static bool sending = false;
  QWidget* focus = QApplication::focusWidget();
  if (!focus || sending) return;
  sending = true;
  // Resets the flag however the function is left; otherwise later commands would be dropped.
  const auto done = qScopeGuard([] { sending = false; });
  QKeyEvent press = keyOf(pCommand);
  // sendEvent delivers before it returns, so the event can live on the stack and the flag stays
  // set during the whole handling.
  QApplication::sendEvent(focus, &press);
  QKeyEvent release(QEvent::KeyRelease, press.key(), press.modifiers());
  QApplication::sendEvent(focus, &release);
}

QAction* editAction(QObject* pOwner, const char* pName, const QString& pCaption, QKeySequence::StandardKey pCommand,
                    const QIcon& pIcon) {
  auto* action = new QAction(pIcon, pCaption, pOwner);
  action->setObjectName(QString::fromLatin1(pName));
  action->setShortcut(QKeySequence(pCommand));
  // The focused control takes its own edit keys; the action's short-cut only
  // serves where no control handles them.
  action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  QObject::connect(action, &QAction::triggered, pOwner, [pCommand] { sendCommand(pCommand); });
  return action;
}

// The defaults describe a focus that is no text control, which leaves every edit action disabled.
struct EditState {
  bool editable = false;
  bool readOnly = true;
  bool hasSelection = false;
  bool canUndo = false;
  bool hasText = false;
};

EditState editStateOf(QWidget* pFocus) {
  EditState state;
  // A combo box that is not editable has no line edit. The null pointer then fails every cast
  // below and the defaults remain, as they do when nothing has the focus.
  if (auto* combo = qobject_cast<QComboBox*>(pFocus)) pFocus = combo->lineEdit();
  // The line edit accessor of QAbstractSpinBox is protected, so the editor is looked up as a
  // child.
  if (auto* spin = qobject_cast<QAbstractSpinBox*>(pFocus)) pFocus = spin->findChild<QLineEdit*>();
  if (auto* edit = qobject_cast<QLineEdit*>(pFocus)) {
    state.editable = true;
    state.readOnly = edit->isReadOnly();
    // A selection in a field with masked or hidden input does not count, which keeps Cut and Copy
    // disabled there.
    state.hasSelection = edit->hasSelectedText() && edit->echoMode() == QLineEdit::Normal;
    state.canUndo = edit->isUndoAvailable();
    state.hasText = !edit->text().isEmpty();
  } else if (auto* memo = qobject_cast<QPlainTextEdit*>(pFocus)) {
    state.editable = true;
    state.readOnly = memo->isReadOnly();
    state.hasSelection = memo->textCursor().hasSelection();
    state.canUndo = memo->document()->isUndoAvailable();
    state.hasText = !memo->document()->isEmpty();
  } else if (auto* text = qobject_cast<QTextEdit*>(pFocus)) {
    state.editable = true;
    state.readOnly = text->isReadOnly();
    state.hasSelection = text->textCursor().hasSelection();
    state.canUndo = text->document()->isUndoAvailable();
    state.hasText = !text->document()->isEmpty();
  }
  return state;
}

}  // namespace

// Members are initialised in the order the class declares them, so globalImages_ must stay
// declared before the actions that take their icons from it. Lists and actions are children of
// this object. The popup has no parent, because a QMenu accepts only a widget as one.
TDataMod::TDataMod(QObject* pOwner)
    : QObject(pOwner),
      validationImages_(controls::CreateValidationImageList(this)),
      transactionTypes_(createTransactionTypeImages(this)),
      editUndo1_(editAction(this, "EditUndo1", QStringLiteral("&Undo"), QKeySequence::Undo,
                            globalImages_.Icon(TGlobalImage::Undo))),
      editCut1_(editAction(this, "EditCut1", QStringLiteral("Cu&t"), QKeySequence::Cut,
                           globalImages_.Icon(TGlobalImage::Cut))),
      editCopy1_(editAction(this, "EditCopy1", QStringLiteral("&Copy"), QKeySequence::Copy,
                            globalImages_.Icon(TGlobalImage::Copy))),
      editPaste1_(editAction(this, "EditPaste1", QStringLiteral("&Paste"), QKeySequence::Paste,
                             globalImages_.Icon(TGlobalImage::Paste))),
      editSelectAll1_(editAction(this, "EditSelectAll1", QStringLiteral("Select &All"), QKeySequence::SelectAll,
                                 globalImages_.Icon(TGlobalImage::SelectAll))),
      editPopup_(new QMenu()) {
  editPopup_->setObjectName(QStringLiteral("EditPopup"));
  AddEditActionsTo(editPopup_);
  // The first instance registers itself; a further one leaves the pointer alone, and its
  // destructor does not clear it.
  if (!DataMod) DataMod = this;
}

TDataMod::~TDataMod() {
  if (DataMod == this) DataMod = nullptr;
  // The menu only refers to the actions, which are deleted afterwards as children by the QObject
  // destructor.
  delete editPopup_;
}

QList<QAction*> TDataMod::EditActions() const {
  return {editUndo1_, editCut1_, editCopy1_, editPaste1_, editSelectAll1_};
}

// addAction takes no ownership, so several menus can show the same actions and follow the same
// enabled state.
void TDataMod::AddEditActionsTo(QMenu* pMenu) const {
  pMenu->addAction(editUndo1_);
  pMenu->addSeparator();
  pMenu->addAction(editCut1_);
  pMenu->addAction(editCopy1_);
  pMenu->addAction(editPaste1_);
  pMenu->addSeparator();
  pMenu->addAction(editSelectAll1_);
}

void TDataMod::UpdateEditActions(QWidget* pFocus, bool pClipboardHasText) const {
  const EditState state = editStateOf(pFocus);
  // Copy and Select All do not need a writable control: a read-only line edit with selected text
  // enables just these two.
  const bool writable = state.editable && !state.readOnly;
  editUndo1_->setEnabled(writable && state.canUndo);
  editCut1_->setEnabled(writable && state.hasSelection);
  editCopy1_->setEnabled(state.editable && state.hasSelection);
  editPaste1_->setEnabled(writable && pClipboardHasText);
  editSelectAll1_->setEnabled(state.editable && state.hasText);
}
