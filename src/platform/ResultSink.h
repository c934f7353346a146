#pragma once
// Where the results of a command-line run go. A calling script reads them on
// standard output (every result, in order); the clipboard gets the last
// result that is meant for it. On Linux a clipboard text belongs to the
// process that set it: Qt hands it to a running clipboard manager when the
// program ends, else it is gone with the process, so standard output is the
// dependable way.

#include <QString>

namespace platform {

class ResultSink {
 public:
  virtual ~ResultSink() = default;
  // One result. With `toClipboard` it also replaces the clipboard's text.
  virtual void put(const QString& text, bool toClipboard) = 0;

  // The sink in use: the standard one unless one was installed.
  static ResultSink& current();
  // Installs `sink` (not owned) and returns the one installed before it;
  // nullptr returns to the standard sink.
  static ResultSink* install(ResultSink* sink);
};

// Standard output (UTF-8, LF line ends, a final LF after each result) and
// QClipboard (CR LF line ends).
class StandardResultSink final : public ResultSink {
 public:
  void put(const QString& text, bool toClipboard) override;
};

// A result as standard output gets it: CR LF and lone CR become LF, and a
// final LF follows.
QString resultLineText(const QString& text);
// A result as the clipboard gets it: every line end CR LF.
QString resultClipboardText(const QString& text);

}  // namespace platform
