#pragma once
// A window's placement as the registry keeps it: the 44-byte WINDOWPLACEMENT
// structure, little-endian (length, flags, show command, minimised and
// maximised positions, then the normal rectangle as left, top, right, bottom).

#include <QByteArray>
#include <QList>
#include <QRect>

#include <optional>

struct TWindowPlacement {
  static constexpr int kSize = 44;
  static constexpr quint32 SW_SHOWNORMAL = 1;
  static constexpr quint32 SW_SHOWMAXIMIZED = 3;

  QRect normalGeometry;
  bool maximized = false;

  QByteArray encode() const;
  // Only a value of exactly 44 bytes whose length field says 44 and whose
  // rectangle is not empty is a placement; anything else gives std::nullopt.
  static std::optional<TWindowPlacement> decode(const QByteArray& bytes);
};

// Where a window with this geometry may open: unchanged when it meets one of
// the screens; else centred on the primary screen's work area, and no larger
// than it.
QRect FitOnScreens(const QRect& geometry, const QList<QRect>& screens, const QRect& primaryWorkArea);

// A work area counts as small when its right edge lies at x = 800 or less.
bool IsSmallWorkArea(const QRect& workArea);
