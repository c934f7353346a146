/*
 * Keeps settings in a registry key, with sections as subkeys and most values as text. The key is
 * opened by the first access through registry(), and changing the root key or path closes it so
 * that the next access opens the new one. Opening and closing sections only edits sectionPath_,
 * which the read and write methods pass along with the value name. Writes run inside an update
 * that Flush ends and begins anew.
 */
#include "common/settings/VantoRegistryOptions.h"

#include "common/shell/Nuvex.h"
#include "platform/ProgramInfo.h"

using platform::RegRoot;

namespace {

const QString kClassName = QStringLiteral("ClassName");

}  // namespace

TRegistryOptionsReaderWriter::TRegistryOptionsReaderWriter()
    : regPath_(platform::programRegistryKey()) {}

void TRegistryOptionsReaderWriter::close() {
  registry_.reset();
  remote_ = false;
}

void TRegistryOptionsReaderWriter::SetRootKey(RegRoot Value) {
  rootKey_ = Value;
  close();
}

void TRegistryOptionsReaderWriter::SetRegPath(const QString& Value) {
  regPath_ = Value;
  close();
}

void TRegistryOptionsReaderWriter::SetRemoteComputer(const QString& Value) {
  // Anything but a server path is ignored and leaves the open key alone.
  if (!IsUNCServerPath(Value)) return;
  remoteComputer_ = Value;
  close();
  // Opens the key now to learn whether the connection is remote; the name is kept only if it is.
  // An empty regPath_ makes this throw.
  registry();
  if (!remote_) remoteComputer_.clear();
}

TVantoRegIniFile& TRegistryOptionsReaderWriter::registry() {
  if (registry_) return *registry_;
  // Thrown before registry_ is filled, so a later call with a path set starts afresh.
  if (regPath_.isEmpty()) throw EVantoException(QStringLiteral("TVantoGlobalOptions.RegPath may not be empty."));
  registry_.emplace(rootKey_);
  // No other computer's registry can be connected: remote_ stays false.
  if (!registry_->OpenKey(regPath_, false)) {
    QString redirected = regPath_;
    const qsizetype software = redirected.indexOf(QLatin1String("Software\\"), 0, Qt::CaseInsensitive);
    // "Software\" has 9 characters, so "Software\Tool" becomes "Software\Wow6432Node\Tool". If
    // that key opens, it replaces regPath_ and later writes go there too.
    if (software >= 0) redirected.insert(software + 9, QStringLiteral("Wow6432Node\\"));
    if (software >= 0 && registry_->OpenKey(redirected, false)) {
      regPath_ = redirected;
    } else {
      // A key that cannot be created now stays the store's key: the first
      // flush creates it or raises.
      registry_->OpenKey(regPath_, true);
    }
  }
  registry_->BeginUpdate();
  return *registry_;
}

// The backup flag has no effect here. Without an open key there is nothing to write, and the key
// is not opened just for this.
void TRegistryOptionsReaderWriter::Flush(bool) {
  if (!registry_) return;
  registry_->EndUpdate();
  registry_->BeginUpdate();
}

void TRegistryOptionsReaderWriter::OpenSection(const QString& Name, bool) {
  // A name with a back slash would add several levels, while CloseSection removes just one.
  if (Name.contains(QLatin1Char('\\'))) {
    throw EInvalidParmeterException(
        QStringLiteral("The parameter pSectionName may not include a back slash \"\\\". Passed value: ") + Name);
  }
  sectionPath_ = RegSubKeyPath(sectionPath_, Name);
}

void TRegistryOptionsReaderWriter::CloseSection() {
  // "Options\Files" becomes "Options", which becomes empty; closing at the root changes nothing.
  const qsizetype slash = sectionPath_.lastIndexOf(QLatin1Char('\\'));
  sectionPath_ = slash < 0 ? QString() : sectionPath_.left(slash);
}

void TRegistryOptionsReaderWriter::ResetSection() { sectionPath_.clear(); }

bool TRegistryOptionsReaderWriter::SectionExists(const QString& Name) {
  return registry().SectionExists(RegSubKeyPath(sectionPath_, Name));
}

void TRegistryOptionsReaderWriter::EraseSection() { registry().EraseSection(sectionPath_); }

void TRegistryOptionsReaderWriter::DeleteValue(const QString& Name) { registry().DeleteKey(sectionPath_, Name); }

