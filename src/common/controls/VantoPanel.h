#pragma once
// A panel with a caption that can shade its surface with a two- or
// three-colour gradient. The caption and the child widgets lie on top of the
// gradient.

#include <QColor>
#include <QFrame>

class TVantoPanel : public QFrame {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(Qt::Alignment Alignment READ Alignment WRITE SetAlignment)
  Q_PROPERTY(QColor GradientColor1 READ GradientColor1 WRITE SetGradientColor1)
  Q_PROPERTY(QColor GradientColor2 READ GradientColor2 WRITE SetGradientColor2)
  Q_PROPERTY(QColor GradientColor3 READ GradientColor3 WRITE SetGradientColor3)
  Q_PROPERTY(TGradientDirection Direction READ Direction WRITE SetDirection)
  Q_PROPERTY(bool GradientActive READ GradientActive WRITE SetGradientActive)

 public:
  enum TGradientDirection { gdHorizontal, gdVertical };
  Q_ENUM(TGradientDirection)

  explicit TVantoPanel(QWidget* parent = nullptr);

  QString Caption() const { return caption_; }
  void SetCaption(const QString& value);
  Qt::Alignment Alignment() const { return alignment_; }
  void SetAlignment(Qt::Alignment value);
  QColor GradientColor1() const { return color1_; }
  void SetGradientColor1(const QColor& value);
  QColor GradientColor2() const { return color2_; }
  void SetGradientColor2(const QColor& value);
  // An invalid or fully transparent colour ("none") makes the gradient
  // two-coloured, from GradientColor1 to GradientColor2.
  QColor GradientColor3() const { return color3_; }
  void SetGradientColor3(const QColor& value);
  TGradientDirection Direction() const { return direction_; }
  void SetDirection(TGradientDirection value);
  bool GradientActive() const { return gradientActive_; }
  void SetGradientActive(bool value);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void paintGradient(QPainter& painter, const QRect& area) const;

  QString caption_;
  Qt::Alignment alignment_ = Qt::AlignCenter;
  QColor color1_;
  QColor color2_;
  QColor color3_;
  TGradientDirection direction_ = gdVertical;
  bool gradientActive_ = false;
};
