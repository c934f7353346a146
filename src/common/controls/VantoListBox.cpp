/*
 * Adds owner drawing and a user-only click signal to a list widget. The delegate paints each row
 * by the list's style, either fully through a handler or with defaults that a handler may adjust.
 * The mouse and key handlers open a UserInputScope around the base class call; selection changes
 * inside it are only noted, and OnClick follows once the outermost scope closes. Selection changes
 * made by the program outside such an event therefore raise no click.
 */
#include "common/controls/VantoListBox.h"

#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

// Paints and measures the rows; it reads style and height from the list each time, so it holds no
// settings that could go stale.
class TVantoListBoxDelegate : public QStyledItemDelegate {
 public:
  explicit TVantoListBoxDelegate(TVantoListBox* list) : QStyledItemDelegate(list), list_(list) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (list_->Style() == TVantoListBox::lbStandard) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    painter->save();
    // A connected OnDrawItem handler takes over the whole row: neither background nor text is
    // drawn for it.
    if (list_->HasDrawItemHandler()) {
      emit list_->OnDrawItem(list_, index.row(), option.rect, option.state, painter);
      painter->restore();
      return;
    }
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette::ColorGroup group = (option.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
    painter->setBrush(option.palette.brush(group, selected ? QPalette::Highlight : QPalette::Base));
    painter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setFont(option.font);
    // Brush, pen and font are set before this signal and used after it, so a handler can recolour
    // a row just by changing the painter.
    emit list_->OnExtendedOwnerDrawItem(list_, index.row(), option.rect, option.state, painter);
    painter->fillRect(option.rect, painter->brush());
    const bool rightToLeft = option.direction == Qt::RightToLeft;
    // The 2-pixel gap lies on the side where the text starts, left or right by reading direction.
    const QRect textRect = option.rect.adjusted(rightToLeft ? 0 : 2, 0, rightToLeft ? -2 : 0, 0);
    const Qt::Alignment alignment = Qt::AlignVCenter | (rightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    painter->drawText(textRect, static_cast<int>(alignment) | Qt::TextSingleLine,
                      TVantoListBox::DisplayText(index.data(Qt::DisplayRole).toString()));
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (list_->Style() != TVantoListBox::lbStandard) size.setHeight(list_->ItemHeight());
    return size;
  }

 private:
  TVantoListBox* list_;
};

// Marks the time a user's mouse or key event is being handled. The click is
// reported when the outermost event is done, so the view has finished moving
// the selection and a handler that puts it back (a refused change) keeps it.
class TVantoListBox::UserInputScope {
 public:
  // A counter instead of a flag, because input events can nest, for example when a handler runs
  // its own event loop.
  explicit UserInputScope(TVantoListBox& list) : list_(list) { ++list_.userInput_; }
  ~UserInputScope() {
    if (--list_.userInput_ > 0 || !list_.clickPending_) return;
    // Cleared before the signal. The counter is already 0 here, so a selection the handler sets
    // does not count as another click.
    list_.clickPending_ = false;
    emit list_.OnClick();
  }
  UserInputScope(const UserInputScope&) = delete;
  UserInputScope& operator=(const UserInputScope&) = delete;

 private:
  TVantoListBox& list_;
};

TVantoListBox::TVantoListBox(QWidget* parent) : QListWidget(parent) {
  setItemDelegate(new TVantoListBoxDelegate(this));
  // The view measures one row and uses its size for all, which spares a sizeHint call per item.
  setUniformItemSizes(true);
  connect(this, &QListWidget::itemSelectionChanged, this, &TVantoListBox::selectionChangedByUser);
}

void TVantoListBox::SetStyle(TListBoxStyle value) {
  style_ = value;
  // The row height depends on the style, so repainting alone would leave the old layout.
  doItemsLayout();
  viewport()->update();
}

void TVantoListBox::SetItemHeight(int value) {
  if (value <= 0) return;
  itemHeight_ = value;
  doItemsLayout();
  viewport()->update();
}

QString TVantoListBox::DisplayText(const QString& item) {
  // Only a name before the sign is shown: "size=10" gives "size", while "=10" has no name and
  // stays whole.
  const qsizetype equals = item.indexOf(QLatin1Char('='));
  return equals > 0 ? item.left(equals) : item;
}

bool TVantoListBox::HasDrawItemHandler() const {
  // isSignalConnected is protected in QObject, so the delegate has to ask through the list.
  return isSignalConnected(QMetaMethod::fromSignal(&TVantoListBox::OnDrawItem));
}

void TVantoListBox::selectionChangedByUser() {
  // Several changes within one event leave a single mark and thus one click.
  if (userInput_ > 0) clickPending_ = true;
}

void TVantoListBox::mousePressEvent(QMouseEvent* event) {
  const UserInputScope scope(*this);
  if (event->button() == Qt::RightButton) {
    // Select the item under the mouse as a left click would, so that the
    // context menu acts on it.
    QMouseEvent press(QEvent::MouseButtonPress, event->position(), event->scenePosition(), event->globalPosition(),
                      Qt::LeftButton, Qt::LeftButton, event->modifiers());
    QListWidget::mousePressEvent(&press);
    // The matching release completes the simulated click, so the view does not stay in a pressed
    // state. The real right press still follows below, within the same scope, so at most one
    // OnClick comes out of it all.
    QMouseEvent release(QEvent::MouseButtonRelease, event->position(), event->scenePosition(),
                        event->globalPosition(), Qt::LeftButton, Qt::NoButton, event->modifiers());
    QListWidget::mouseReleaseEvent(&release);
  }
  QListWidget::mousePressEvent(event);
}

void TVantoListBox::mouseMoveEvent(QMouseEvent* event) {
  const UserInputScope scope(*this);
  QListWidget::mouseMoveEvent(event);
}

void TVantoListBox::mouseReleaseEvent(QMouseEvent* event) {
  const UserInputScope scope(*this);
  QListWidget::mouseReleaseEvent(event);
}

void TVantoListBox::keyPressEvent(QKeyEvent* event) {
  const UserInputScope scope(*this);
  QListWidget::keyPressEvent(event);
}
