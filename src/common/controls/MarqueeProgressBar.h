#pragma once
// A progress bar that shows that something is going on without saying how
// much: while Active it runs the style's busy animation (a bar whose range is
// 0..0). The animation's pace is the style's own; AnimationSpeed is kept for
// the forms that set it.

#include <QProgressBar>

class TMarqueeProgressBar : public QProgressBar {
  Q_OBJECT
  Q_PROPERTY(bool Active READ Active WRITE SetActive)
  Q_PROPERTY(int AnimationSpeed READ AnimationSpeed WRITE SetAnimationSpeed)

 public:
  explicit TMarqueeProgressBar(QWidget* parent = nullptr);

  bool Active() const { return active_; }
  void SetActive(bool value);
  // Milliseconds per animation step.
  int AnimationSpeed() const { return animationSpeed_; }
  void SetAnimationSpeed(int value) { animationSpeed_ = value; }

 private:
  bool active_ = false;
  int animationSpeed_ = 60;
};
