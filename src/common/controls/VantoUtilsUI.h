#pragma once
// User-interface helpers: a modal choice from a combo box, plain printing of
// lines, three-colour gradients, and the repaint of a control tree.

#include <QColor>
#include <QComboBox>
#include <QSize>
#include <QString>
#include <QStringList>

#include "common/support/Exceptions.h"

class QFontMetrics;
class TImageList;
class QPainter;
class QRect;
class QWidget;

// A combo box whose items show images; items are at least as high as the images.
class TVantoComboBoxEx : public QComboBox {
  Q_OBJECT
 public:
  explicit TVantoComboBoxEx(QWidget* parent = nullptr);
  // Item i shows image i of the list from now on; the images are copied.
  void SetImages(const TImageList& pImages);
};

// Asks for one of Items in a small modal dialog. On OK the result is the
// chosen item's index and Text its text; a typed text (DropDownList off)
// gives the index of the item equal to it without regard to case, else -1.
// Cancel or the close box give -2 and leave Text alone; Escape counts as
// Cancel only where there is a Cancel button. With Images the list shows
// image i beside item i and takes listed items only.
int InputComboBox(const QString& Caption, const QString& Prompt, const QStringList& Items, QString& Text,
                  const TImageList* Images, bool DropDownList, bool WithCancel);

// Width: the average advance of the letters A-Z and a-z (integer division);
// height: their line height.
QSize GetAverageCharSize(const QFontMetrics& pMetrics);

// Prints the lines in bold on the selected printer, FontHeight tenths of a
// millimetre high, in a monospaced or a proportional font, with "Page n" at
// the foot of every page. Raises EPrinter when the job cannot be printed. On
// the PDF-file printer the user is asked for the file with SuggestedPdfFile
// as the default; false when the user cancelled that.
bool PrintStrings(const QStringList& List, int FontHeight, bool Monospaced, const QString& SuggestedPdfFile = QString());

// Fills Rect from StartColor over MiddleColor (at the middle, halves rounded
// to even) to EndColor, left to right or top to bottom.
void GradientFill3Horizontal(QPainter& Canvas, const QRect& Rect, const QColor& StartColor, const QColor& MiddleColor,
                             const QColor& EndColor);
void GradientFill3Vertical(QPainter& Canvas, const QRect& Rect, const QColor& StartColor, const QColor& MiddleColor,
                           const QColor& EndColor);

// Schedules a repaint of every control below Control.
void InvalidateControlTree(QWidget* Control);

// Desktop entries carry no run-as-administrator flag: always false.
bool SetShortcutRunAsAdmin(const QString& LinkPath);
