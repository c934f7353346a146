#pragma once
// Version numbers (up to four numeric parts and a text suffix) and the version
// information of files.

#include <QString>

// The piece of version information TVersion::GetFileInfo returns.
enum TFileInfoKey : int {
  fiAll = 0,
  fiVersionAll = 1,
  fiFileVersion = 2,
  fiProductVersion = 3,
  fiInternalName = 4,
  fiProductName = 5,
};

// Version information of a file; empty texts and False flags when it has none.
struct TFileVersionInfo {
  QString FileType;
  QString CompanyName;
  QString FileDescription;
  QString FileVersion;
  QString InternalName;
  QString LegalCopyRight;
  QString LegalTradeMarks;
  QString OriginalFileName;
  QString ProductName;
  QString ProductVersion;
  QString Comments;
  QString SpecialBuildStr;
  QString PrivateBuildStr;
  QString FileFunction;
  bool DebugBuild = false;
  bool PreRelease = false;
  bool SpecialBuild = false;
  bool PrivateBuild = false;
  bool Patched = false;
  bool InfoInferred = false;
};

class TVersion {
 public:
  int Major = 0;
  int Minor = 0;
  int Revision = 0;
  int Bugfix = 0;
  QString Suffix;

  TVersion() = default;
  explicit TVersion(const QString& pVersionStr) { Parse(pVersionStr); }
  TVersion(int pMajor, int pMinor, int pRevision, int pBugfix)
      : Major(pMajor), Minor(pMinor), Revision(pRevision), Bugfix(pBugfix) {}

  void Parse(const QString& Text);
  // Positive when this version is greater, negative when smaller, 0 when equal;
  // a null version compares as smaller than any.
  int CompareTo(const TVersion* pVersion) const;
  int CompareTo(const TVersion& pVersion) const { return CompareTo(&pVersion); }
  bool GreaterEqual(const TVersion& pVersion) const { return CompareTo(pVersion) >= 0; }
  bool Lesser(const TVersion& pVersion) const { return CompareTo(pVersion) < 0; }
  bool Equal(const TVersion& pVersion) const { return CompareTo(pVersion) == 0; }
  bool Greater(const TVersion& pVersion) const { return CompareTo(pVersion) > 0; }
  bool LesserEqual(const TVersion& pVersion) const { return CompareTo(pVersion) <= 0; }
  QString ToString() const;
  // Major + Minor / 10 + Revision / 100: 2.1.3 gives 2.13. A Minor of 10 or
  // more overlaps the next major; stored settings rely on this encoding.
  double AsFloat() const;

  // One piece of the version information of pPath, or of the running program
  // when pPath is empty. With pKeepLastAccessTime the file's last-access time
  // is put back after reading.
  static QString GetFileInfo(TFileInfoKey pKeyInfo, const QString& pPath = QString(),
                             bool pKeepLastAccessTime = false);
  static TFileVersionInfo CreateFileVersionInfo(const QString& pAppNamePath);
  // The text GetFileInfo builds for a key from already read information.
  static QString FormatFileInfo(TFileInfoKey pKeyInfo, const TFileVersionInfo& pInfo);
  // The FileFunction text of a fixed-part file type and subtype.
  static QString FileFunctionText(quint32 pFileType, quint32 pFileSubtype);
  // The running program's file version as a version.
  static TVersion GetFileVersion(const QString& pPath = QString());
};
