/*
 * Hands each result to the installed sink, or else to a built-in one that writes standard output
 * first and then, on request, the clipboard. Both texts are first reduced to LF, so mixed line
 * ends come out uniform.
 */
#include "platform/ResultSink.h"

#include <QClipboard>
#include <QGuiApplication>

#include <atomic>
#include <cstdio>

namespace platform {
namespace {

std::atomic<ResultSink*> gInstalledSink{nullptr};

QString withLineFeeds(const QString& text) {
  QString result = text;
  // CR LF goes first: replacing lone CRs before it would turn one CR LF into two line feeds.
  result.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return result;
}

}  // namespace

ResultSink& ResultSink::current() {
  static StandardResultSink standardSink;
  ResultSink* sink = gInstalledSink.load(std::memory_order_acquire);
  return sink ? *sink : standardSink;
}

ResultSink* ResultSink::install(ResultSink* sink) { return gInstalledSink.exchange(sink, std::memory_order_acq_rel); }

QString resultLineText(const QString& text) { return withLineFeeds(text) + QLatin1Char('\n'); }

QString resultClipboardText(const QString& text) {
  return withLineFeeds(text).replace(QLatin1Char('\n'), QLatin1String("\r\n"));
}

void StandardResultSink::put(const QString& text, bool toClipboard) {
  const QByteArray bytes = resultLineText(text).toUtf8();
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
  std::fflush(stdout);
  // Without a QGuiApplication there is no clipboard to use, so the text reaches standard output
  // alone.
  if (toClipboard && qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    QGuiApplication::clipboard()->setText(resultClipboardText(text));
}

}  // namespace platform
