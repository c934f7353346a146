/*
 * Builds the start-up error frame from captured exceptions, checks the text it derives from them,
 * and saves a picture of it. The exception travels as a std::exception_ptr, which keeps it alive
 * after its catch block has ended, so the frame can be built at any later time.
 */
#include "support/LayoutFit.h"
#include "app/pages/ErrorFrame.h"
#include "ui_ErrorFrame.h"

#include "core/database/DbComponents.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Throws and catches the value because current_exception() only yields something inside a handler.
// The pointer keeps the type E, from which the frame gets the class name.
template <class E>
std::exception_ptr thrown(E e) {
  try {
    throw e;
  } catch (...) {
    return std::current_exception();
  }
}

TEST(ErrorFrameTest, ShowsTheClassAndMessageOfTheExceptionThatStoppedTheStart) {
  struct Case {
    std::exception_ptr error;
    QString text;
  };
  const Case cases[] = {
      {thrown(EDatabaseError(QStringLiteral("Die Datenbank fehlt"))),
       QStringLiteral("Exception Class : EDatabaseError\nException Message : Die Datenbank fehlt")},
      {thrown(std::runtime_error("disk full")),
       QStringLiteral("Exception Class : std::runtime_error\nException Message : disk full")},
      {thrown(42), QStringLiteral("Unknown last exception class name!")},
  };
  // An int is no std::exception and carries no message, so the third case expects the fallback
  // sentence alone.
  for (const Case& c : cases) {
    // An exception thrown later, while cleaning up, changes nothing.
    try {
      throw std::logic_error("clean-up");
    } catch (const std::exception&) {
    }
    TAppErrorFrame frame(c.error);
    EXPECT_EQ(frame.ui()->errormessage->text(), c.text);
    EXPECT_TRUE(frame.ui()->errormessage->wordWrap());
    EXPECT_TRUE(frame.ui()->errormessage->textInteractionFlags() & Qt::TextSelectableByMouse);
  }
}

TEST(ErrorFrameTest, Screenshot) {
  // The default locale is process-wide. It is put back at the end so that later tests don't run
  // under the German one.
  const QLocale previous;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  TAppErrorFrame frame(thrown(EDatabaseError(QStringLiteral(
      "The connection to the Database could not be established. Please ensure that the settings are correct.\r\n\r\n"
      "The following message was returned:\r\nThe file '/home/anna/.local/share/Vanto Software/Zahlora/eu.mdb' is "
      "not an SQLite database."))));
  EXPECT_EQ(frame.ui()->ErrorCaption->text(), QStringLiteral("Error during application start"));
  frame.resize(720, 420);
  frame.show();
  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
  // save() doesn't create missing folders and would return false without this step.
  QDir().mkpath(folder);
  EXPECT_TRUE(frame.grab().save(folder + QStringLiteral("/AppErrorFrame.png")));
  layoutfit::expectFieldsWholeAtBothSizes(&frame, QStringLiteral("ErrorFrame"));
  QLocale::setDefault(previous);
}

}  // namespace
