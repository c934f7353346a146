#pragma once
// Shared set-up of the payment-file tests: a fixed "today" (Friday,
// 15 March 2024), German number and date formats, a registry and an output
// folder of the test's own, the output folder's file system labelled
// kVolumeLabel, and cover sheets printed to a PDF file.

#include "core/paymentfiles/VantoDTA.h"
#include "platform/Clock.h"
#include "platform/PrintService.h"
#include "platform/Prompter.h"
#include "platform/Registry.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace paymentfiles_test {

inline const QDate kToday(2024, 3, 15);
inline const QString kVolumeLabel = QStringLiteral("ZAHL0042");

class PaymentFileTest : public ::testing::Test {
 protected:
  PaymentFileTest() : clock_(QDateTime(kToday, QTime(10, 30))) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    platform::Registry::setRootDirectories(dir_.filePath(QStringLiteral("hkcu")), dir_.filePath(QStringLiteral("hklm")));
    platform::PrintService::setPdfOutput(pdfPath());
    labelledFolder() = QDir::cleanPath(dir_.path());
    TVantoBaseDTA::SetVolumeLabelSource(&volumeLabel);
  }
  ~PaymentFileTest() override {
    TVantoBaseDTA::SetVolumeLabelSource(nullptr);
    platform::PrintService::setPdfOutput(QString());
    platform::PrintService::selectPrinter(QString());
    platform::Registry::setRootDirectories(QString(), QString());
    QLocale::setDefault(QLocale::c());
  }

  QString folder() const { return dir_.path(); }
  QString filePath(const QString& name) const { return dir_.filePath(name); }
  QString pdfPath() const { return dir_.filePath(QStringLiteral("cover.pdf")); }

  static QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // The printed cover sheets as text.
  QString printedText() const {
    if (!QFile::exists(pdfPath())) return {};
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdfPath(), QStringLiteral("-")});
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput());
  }
  // Bytes `from` to `to` (1-based, inclusive) of `record`.
  static QByteArray field(const QByteArray& record, int from, int to) { return record.mid(from - 1, to - from + 1); }

  // Every message box must be expected here first.
  platform::ScriptedPrompter& prompter() { return prompter_; }

  static QString& labelledFolder() {
    static QString folder;
    return folder;
  }
  // Only the output folder's file system has a label.
  static QString volumeLabel(const QString& folder) {
    return folder == labelledFolder() ? kVolumeLabel : QStringLiteral("UNERWARTET");
  }

  platform::ScopedFixedClock clock_;
  QTemporaryDir dir_;
  platform::ScriptedPrompter prompter_{[](const QString& m) { ADD_FAILURE() << m.toStdString(); }};
};

}  // namespace paymentfiles_test
