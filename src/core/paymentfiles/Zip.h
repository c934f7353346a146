#pragma once
// Packs files into a zip archive for the mail variants of the export: every
// file under its own name without folders, deflated at level 9, protected by a
// password with traditional PKWARE or AES encryption.

#include "core/options/GOptions.h"

#include <QString>
#include <QStringList>

class TZip {
 public:
  using TEncryptStrength = TZipOptions::TEncryptStrength;

  // Packs the listed files into pZipFileName: the archive is built whole and
  // then put in place of an older one of that name, so a failure leaves the
  // older archive as it was. The password goes in as Windows-1252; an empty
  // one packs without encryption, and one with a character outside
  // Windows-1252 refuses packing. True when the archive afterwards holds as
  // many entries as the list has files; otherwise pError (when given) says why.
  static bool Files(const QStringList& pFilesList, const QString& pZipFileName, const QString& pPassword,
                    TEncryptStrength pEncrypionMethod, QString* pError = nullptr);
};
