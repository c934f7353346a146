/*
 * Offers a modal choice dialog, paged text printing, three-colour gradients and child repaints as
 * free functions that share no state. The dialog is measured in units of the average character
 * size; each control's position follows from the one above it, and the form's height comes last.
 * Printing hands the print service a callback that composes the pages. Both gradient functions
 * split their rectangle at a rounded midpoint and let one two-colour helper paint the halves.
 */
#include "common/controls/VantoUtilsUI.h"

#include "common/controls/ImageList.h"
#include "common/controls/ModalRunner.h"
#include "platform/PrintService.h"
#include "platform/ProgramInfo.h"

#include <QDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

namespace {

// Windows' MulDiv: a * b / c rounded to the nearest integer.
int MulDiv(int a, int b, int c) {
  // The product is taken in 64 bits so that it cannot overflow before the division. Half of c is
  // added away from zero: with c = 4, a product of 10 gives 12 / 4 = 3 and -10 gives -3. The
  // rounding relies on a positive c.
  const long long product = static_cast<long long>(a) * b;
  return int((product >= 0 ? product + c / 2 : product - c / 2) / c);
}

// Escape ends the dialog only where a Cancel button offers that.
class TInputComboBoxForm : public QDialog {
 public:
  explicit TInputComboBoxForm(bool pWithCancel) : fWithCancel(pWithCancel) {}

 protected:
  void keyPressEvent(QKeyEvent* pEvent) override {
    // QDialog::keyPressEvent would turn Escape into reject(), so the key is swallowed before it
    // gets there. The window's close button takes another route and still rejects the dialog.
    if (pEvent->key() == Qt::Key_Escape && !fWithCancel) {
      pEvent->accept();
      return;
    }
    QDialog::keyPressEvent(pEvent);
  }

 private:
  bool fWithCancel;
};

// The middle of a span, halves rounded to the even neighbour.
int MiddleOf(int pFrom, int pTo) {
  // Division drops the half of an odd span; it is added back only if the truncated value is odd. A
  // span of 5 gives 2, a span of 7 gives 3 and then 4. Evenness applies to the distance, not to
  // the returned coordinate.
  const int span = pTo - pFrom;
  int half = span / 2;
  if (span % 2 != 0 && half % 2 != 0) half += span > 0 ? 1 : -1;
  return pFrom + half;
}

// The gradient points are in the painter's coordinates, not relative to pRect, so callers pass the
// edges of the rectangle itself. An empty half is normal: a span of 1 has its middle at the start,
// and only the second half is painted.
void FillTwoColours(QPainter& pCanvas, const QRect& pRect, const QPointF& pStart, const QPointF& pStop,
                    const QColor& pFrom, const QColor& pTo) {
  if (pRect.isEmpty()) return;
  QLinearGradient gradient(pStart, pStop);
  gradient.setColorAt(0, pFrom);
  gradient.setColorAt(1, pTo);
  pCanvas.fillRect(pRect, gradient);
}

}  // namespace

TVantoComboBoxEx::TVantoComboBoxEx(QWidget* parent) : QComboBox(parent) {}

void TVantoComboBoxEx::SetImages(const TImageList& pImages) {
  // The icon size only grows here; smaller images leave it as it is. Only items already present
  // get an icon, so the items must be added first.
  setIconSize(iconSize().expandedTo(QSize(pImages.Width(), pImages.Height())));
  for (int i = 0; i < count(); ++i) setItemIcon(i, QIcon(pImages.Image(i)));
}

QSize GetAverageCharSize(const QFontMetrics& pMetrics) {
  static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  // The divisor is the number of characters in letters and must change with it. An advance of 370
  // gives 370 / 52 = 7.
  return QSize(pMetrics.horizontalAdvance(letters) / 52, pMetrics.height());
}