bool TRegistryOptionsReaderWriter::ReadBool(const QString& Name, bool Default) {
  bool ok = false;
  // "0" is false and any other whole number true, so "-1" counts as true; a missing value or a
  // word such as "yes" gives Default.
  const int number = registry().ReadString(sectionPath_, Name, QString()).trimmed().toInt(&ok);
  return ok ? number != 0 : Default;
}

int TRegistryOptionsReaderWriter::ReadInteger(const QString& Name, int Default) {
  // Passing the default as text makes a missing value convert back to Default instead of counting
  // as unreadable.
  const QString text = registry().ReadString(sectionPath_, Name, QString::number(Default));
  return Converted(Name, Default, [&] { return TextToInteger(text); });
}

qint64 TRegistryOptionsReaderWriter::ReadInt64(const QString& Name, qint64 Default) {
  const QString text = registry().ReadString(sectionPath_, Name, QString::number(Default));
  return Converted(Name, Default, [&] { return TextToInt64(text); });
}

double TRegistryOptionsReaderWriter::ReadFloat(const QString& Name, bool, double Default) {
  try {
    return registry().ReadFloat(sectionPath_, Name, Default);
  } catch (const EVantoException&) {
    return Default;  // a value of another type
  }
}

QString TRegistryOptionsReaderWriter::ReadString(const QString& Name, const QString& Default) {
  return registry().ReadString(sectionPath_, Name, Default);
}

QString TRegistryOptionsReaderWriter::ReadWideString(const QString& Name, const QString& Default) {
  return registry().ReadWideString(sectionPath_, Name, Default);
}

void TRegistryOptionsReaderWriter::ReadStrings(QStringList& List) {
  QStringList names;
  // The entries are the names of the values, not their data, matching WriteStrings.
  if (registry().ReadValueNames(sectionPath_, names)) {
    List = names;
    return;
  }
  // Lists of older versions lie in a key "TTntStringList" beside the section.
  const qsizetype slash = sectionPath_.lastIndexOf(QLatin1Char('\\'));
  // For section "Options\Files" this is "Options\TTntStringList". If neither key can be read, List
  // keeps its content.
  const QString sibling =
      RegSubKeyPath(slash < 0 ? QString() : sectionPath_.left(slash), QStringLiteral("TTntStringList"));
  if (registry().ReadValueNames(sibling, names)) List = names;
}

void TRegistryOptionsReaderWriter::WriteBool(const QString& Name, bool Value) {
  // Stored as a digit because ReadBool accepts only numbers.
  registry().WriteString(sectionPath_, Name, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TRegistryOptionsReaderWriter::WriteInteger(const QString& Name, int Value) {
  registry().WriteString(sectionPath_, Name, QString::number(Value));
}

void TRegistryOptionsReaderWriter::WriteInt64(const QString& Name, qint64 Value) {
  registry().WriteString(sectionPath_, Name, QString::number(Value));
}

void TRegistryOptionsReaderWriter::WriteFloat(const QString& Name, bool, double Value) {
  registry().WriteFloat(sectionPath_, Name, Value);
}

void TRegistryOptionsReaderWriter::WriteString(const QString& Name, const QString& Value) {
  registry().WriteString(sectionPath_, Name, Value);
}

void TRegistryOptionsReaderWriter::WriteWideString(const QString& Name, const QString& Value) {
  registry().WriteWideString(sectionPath_, Name, Value);
}

void TRegistryOptionsReaderWriter::WriteStrings(const QStringList& List) {
  // Entries dropped from the list would otherwise stay as values and come back on the next read.
  // Value names are unique ignoring case, so equal entries end up as one value.
  EraseSection();
  for (const QString& entry : List) registry().WriteString(sectionPath_, entry, QString());
}

void TRegistryOptionsReaderWriter::WriteClassName(const QString& ClassName) {
  registry().WriteString(sectionPath_, kClassName, ClassName);
}

// A section without a stored class name yields kNoClassName, which callers can tell from a real
// name.
QString TRegistryOptionsReaderWriter::ReadClassName() { return ReadString(kClassName, kNoClassName); }

// Only logs the error and does not rethrow it, so one unreadable value does not end the load from
// here.
void TRegistryOptionsReaderWriter::DefaultReadError(const QString& PropertyName, const Exception& E) {
  WriteEventLog(QStringLiteral("Error while reading settings form registry.\r\n") + E.Message() +
                    QStringLiteral("\r\nProperty name: ") + PropertyName,
                platform::EVENTLOG_ERROR_TYPE, 0);
}
