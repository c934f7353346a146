/*
 * Loads and saves a program's settings object as a whole, choosing between an XML file and the
 * registry. GetReader and GetWriter share one cached store, which CreateStore builds on first use
 * and which is dropped when the file name or registry path changes. Load and Save start at the
 * store's root, handle the version numbers and the update state themselves and leave the declared
 * properties to the serializer. A read that had to fall back to the registry is remembered, so
 * that the next writer goes to the file instead.
 */
#include "common/settings/VantoGlobalOptions.h"

#include "common/files/PathDelimiters.h"
#include "common/files/VantoFileUtils.h"
#include "common/files/VantoPathUtils.h"
#include "common/settings/VantoRTTIUtils.h"
#include "common/settings/VantoRegistryOptions.h"
#include "common/settings/VantoXMLUtils.h"
#include "platform/ProgramInfo.h"

namespace {

const QString kUpdateSection = QStringLiteral("CheckForUpdateOptions");

double runningProgramVersion() { return TFile::GetVersionFloat(QString(), false); }

}  // namespace

bool TCheckForUpdateOptions::IsDefault() const {
  // The exact comparison works because the member starts as the literal -1.0 and is not computed;
  // a version of 0 already counts as a change.
  return latestOnlineVersion_ == -1.0 && !lastAutomaticCheckForUpdate_.isValid() && checkForUpdatesAutomatically_;
}

// ---------------------------------------------------------------------------

TVantoGlobalOptions::TVantoGlobalOptions() = default;

// A virtual call in a destructor stays in this class, so a descendant's override of
// DestroySubObjects does not run from here.
TVantoGlobalOptions::~TVantoGlobalOptions() { DestroySubObjects(); }

// Create calls this once T is fully constructed, so the virtual CreateSubObjects and Load reach
// the overrides of T, which they would not do from the constructor.
void TVantoGlobalOptions::AfterConstruction(bool UseFile, const QString& FileName, int BackupCount,
                                            bool LoadOnCreate) {
  if (UseFile) {
    SetFileName(FileName);
  } else {
    fileName_.clear();
  }
  backupCount_ = BackupCount;
  regPath_ = platform::programRegistryKey();
  SetName(QStringLiteral("GlobalOptions"));
  // Has to precede Load, which skips the update state while its object is null.
  CreateSubObjects();
  if (LoadOnCreate) Load();
}

void TVantoGlobalOptions::CreateSubObjects() { checkForUpdateOptions_ = std::make_unique<TCheckForUpdateOptions>(); }

void TVantoGlobalOptions::DestroySubObjects() { checkForUpdateOptions_.reset(); }

void TVantoGlobalOptions::SetFileName(const QString& Name) {
  if (Name == fileName_) return;  // file names differ by case on Linux
  // If no file "options.xml" exists, that bare name goes to the application-data folder, whereas
  // "conf/options.xml" stays as given.
  if (Name.isEmpty() || !TPath::ExtractFilePath(Name).isEmpty() || TFile::Exists(Name)) {
    fileName_ = Name;
  } else {
    fileName_ = pathtext::withTrailingSlash(TPath::GetAppDataPath()) + Name;
  }
  // The cached store is bound to the old file; the next reader or writer builds a new one.
  store_.reset();
}

void TVantoGlobalOptions::SetRegPath(const QString& Path) {
  // Registry key names ignore case, so a change of spelling alone keeps the open store.
  if (Path.compare(regPath_, Qt::CaseInsensitive) != 0) store_.reset();
  regPath_ = Path;
}

bool TVantoGlobalOptions::IsNewerVersionAvailable() const {
  return checkForUpdateOptions_ && runningProgramVersion() < checkForUpdateOptions_->LatestOnlineVersion();
}

std::shared_ptr<IOptionsReaderWriter> TVantoGlobalOptions::CreateStore(bool ForReading) {
  std::shared_ptr<TOptionsReaderWriterBase> store;
  // Writing does not need an existing file, so with a file name set the registry is chosen only
  // for reading.
  if (!fileName_.isEmpty() && (!ForReading || TFile::Exists(fileName_))) {
    auto xml = std::make_shared<TXMLOptionsReaderWriter>(fileName_, Name());
    xml->SetBackupCount(backupCount_);
    xml->SetPrettyPrint(prettyPrint_);
    store = xml;
  } else {
    if (!fileName_.isEmpty()) registryFallback_ = true;
    auto registry = std::make_shared<TRegistryOptionsReaderWriter>();
    registry->SetRootKey(rootKey_);
    registry->SetRegPath(regPath_);
    // Comes after the root key and path because, given a server name, it opens the key at once,
    // and either of those setters would close it again.
    registry->SetRemoteComputer(remoteComputer_);
    store = registry;
  }
  if (onReadError_) store->SetOnReadError(onReadError_);
  store->SetClearCollectionsOnLoad(clearCollectionsOnLoad_);
  store_ = store;
  return store_;
}

