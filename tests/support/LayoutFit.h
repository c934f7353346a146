#pragma once
// The layout check of the window tests: every visible input field of a
// window is wide enough for the text it shows. A field with a length limit
// of up to kShortFieldLimit characters (account number, bank code, BIC,
// amount) needs room for that many characters whatever it holds now.

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QLayout>
#include <QLineEdit>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTabWidget>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>

namespace layoutfit {

inline constexpr int kShortFieldLimit = 14;

// The width the line edit gives its text: its contents without text
// margins and the edit's own margin of two pixels each side.
inline int lineEditTextRoom(const QLineEdit* pEdit) {
  QStyleOptionFrame option;
  option.initFrom(pEdit);
  option.rect = pEdit->rect();
  option.lineWidth = pEdit->hasFrame() ? pEdit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, pEdit) : 0;
  QRect room = pEdit->style()->subElementRect(QStyle::SE_LineEditContents, &option, pEdit);
  room = room.marginsRemoved(pEdit->textMargins()).marginsRemoved(pEdit->contentsMargins());
  return room.width() - 2 * 2;
}

inline int lineEditTextNeed(const QLineEdit* pEdit) {
  const QFontMetrics metrics(pEdit->font());
  int need = std::max(metrics.horizontalAdvance(pEdit->displayText()),
                      metrics.horizontalAdvance(pEdit->placeholderText()));
  // The maker's edits keep their limit in a property of their own.
  bool isNumber = false;
  int limit = pEdit->property("MaxLength").toInt(&isNumber);
  if (!isNumber || limit <= 0) limit = pEdit->maxLength();
  if (limit > 0 && limit <= kShortFieldLimit)
    need = std::max(need, metrics.horizontalAdvance(QString(limit, QLatin1Char('D'))));
  return need;
}

inline int comboTextRoom(const QComboBox* pCombo) {
  QStyleOptionComboBox option;
  option.initFrom(pCombo);
  option.rect = pCombo->rect();
  option.editable = pCombo->isEditable();
  option.frame = pCombo->hasFrame();
  return pCombo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, pCombo).width() -
         2 * 2;
}

// One line per field that cuts its text: where it is, what it needs and has.
inline QStringList cutFields(const QWidget* pWindow) {
  QStringList cut;
  const auto describe = [](const QWidget* field) {
    QString path = field->objectName();
    for (const QWidget* up = field->parentWidget(); path.isEmpty() && up; up = up->parentWidget())
      path = up->objectName();
    return path.isEmpty() ? QString::fromLatin1(field->metaObject()->className()) : path;
  };
  for (const QLineEdit* edit : pWindow->findChildren<QLineEdit*>()) {
    if (!edit->isVisibleTo(pWindow)) continue;
    const int need = lineEditTextNeed(edit), room = lineEditTextRoom(edit);
    if (need > room)
      cut << QStringLiteral("%1 \"%2\": needs %3 px, has %4").arg(describe(edit), edit->displayText()).arg(need).arg(room);
  }
  for (const QComboBox* combo : pWindow->findChildren<QComboBox*>()) {
    if (!combo->isVisibleTo(pWindow) || combo->isEditable()) continue;
    const int need = QFontMetrics(combo->font()).horizontalAdvance(combo->currentText()), room = comboTextRoom(combo);
    if (need > room)
      cut << QStringLiteral("%1 \"%2\": needs %3 px, has %4").arg(describe(combo), combo->currentText()).arg(need).arg(room);
  }
  return cut;
}

// The size a window cannot go below: its own minimum or its layout's.
inline QSize minimumWindowSize(QWidget* pWindow) {
  pWindow->ensurePolished();
  if (pWindow->layout()) pWindow->layout()->activate();
  return pWindow->minimumSizeHint().expandedTo(pWindow->minimumSize());
}

// Shows the window at pSize (as far as its limits allow), keeps a picture of
// it under screenshots/ in the test folder and expects no field to cut its text.
inline void expectFieldsWholeAt(QWidget* pWindow, QSize pSize, const QString& pPicture) {
  if (!pWindow->isVisible()) {
    pWindow->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(pWindow)) << pPicture.toStdString();
  }
  pSize = pSize.expandedTo(pWindow->minimumSize()).boundedTo(pWindow->maximumSize());
  pWindow->resize(pSize);
  EXPECT_TRUE(QTest::qWaitFor([&] { return pWindow->size() == pSize; }, 30000))
      << pPicture.toStdString() << ": " << pWindow->width() << "x" << pWindow->height() << " instead of "
      << pSize.width() << "x" << pSize.height();
  if (pWindow->layout()) pWindow->layout()->activate();
  QApplication::processEvents();
  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
  QDir().mkpath(folder);
  EXPECT_TRUE(pWindow->grab().save(folder + QLatin1Char('/') + pPicture + QStringLiteral(".png")));
  const QStringList cut = cutFields(pWindow);
  EXPECT_TRUE(cut.isEmpty()) << pPicture.toStdString() << ":\n" << cut.join(QLatin1Char('\n')).toStdString();
}

// The layout check at the window's minimum size and at 1920x1080; the
// pictures are named "Layout-<name>-Minimum" and "Layout-<name>-Large".
inline void expectFieldsWholeAtBothSizes(QWidget* pWindow, const QString& pName) {
  if (!pWindow->isVisible()) {
    pWindow->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(pWindow)) << pName.toStdString();
  }
  expectFieldsWholeAt(pWindow, minimumWindowSize(pWindow), QStringLiteral("Layout-") + pName + QStringLiteral("-Minimum"));
  expectFieldsWholeAt(pWindow, QSize(1920, 1080), QStringLiteral("Layout-") + pName + QStringLiteral("-Large"));
}

// The layout check at the window's minimum size for every page of every tab
// widget in it, one tab widget after the other; the pictures are named
// "Layout-<name>-<tab page>-Minimum".
inline void expectFieldsWholeOnEveryTab(QWidget* pWindow, const QString& pName) {
  for (QTabWidget* tabs : pWindow->findChildren<QTabWidget*>()) {
    const int shown = tabs->currentIndex();
    for (int page = 0; page < tabs->count(); ++page) {
      tabs->setCurrentIndex(page);
      if (!tabs->isVisibleTo(pWindow)) break;
      expectFieldsWholeAt(pWindow, minimumWindowSize(pWindow),
                          QStringLiteral("Layout-") + pName + QLatin1Char('-') + tabs->widget(page)->objectName() +
                              QStringLiteral("-Minimum"));
    }
    tabs->setCurrentIndex(shown);
  }
}

}  // namespace layoutfit