int InputComboBox(const QString& Caption, const QString& Prompt, const QStringList& Items, QString& Text,
                  const TImageList* Images, bool DropDownList, bool WithCancel) {
  TInputComboBoxForm form(WithCancel);
  form.setObjectName(QStringLiteral("InputComboBoxForm"));
  form.setWindowTitle(Caption);
  QFont font = form.font();
  font.setFamily(QStringLiteral("Arial"));
  form.setFont(font);
  const QSize charSize = GetAverageCharSize(QFontMetrics(font));
  // A unit is a quarter of the average character width or an eighth of its height. With characters
  // of 7 by 16 pixels, horizontal(180) is 1260 / 4 = 315 and vertical(14) is 224 / 8 = 28.
  const auto horizontal = [&](int units) { return MulDiv(units, charSize.width(), 4); };
  const auto vertical = [&](int units) { return MulDiv(units, charSize.height(), 8); };
  const int clientWidth = horizontal(180);

  auto* prompt = new QLabel(Prompt, &form);
  prompt->setObjectName(QStringLiteral("Prompt"));
  prompt->setWordWrap(true);
  // The width is settled first because the height of a wrapped label depends on it. A long prompt
  // then pushes the combo box and the buttons down.
  const int promptWidth = std::min(horizontal(164), prompt->sizeHint().width());
  prompt->setGeometry(horizontal(8), vertical(8), promptWidth, prompt->heightForWidth(promptWidth));

  auto* combo = new TVantoComboBoxEx(&form);
  combo->setObjectName(QStringLiteral("ComboBox"));
  const bool listedOnly = DropDownList || Images != nullptr;
  combo->setEditable(!listedOnly);
  // Typed text must not become an item, or the search at the end could return an index outside
  // Items.
  combo->setInsertPolicy(QComboBox::NoInsert);
  combo->setMaxVisibleItems(10);
  combo->addItems(Items);
  if (Images != nullptr) combo->SetImages(*Images);
  combo->setCurrentIndex(Items.isEmpty() ? -1 : 0);
  // This has to follow setCurrentIndex, which would replace the typed text with the first item. A
  // list-only box ignores the incoming Text and starts at the first item.
  if (!listedOnly && !Text.isEmpty()) combo->setEditText(Text);
  // QRect::bottom() is the last row inside the rectangle, hence the + 1 before the gap of 5. A
  // prompt at y 16 with height 20 ends at 35, so the box starts at 41.
  combo->setGeometry(prompt->x(), prompt->geometry().bottom() + 1 + 5, horizontal(164), combo->sizeHint().height());

  const QSize buttonSize(horizontal(50), vertical(14));
  const int buttonTop = combo->geometry().bottom() + 1 + 15;
  auto* ok = new QPushButton(QStringLiteral("OK"), &form);
  ok->setObjectName(QStringLiteral("OKButton"));
  ok->setDefault(true);
  QObject::connect(ok, &QPushButton::clicked, &form, &QDialog::accept);
  if (WithCancel) {
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), &form);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    QObject::connect(cancel, &QPushButton::clicked, &form, &QDialog::reject);
    ok->setGeometry(QRect(QPoint(clientWidth / 2 - 10 - buttonSize.width(), buttonTop), buttonSize));
    cancel->setGeometry(QRect(QPoint(clientWidth / 2 + 10, buttonTop), buttonSize));
  } else {
    ok->setGeometry(QRect(QPoint((clientWidth - buttonSize.width()) / 2, buttonTop), buttonSize));
  }
  form.setFixedSize(clientWidth, buttonTop + buttonSize.height() + 13);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    form.move(area.center() - form.rect().center());
  }
  ok->setFocus();

  if (controls::RunModal(form) != QDialog::Accepted) return -2;
  // The form is a local object that owns combo, so the box can still be read after the modal loop
  // has ended. Text is assigned before the search, so the caller also gets a typed text that
  // matches no item.
  Text = combo->currentText();
  if (listedOnly) return combo->currentIndex();
  return combo->findText(Text, Qt::MatchFixedString);
}

bool PrintStrings(const QStringList& List, int FontHeight, bool Monospaced, const QString& SuggestedPdfFile) {
  const auto compose = [&](int printableHeight) {
    // Whole millimetres are kept, so a height of 2773 tenths counts as 2770 below.
    const int pageHeightMm = printableHeight / 10;
    const QString family = Monospaced ? QStringLiteral("Courier New") : QStringLiteral("Arial");
    std::vector<platform::PrintLayout> pages;
    platform::PrintLayout page;
    page.fontFamily = family;
    int y = 100;
    bool pageFull = false;
    const auto endPage = [&] {
      // Vertical positions are negative going down the page: at 2770 the footer lies at 200 - 2770
      // = -2570. The page is not yet in pages, hence the + 1 in its number.
      page.texts.push_back({1000, 200 - pageHeightMm * 10, QStringLiteral("Page %1").arg(pages.size() + 1),
                            FontHeight, true});
      pages.push_back(page);
      page.texts.clear();
    };
    for (const QString& line : List) {
      // A full page is ended only when a line follows, so no page is blank.
      if (pageFull) {
        endPage();
        y = 100;
        pageFull = false;
      }
      page.texts.push_back({200, -y, line, FontHeight, true});
      y += FontHeight + FontHeight / 8;
      pageFull = y > pageHeightMm * 10 - 280;
    }
    // The last page is still open here. An empty List therefore gives one page with only its
    // footer.
    endPage();
    return pages;
  };
  QString error;
  if (platform::PrintService::printPages(compose, platform::applicationTitle(), error, {SuggestedPdfFile, true}))
    return true;
  if (error.isEmpty()) return false;  // the user cancelled
  throw EPrinter(error);
}

void GradientFill3Horizontal(QPainter& Canvas, const QRect& Rect, const QColor& StartColor, const QColor& MiddleColor,
                             const QColor& EndColor) {
  const int left = Rect.x();
  // This is one past the last pixel, unlike QRect::right(), so the halves meet without gap or
  // overlap. With x 10 and width 7 the middle is 14, and the halves are 4 and 3 wide.
  const int right = Rect.x() + Rect.width();
  const int middle = MiddleOf(left, right);
  FillTwoColours(Canvas, QRect(left, Rect.y(), middle - left, Rect.height()), QPointF(left, 0), QPointF(middle, 0),
                 StartColor, MiddleColor);
  FillTwoColours(Canvas, QRect(middle, Rect.y(), right - middle, Rect.height()), QPointF(middle, 0),
                 QPointF(right, 0), MiddleColor, EndColor);
}

void GradientFill3Vertical(QPainter& Canvas, const QRect& Rect, const QColor& StartColor, const QColor& MiddleColor,
                           const QColor& EndColor) {
  const int top = Rect.y();
  const int bottom = Rect.y() + Rect.height();
  const int middle = MiddleOf(top, bottom);
  // Both points share x = 0, so the colour changes only downwards.
  FillTwoColours(Canvas, QRect(Rect.x(), top, Rect.width(), middle - top), QPointF(0, top), QPointF(0, middle),
                 StartColor, MiddleColor);
  FillTwoColours(Canvas, QRect(Rect.x(), middle, Rect.width(), bottom - middle), QPointF(0, middle),
                 QPointF(0, bottom), MiddleColor, EndColor);
}

void InvalidateControlTree(QWidget* Control) {
  if (Control == nullptr) return;
  // The search is recursive, so nested widgets are included, but Control itself is not updated.
  for (QWidget* child : Control->findChildren<QWidget*>()) child->update();
}

bool SetShortcutRunAsAdmin(const QString& LinkPath) {
  Q_UNUSED(LinkPath);
  return false;
}
