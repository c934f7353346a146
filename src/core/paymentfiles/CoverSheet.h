#pragma once
// The page of a cover sheet ("Diskettenbegleitzettel") of a payment file:
// Times New Roman 4.8 mm high, lines 0.2 mm wide, labels at x = 30 mm with
// their values at x = 90 mm. Coordinates in tenths of a millimetre, y negative
// downwards.

#include "platform/PrintService.h"

class TCoverSheet {
 public:
  TCoverSheet() {
    page_.fontFamily = QStringLiteral("Times New Roman");
    page_.penWidth = 2;
  }
  void Text(int x, int y, const QString& text, int fontHeight = 48) { page_.texts.push_back({x, y, text, fontHeight}); }
  void Row(int y, const QString& label, const QString& value) {
    Text(300, y, label);
    Text(900, y, value);
  }
  void Line(int x1, int x2, int y) { page_.lines.push_back({x1, y, x2, y}); }
  const platform::PrintLayout& Page() const { return page_; }

 private:
  platform::PrintLayout page_;
};
