#pragma once
// The text rules of the purpose-lines memo as pure functions. Texts here use
// CR LF line breaks; the memo converts to and from the editor's "\n" at its
// boundary. Lines follow the classic memo: "A\r\nB" and "A\r\nB\r\n" are both
// two lines, "" is none.

#include "common/controls/CharFilter.h"

#include <QString>
#include <QStringList>

namespace memotext {

enum class CharCase { Normal, Upper, Lower };

inline const QString CrLf = QStringLiteral("\r\n");

// The lines of a CR LF text; a break at the very end starts no line.
QStringList Lines(const QString& pCrLfText);

// Any mix of CR LF, CR, LF and the Unicode line and paragraph separators
// becomes CR LF.
QString NormalizeBreaks(const QString& pText);

// pText with every character converted on its own (QChar::toUpper keeps "ß").
QString ApplyCharCase(const QString& pText, CharCase pCase);

// Text as it enters the memo by pasting or setting: refused characters are
// dropped, a character with a replacement line becomes the line's value (as
// written there, not converted), the others are converted to the case. Control
// characters other than CR and LF become a blank when a blank is valid, else
// they are dropped. No double blank is left where a character was dropped.
QString TransformString(const controls::CharFilter& pFilter, CharCase pCase, const QString& pText);

// The text kept inside the grid of pMaxLines lines of pMaxCharsPerLine
// characters (-1: no limit): an overlong line passes its rest to the front of
// the next line (only the lines present at the start are cut, so an overflow
// that became a new last line waits for the next change), an empty line between
// lines disappears and two become one, lines beyond the limit are dropped, and
// a full grid ends without a break. Without any limit the text is returned as is.
QString Reflow(const QString& pCrLfText, int pMaxLines, int pMaxCharsPerLine);

// The caret after a reflow, in CR LF units: past the break the reflow put in
// front of it (backwards over it after Backspace).
int CaretAfterReflow(const QString& pReflowed, int pCaret, bool pBackspace);

// Caret positions between the editor's "\n" text and the CR LF text.
int ToCrLfPosition(const QString& pLfText, int pPosition);
int ToLfPosition(const QString& pCrLfText, int pPosition);

}  // namespace memotext
