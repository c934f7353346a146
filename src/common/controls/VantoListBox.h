#pragma once
// A list box whose owner-drawn items show only the name of a "name=value" line,
// so a list can carry an ID as the value of each item. A right press selects the
// item under the mouse before the context menu opens.

#include <QListWidget>
#include <QStyle>

class QPainter;

class TVantoListBox : public QListWidget {
  Q_OBJECT
  Q_PROPERTY(TListBoxStyle Style READ Style WRITE SetStyle)
  Q_PROPERTY(int ItemHeight READ ItemHeight WRITE SetItemHeight)

 public:
  enum TListBoxStyle { lbStandard, lbOwnerDrawFixed };
  Q_ENUM(TListBoxStyle)

  explicit TVantoListBox(QWidget* parent = nullptr);

  TListBoxStyle Style() const { return style_; }
  void SetStyle(TListBoxStyle value);
  int ItemHeight() const { return itemHeight_; }
  void SetItemHeight(int value);

  // The text an owner-drawn item shows: the name of a line "name=value" with a
  // non-empty name, else the whole line.
  static QString DisplayText(const QString& item);

 signals:
  // Selection changed by mouse or keyboard (not by the program), reported
  // once the mouse or key event has been handled.
  void OnClick();
  // When connected, it alone draws an owner-drawn item.
  void OnDrawItem(TVantoListBox* control, int index, const QRect& rect, QStyle::State state, QPainter* canvas);
  // Sets brush, pen and font of the canvas before the item is drawn.
  void OnExtendedOwnerDrawItem(TVantoListBox* control, int index, const QRect& rect, QStyle::State state,
                               QPainter* canvas);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  friend class TVantoListBoxDelegate;
  class UserInputScope;
  bool HasDrawItemHandler() const;
  void selectionChangedByUser();

  TListBoxStyle style_ = lbStandard;
  int itemHeight_ = 16;
  int userInput_ = 0;
  bool clickPending_ = false;
};
