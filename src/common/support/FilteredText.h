#pragma once
// A text made of the characters a filter keeps. Where characters were
// dropped between two blanks, the second blank goes too: "A & B" without its
// "&" is "A B", never "A  B". Blanks that stood side by side stay.

#include <QString>
#include <QStringView>

#include <utility>

class TFilteredText {
 public:
  void Reserve(qsizetype pSize) { text_.reserve(pSize); }
  void Keep(QChar pCh) {
    if (pCh == u' ' && afterDrop_ && text_.endsWith(u' ')) return;
    text_ += pCh;
    afterDrop_ = false;
  }
  void Keep(QStringView pText) {
    for (const QChar ch : pText) Keep(ch);
  }
  void Drop() { afterDrop_ = true; }
  QString Take() { return std::move(text_); }

 private:
  QString text_;
  bool afterDrop_ = false;  // characters were dropped since the last one kept
};
