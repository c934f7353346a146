#pragma once
// A payment file written for sending: it lives in a fresh private folder
// (0700) in the temporary folder, and the file and its folder are deleted
// when the guard goes out of scope, on every path, exceptions included. A
// failed delete goes to the debug log.

#include <QString>

class TTemporaryPaymentFile {
 public:
  // `fileName` is the file's name without a folder.
  explicit TTemporaryPaymentFile(const QString& fileName);
  ~TTemporaryPaymentFile();
  TTemporaryPaymentFile(const TTemporaryPaymentFile&) = delete;
  TTemporaryPaymentFile& operator=(const TTemporaryPaymentFile&) = delete;

  // False when the folder could not be made; FilePath() is then empty.
  bool IsValid() const { return !filePath_.isEmpty(); }
  // Where the payment file is to be written.
  const QString& FilePath() const { return filePath_; }

 private:
  QString folder_;
  QString filePath_;
};
