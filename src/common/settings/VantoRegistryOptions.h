#pragma once
// The settings in a registry key: sections are subkeys, values are registry
// values. Booleans, integers and 64-bit integers are decimal strings ("1" or
// "0" for Booleans), floats and dates 8-byte binary values, the class name
// the string value "ClassName", a string list one empty value per entry,
// named by the entry.
//
// Writes, erasures and deletions are collected and written together by Flush
// (one lock, one read and one write of the registry); reads see them before.
// Flush raises ERegistryException with the registry's code when the registry
// cannot be written, and keeps the changes for the next Flush. Changes never
// flushed go with the store, as with the settings file.

#include "common/settings/OptionsReaderWriter.h"
#include "common/support/VantoUtils.h"

#include <optional>

class TRegistryOptionsReaderWriter final : public TOptionsReaderWriterBase {
 public:
  TRegistryOptionsReaderWriter();

  platform::RegRoot RootKey() const { return rootKey_; }
  void SetRootKey(platform::RegRoot Value);
  // The key of the top section. Once opened, a key found only under
  // "Software\Wow6432Node\" is named by that path.
  const QString& RegPath() const { return regPath_; }
  void SetRegPath(const QString& Value);
  // Another computer's registry cannot be reached from here: the name is
  // kept only while such a connection stands, so it is always empty.
  const QString& RemoteComputer() const { return remoteComputer_; }
  void SetRemoteComputer(const QString& Value);

  bool IsRemote() const override { return remote_; }
  // Backup has no meaning here.
  void Flush(bool Backup) override;
  // Raises EInvalidParmeterException for a name with "\".
  void OpenSection(const QString& Name, bool Create) override;
  void CloseSection() override;
  void ResetSection() override;
  bool SectionExists(const QString& Name) override;
  void EraseSection() override;
  void DeleteValue(const QString& Name) override;
  bool ReadBool(const QString& Name, bool Default) override;
  int ReadInteger(const QString& Name, int Default) override;
  qint64 ReadInt64(const QString& Name, qint64 Default) override;
  double ReadFloat(const QString& Name, bool AsAttribute, double Default) override;
  QString ReadString(const QString& Name, const QString& Default) override;
  QString ReadWideString(const QString& Name, const QString& Default) override;
  void ReadStrings(QStringList& List) override;
  void WriteBool(const QString& Name, bool Value) override;
  void WriteInteger(const QString& Name, int Value) override;
  void WriteInt64(const QString& Name, qint64 Value) override;
  void WriteFloat(const QString& Name, bool AsAttribute, double Value) override;
  void WriteString(const QString& Name, const QString& Value) override;
  void WriteWideString(const QString& Name, const QString& Value) override;
  void WriteStrings(const QStringList& List) override;
  void WriteClassName(const QString& ClassName) override;
  QString ReadClassName() override;

 protected:
  void DefaultReadError(const QString& PropertyName, const Exception& E) override;

 private:
  // Opened on first use; raises EVantoException for an empty RegPath. Every
  // section lies below RegPath, also when that key could not be created.
  TVantoRegIniFile& registry();
  void close();

  std::optional<TVantoRegIniFile> registry_;
  platform::RegRoot rootKey_ = platform::RegRoot::CurrentUser;
  QString regPath_;
  QString remoteComputer_;
  bool remote_ = false;
  QString sectionPath_;
};
