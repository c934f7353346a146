#pragma once
// A panel that holds a window's content and turns the window's bottom-right
// corner into a size grip.

#include <QFrame>

class QSizeGrip;

class TResizerPanel : public QFrame {
  Q_OBJECT

 public:
  explicit TResizerPanel(QWidget* parent = nullptr);

  // The corner square that resizes the window: as wide as a vertical scroll
  // bar and as high as a horizontal one.
  QRect GripRect() const;
  QSizeGrip* Grip() const { return grip_; }

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void placeGrip();

  QSizeGrip* grip_ = nullptr;
};
