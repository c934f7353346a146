#include "app/DataMod.h"

#include "common/controls/ImageList.h"
#include "common/controls/ValidationIcons.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

TDataMod* DataMod = nullptr;

namespace {

constexpr int kImageSize = 16;

// A rounded tile in the kind's colour; the caller draws the sign on it.
void tile(QColor pColour, QPainter& pPainter, QPixmap& pImage) {
  pImage.fill(Qt::transparent);
  pPainter.begin(&pImage);
  pPainter.setRenderHint(QPainter::Antialiasing);
  pPainter.setPen(Qt::NoPen);
  pPainter.setBrush(pColour);
  pPainter.drawRoundedRect(QRectF(0.5, 0.5, kImageSize - 1.0, kImageSize - 1.0), 3, 3);
}

QPixmap euStandardImage() {
  QPixmap image(kImageSize, kImageSize);
  QPainter p;
  tile(QColor(0, 51, 153), p, image);
  // The ring of stars, as dots.
  p.setBrush(QColor(255, 204, 0));
  const QPointF centre(kImageSize / 2.0, kImageSize / 2.0);
  for (int i = 0; i < 12; ++i) {
    const double angle = i * std::numbers::pi / 6.0;
    p.drawEllipse(centre + QPointF(5.0 * std::cos(angle), 5.0 * std::sin(angle)), 1.0, 1.0);
  }
  p.end();
  return image;
}

QPixmap sepaImage() {
  QPixmap image(kImageSize, kImageSize);
  QPainter p;
  tile(QColor(30, 110, 190), p, image);
  QFont font(QStringLiteral("DejaVu Sans"));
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
  p.setBrush(Qt::NoBrush);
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
  list->Add(euStandardImage());
  list->Add(sepaImage());
  list->Add(domesticImage(QColor(46, 140, 60), true));
  list->Add(domesticImage(QColor(200, 70, 40), false));
  return list;
}

}  // namespace

TDataMod::TDataMod(QObject* pOwner)
    : QObject(pOwner),
      validationImages_(controls::CreateValidationImageList(this)),
      transactionTypes_(createTransactionTypeImages(this)) {
  if (!DataMod) DataMod = this;
}

TDataMod::~TDataMod() {
  if (DataMod == this) DataMod = nullptr;
}
