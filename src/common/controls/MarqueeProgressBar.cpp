#include "common/controls/MarqueeProgressBar.h"

TMarqueeProgressBar::TMarqueeProgressBar(QWidget* parent) : QProgressBar(parent) {
  setTextVisible(false);
  setRange(0, 1);
  setValue(0);
}

void TMarqueeProgressBar::SetActive(bool value) {
  if (value == active_) return;
  active_ = value;
  // An empty range is what makes a progress bar busy; an inactive bar rests empty.
  if (active_) {
    setRange(0, 0);
  } else {
    setRange(0, 1);
    setValue(0);
  }
}
