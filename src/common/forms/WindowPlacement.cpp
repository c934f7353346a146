/*
 * Converts a window's normal rectangle and maximised state to and from a fixed block of eleven
 * 32-bit numbers, and picks a visible place for a restored window. Both directions go through put
 * and get, which fix the byte order whatever the machine uses.
 */
#include "common/forms/WindowPlacement.h"

#include <QtEndian>

#include <algorithm>
#include <array>

namespace {

enum Field : int { kLength = 0, kFlags = 1, kShowCmd = 2, kMinX, kMinY, kMaxX, kMaxY, kLeft, kTop, kRight, kBottom };

// The value's bytes in a buffer of their own: a QByteArray may share one
// empty buffer, which makes the compiler doubt every offset into it.
using Bytes = std::array<char, TWindowPlacement::kSize>;

// The field's number times four is its byte offset: kLeft is 7 and starts at byte 28.
void put(Bytes& bytes, Field field, qint32 value) { qToLittleEndian(value, bytes.data() + 4 * field); }
qint32 get(const Bytes& bytes, Field field) { return qFromLittleEndian<qint32>(bytes.data() + 4 * field); }

}  // namespace

QByteArray TWindowPlacement::encode() const {
  Bytes bytes{};
  put(bytes, kLength, kSize);
  put(bytes, kShowCmd, static_cast<qint32>(maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL));
  for (Field f : {kMinX, kMinY, kMaxX, kMaxY}) put(bytes, f, -1);
  put(bytes, kLeft, normalGeometry.left());
  put(bytes, kTop, normalGeometry.top());
  // The stored right edge is exclusive: left 100 and width 640 give 740, where QRect::right()
  // would be 739.
  put(bytes, kRight, normalGeometry.left() + normalGeometry.width());
  put(bytes, kBottom, normalGeometry.top() + normalGeometry.height());
  return QByteArray(bytes.data(), kSize);
}

std::optional<TWindowPlacement> TWindowPlacement::decode(const QByteArray& value) {
  if (value.size() != kSize) return std::nullopt;
  Bytes bytes{};
  std::copy_n(value.cbegin(), kSize, bytes.begin());
  if (get(bytes, kLength) != kSize) return std::nullopt;
  const qint32 left = get(bytes, kLeft);
  const qint32 top = get(bytes, kTop);
  // Subtracted in 64 bits, since edges such as -1 and 2147483647 lie further apart than an int can
  // hold.
  const qint64 width = qint64(get(bytes, kRight)) - left;
  const qint64 height = qint64(get(bytes, kBottom)) - top;
  if (width <= 0 || height <= 0 || width > 100000 || height > 100000) return std::nullopt;
  TWindowPlacement placement;
  placement.normalGeometry = QRect(left, top, static_cast<int>(width), static_cast<int>(height));
  placement.maximized = get(bytes, kShowCmd) == static_cast<qint32>(SW_SHOWMAXIMIZED);
  return placement;
}

QRect FitOnScreens(const QRect& geometry, const QList<QRect>& screens, const QRect& primaryWorkArea) {
  for (const QRect& screen : screens) {
    // Any overlap is enough, even a single pixel; with no screens listed the window is centred.
    if (screen.intersects(geometry)) return geometry;
  }
  QRect fitted(QPoint(0, 0), geometry.size().boundedTo(primaryWorkArea.size()));
  fitted.moveCenter(primaryWorkArea.center());
  return fitted;
}

bool IsSmallWorkArea(const QRect& workArea) { return workArea.x() + workArea.width() <= 800; }
