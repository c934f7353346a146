/*
 * Paints the five validation icons at run time instead of loading image files.
 * CreateValidationImageList calls drawIcon once per state and adds the pixmaps to a list that
 * belongs to pOwner. Coordinates are mostly fractions of the icon size, so one drawing serves any
 * size.
 */
#include "common/controls/ValidationIcons.h"

#include <QPainter>
#include <QPainterPath>

namespace controls {
namespace {

QPixmap drawIcon(int pSize, ValidationState pState) {
  QPixmap image(pSize, pSize);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = pSize;
  // The half-pixel inset keeps the antialiased edge inside the pixmap: at size 16 the disc runs
  // from 0.5 to 15.5.
  const QRectF disc(0.5, 0.5, s - 1.0, s - 1.0);
  // The stroke grows with the icon: 2 pixels wide at size 16, 4 at size 32.
  const QPen mark(Qt::white, s / 8.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);

  switch (pState) {
    case vsNone:
      p.setPen(QPen(QColor(160, 160, 160), 1.0));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(disc.adjusted(1, 1, -1, -1));
      break;
    case vsValid: {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(46, 157, 58));
      p.drawEllipse(disc);
      p.setPen(mark);
      QPainterPath tick;
      tick.moveTo(s * 0.27, s * 0.52);
      tick.lineTo(s * 0.44, s * 0.69);
      tick.lineTo(s * 0.74, s * 0.33);
      p.setBrush(Qt::NoBrush);
      p.drawPath(tick);
      break;
    }
    case vsIncomplete:
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(232, 163, 23));
      p.drawEllipse(disc);
      p.setBrush(Qt::white);
      for (const qreal x : {0.28, 0.5, 0.72}) p.drawEllipse(QPointF(s * x, s * 0.5), s * 0.08, s * 0.08);
      break;
    case vsNeutral:
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(58, 120, 201));
      p.drawEllipse(disc);
      p.setPen(mark);
      p.drawLine(QPointF(s * 0.3, s * 0.5), QPointF(s * 0.7, s * 0.5));
      break;
    case vsError:
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(211, 58, 44));
      p.drawEllipse(disc);
      p.setPen(mark);
      p.drawLine(QPointF(s * 0.33, s * 0.33), QPointF(s * 0.67, s * 0.67));
      p.drawLine(QPointF(s * 0.67, s * 0.33), QPointF(s * 0.33, s * 0.67));
      break;
  }
  return image;
}

}  // namespace

TImageList* CreateValidationImageList(QObject* pOwner, int pSize) {
  auto* list = new TImageList(pSize, pSize, pOwner);
  // The order must follow the enum values, because a state is used directly as an index into the
  // list.
  for (const ValidationState state : {vsNone, vsValid, vsIncomplete, vsNeutral, vsError})
    list->Add(drawIcon(pSize, state));
  return list;
}

}  // namespace controls