std::shared_ptr<IOptionsReaderWriter> TVantoGlobalOptions::GetReader() {
  return store_ ? store_ : CreateStore(true);
}

std::shared_ptr<IOptionsReaderWriter> TVantoGlobalOptions::GetWriter() {
  // Settings read from the registry for want of the file go to the file.
  if (registryFallback_) {
    // Otherwise the cached registry store would be returned; CreateStore(false) picks the XML file
    // as long as a name is set.
    store_.reset();
    registryFallback_ = false;
  }
  return store_ ? store_ : CreateStore(false);
}

void TVantoGlobalOptions::Load() {
  const std::shared_ptr<IOptionsReaderWriter> reader = GetReader();
  reader->ResetSection();
  // A store without "Version" counts as the current format, 2.0, while a missing "AppVersion"
  // leaves appVersion_ as it was, -1.0 before the first load.
  version_ = reader->ReadFloat(QStringLiteral("Version"), true, formatVersion_);
  appVersion_ = reader->ReadFloat(QStringLiteral("AppVersion"), true, appVersion_);
  if (checkForUpdateOptions_) LoadObject(checkForUpdateOptions_.get(), *reader, kUpdateSection);
  LoadProperties(this, *reader, QString());
}

// A default update state leaves no section; one written before is removed,
// so that it does not come back on the next load.
void TVantoGlobalOptions::saveUpdateState(IOptionsReaderWriter& Writer) {
  if (!checkForUpdateOptions_) return;
  if (!checkForUpdateOptions_->IsDefault()) {
    SaveObject(checkForUpdateOptions_.get(), Writer, kUpdateSection);
  } else if (Writer.SectionExists(kUpdateSection)) {
    // EraseSection acts on the section that is open, so it is opened first and closed again before
    // its name is deleted from the level above.
    Writer.OpenSection(kUpdateSection, false);
    Writer.EraseSection();
    Writer.CloseSection();
    Writer.DeleteValue(kUpdateSection);
  }
}

void TVantoGlobalOptions::Save() {
  const std::shared_ptr<IOptionsReaderWriter> writer = GetWriter();
  writer->ResetSection();
  writer->WriteFloat(QStringLiteral("Version"), true, formatVersion_);
  // appVersion_ is not touched here and goes on telling what the last Load found.
  writer->WriteFloat(QStringLiteral("AppVersion"), true, runningProgramVersion());
  saveUpdateState(*writer);
  SaveProperties(this, *writer, QString());
  // The registered objects go into the same flush: a flush of their own
  // would make the backup copies below copies of this half-written save.
  for (int i = 0; i < registeredObjects_.size(); ++i) {
    // The QPointer turns null when its object is destroyed, so objects may die without being
    // unregistered.
    if (!registeredObjects_[i]) continue;
    saveToSection(*writer, registeredObjects_[i], registeredSection(registeredNames_[i]), QString());
  }
  writer->Flush(true);
}

void TVantoGlobalOptions::RegisterObject(QObject* Object, const QString& SectionName) {
  // Both lists grow together, since Save pairs object and section by index.
  registeredObjects_.append(Object);
  registeredNames_.append(SectionName);
}

void TVantoGlobalOptions::SaveRegisteredObject(QObject* Object, const QString& SectionName) {
  SaveObjectToSection(Object, registeredSection(SectionName), QString());
}

void TVantoGlobalOptions::SaveObjectToSection(QObject* Object, const QString& SectionPath,
                                              const QString& SubsectionName) {
  const std::shared_ptr<IOptionsReaderWriter> writer = GetWriter();
  saveToSection(*writer, Object, SectionPath, SubsectionName);
  writer->Flush(false);
}

QString TVantoGlobalOptions::registeredSection(const QString& SectionName) {
  return SectionName.isEmpty() ? QStringLiteral("RegisteredObjects") : SectionName;
}

void TVantoGlobalOptions::saveToSection(IOptionsReaderWriter& Writer, QObject* Object, const QString& SectionPath,
                                        const QString& SubsectionName) {
  const TOpenSection section(Writer, SectionPath, true);
  SaveObject(Object, Writer, SubsectionName.isEmpty() ? GetObjectPath(Object) : SubsectionName);
}

QString TVantoGlobalOptions::GetObjectPath(const QObject* Object) {
  if (!Object) return QString();
  if (const auto* component = qobject_cast<const TComponent*>(Object); component && !component->Name().isEmpty()) {
    return component->Name();
  }
  return TRTTI::SettingsClassName(Object);
}

const QMetaObject* TVantoGlobalOptions::FindClassOrNil(const QString& Name) { return TSettingsClasses::Find(Name); }
