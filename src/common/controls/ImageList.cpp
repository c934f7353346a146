/*
 * Stores pixmaps in the order they were added; nothing removes or reorders them, so an index stays
 * valid.
 */
#include "common/controls/ImageList.h"

TImageList::TImageList(int pWidth, int pHeight, QObject* pOwner)
    : QObject(pOwner), width_(pWidth), height_(pHeight) {}

int TImageList::Add(const QPixmap& pImage) {
  // Scaling keeps the proportions: in a 16x16 list, a 32x16 image becomes 16x8.
  if (pImage.width() == width_ && pImage.height() == height_) images_.append(pImage);
  else images_.append(pImage.scaled(width_, height_, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  return Count() - 1;
}

QPixmap TImageList::Image(int pIndex) const {
  if (pIndex < 0 || pIndex >= Count()) return {};
  return images_[pIndex];
}
