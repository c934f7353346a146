#pragma once
// A panel of the status bar. A text wider than the panel is cut with "…",
// and the panel's tool tip shows it whole.

#include <QLabel>

class TStatusPanel final : public QLabel {
 public:
  explicit TStatusPanel(QWidget* parent = nullptr) : QLabel(parent) {}

  // The text as the panel shows it.
  QString ShownText() const;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
};
