#pragma once
// A link label: a click opens the URL (or, without one, the caption) with the
// desktop's handler; a bare mail address opens the mail program. Its context
// menu copies the caption.

#include <QColor>
#include <QLabel>

class QMenu;
class QUrl;

class TUrlLabel : public QLabel {
  Q_OBJECT
  Q_PROPERTY(QString URL READ URL WRITE SetURL)
  Q_PROPERTY(QColor ActiveColor READ ActiveColor WRITE SetActiveColor)

 public:
  explicit TUrlLabel(QWidget* parent = nullptr);

  QString URL() const { return url_; }
  void SetURL(const QString& value) { url_ = value; }
  QColor ActiveColor() const { return activeColor_; }
  void SetActiveColor(const QColor& value) { activeColor_ = value; }

  // What a click opens: the trimmed URL, else the trimmed caption; empty when
  // there is nothing to open.
  QUrl Target() const;
  // Opens Target(), if any.
  void Click();
  // Puts the caption on the clipboard.
  void CopyCaption() const;

 signals:
  void OnClick();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void setTextColor(const QColor& color);

  QString url_;
  QColor activeColor_{128, 0, 128};
  QColor colorBeforePress_;
  QMenu* popupMenu_;
};
