#pragma once
// The settings object: a program derives its settings class from
// TVantoGlobalOptions and declares its options as Qt properties (option
// groups as properties holding objects); Load and Save read and write all of
// them with one call.
//
// Where the settings live: in the XML file FileName when one is set and, for
// reading, the file exists; otherwise in the registry key RegPath. A fresh
// installation therefore reads the registry key (empty, or left by an older
// version) and writes the file on its first save; from then on the file is
// read and written.

#include "common/settings/OptionsReaderWriter.h"
#include "common/settings/PersistentObjects.h"
#include "common/settings/SettingsSerializer.h"
#include "platform/Registry.h"

#include <QDateTime>
#include <QList>
#include <QPointer>

#include <memory>

// The state of the update check, kept with every settings object.
class TCheckForUpdateOptions : public QObject {
  Q_OBJECT
  Q_PROPERTY(double LatestOnlineVersion READ LatestOnlineVersion WRITE SetLatestOnlineVersion)
  Q_PROPERTY(QDateTime LastAutomaticCheckForUpdate READ LastAutomaticCheckForUpdate WRITE
                 SetLastAutomaticCheckForUpdate)
  Q_PROPERTY(bool CheckForUpdatesAutomatically READ CheckForUpdatesAutomatically WRITE
                 SetCheckForUpdatesAutomatically)

 public:
  TCheckForUpdateOptions() = default;

  double LatestOnlineVersion() const { return latestOnlineVersion_; }
  void SetLatestOnlineVersion(double Value) { latestOnlineVersion_ = Value; }
  // Null: never checked.
  QDateTime LastAutomaticCheckForUpdate() const { return lastAutomaticCheckForUpdate_; }
  void SetLastAutomaticCheckForUpdate(const QDateTime& Value) { lastAutomaticCheckForUpdate_ = Value; }
  bool CheckForUpdatesAutomatically() const { return checkForUpdatesAutomatically_; }
  void SetCheckForUpdatesAutomatically(bool Value) { checkForUpdatesAutomatically_ = Value; }

  // All three still hold their initial values.
  bool IsDefault() const;

 private:
  double latestOnlineVersion_ = -1.0;
  QDateTime lastAutomaticCheckForUpdate_;
  bool checkForUpdatesAutomatically_ = true;
};

class TVantoGlobalOptions : public TComponent {
  Q_OBJECT

 public:
  // Creates a settings object of class T (derived from this one, with a
  // constructor taking no arguments). With UseFile the settings file is
  // FileName (see SetFileName), else the registry only. BackupCount: backup
  // copies made before each save of the file. With LoadOnCreate the settings
  // are loaded at once.
  template <class T>
  static std::unique_ptr<T> Create(bool UseFile, const QString& FileName, int BackupCount, bool LoadOnCreate) {
    static_assert(std::is_base_of_v<TVantoGlobalOptions, T>);
    std::unique_ptr<T> options(new T());
    options->AfterConstruction(UseFile, FileName, BackupCount, LoadOnCreate);
    return options;
  }
  ~TVantoGlobalOptions() override;

  virtual void CreateSubObjects();
  virtual void DestroySubObjects();
  // Reads the settings: the "Version" and "AppVersion" of the store, the
  // update state, then every declared property.
  virtual void Load();
  // Writes every declared, stored property, the update state when it is not
  // at its defaults, and the registered objects, then flushes the store with
  // backup copies.
  virtual void Save();

  const QString& FileName() const { return fileName_; }
  // A name with a folder part, or of a file that exists, is used as given;
  // a bare name is taken inside the program's application-data folder; an
  // empty one means the registry only.
  void SetFileName(const QString& Name);
  const QString& RegPath() const { return regPath_; }
  void SetRegPath(const QString& Path);
  platform::RegRoot RootKey() const { return rootKey_; }
  void SetRootKey(platform::RegRoot Value) { rootKey_ = Value; }
  const QString& RemoteComputer() const { return remoteComputer_; }
  void SetRemoteComputer(const QString& Value) { remoteComputer_ = Value; }
  bool ClearCollectionsOnLoad() const { return clearCollectionsOnLoad_; }
  void SetClearCollectionsOnLoad(bool Value) { clearCollectionsOnLoad_ = Value; }
  bool PrettyPrint() const { return prettyPrint_; }
  void SetPrettyPrint(bool Value) { prettyPrint_ = Value; }
  int BackupCount() const { return backupCount_; }
  void SetBackupCount(int Value) { backupCount_ = Value; }

  // The format version written as "Version"; the versions read by the last Load.
  double FormatVersion() const { return formatVersion_; }
  double Version() const { return version_; }
  double AppVersion() const { return appVersion_; }

  // Replaces the stores' own reporting of unreadable values.
  const TReadErrorEvent& OnReadError() const { return onReadError_; }
  void SetOnReadError(TReadErrorEvent Value) { onReadError_ = std::move(Value); }

  TCheckForUpdateOptions* CheckForUpdateOptions() const { return checkForUpdateOptions_.get(); }
  // The running program is older than the latest version found online.
  bool IsNewerVersionAvailable() const;

  std::shared_ptr<IOptionsReaderWriter> GetReader();
  std::shared_ptr<IOptionsReaderWriter> GetWriter();

  // Objects (not owned) that Save writes after the settings, each in the
  // section SectionName ("RegisteredObjects" when empty).
  void RegisterObject(QObject* Object, const QString& SectionName);
  void SaveRegisteredObject(QObject* Object, const QString& SectionName);
  // Saves Object into SubsectionName (else its object path) below
  // SectionPath and flushes the store without backup.
  void SaveObjectToSection(QObject* Object, const QString& SectionPath, const QString& SubsectionName);

  // A component's name, else the object's class name.
  static QString GetObjectPath(const QObject* Object);
  // The registered class of that name; null when none is registered.
  static const QMetaObject* FindClassOrNil(const QString& Name);

 protected:
  TVantoGlobalOptions();

 private:
  void AfterConstruction(bool UseFile, const QString& FileName, int BackupCount, bool LoadOnCreate);
  std::shared_ptr<IOptionsReaderWriter> CreateStore(bool ForReading);
  void saveUpdateState(IOptionsReaderWriter& Writer);
  static QString registeredSection(const QString& SectionName);
  void saveToSection(IOptionsReaderWriter& Writer, QObject* Object, const QString& SectionPath,
                     const QString& SubsectionName);

  std::shared_ptr<IOptionsReaderWriter> store_;
  bool clearCollectionsOnLoad_ = false;
  bool registryFallback_ = false;
  platform::RegRoot rootKey_ = platform::RegRoot::CurrentUser;
  QString regPath_;
  QString remoteComputer_;
  QString fileName_;
  bool prettyPrint_ = true;
  int backupCount_ = 0;
  QList<QPointer<QObject>> registeredObjects_;
  QStringList registeredNames_;
  double formatVersion_ = 2.0;
  double version_ = -1.0;
  double appVersion_ = -1.0;
  TReadErrorEvent onReadError_;
  std::unique_ptr<TCheckForUpdateOptions> checkForUpdateOptions_;
};
