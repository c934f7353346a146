#pragma once
// A list of equally sized images addressed by index, shared by the controls
// that show one of them (the validation icons, for example).

#include <QList>
#include <QObject>
#include <QPixmap>

class TImageList : public QObject {
  Q_OBJECT
  Q_PROPERTY(int Width READ Width CONSTANT)
  Q_PROPERTY(int Height READ Height CONSTANT)

 public:
  TImageList(int pWidth, int pHeight, QObject* pOwner = nullptr);

  int Width() const { return width_; }
  int Height() const { return height_; }
  int Count() const { return int(images_.size()); }

  // Adds the image scaled to the list's size; returns its index.
  int Add(const QPixmap& pImage);
  // A null pixmap for an index outside the list.
  QPixmap Image(int pIndex) const;

 private:
  int width_;
  int height_;
  QList<QPixmap> images_;
};
