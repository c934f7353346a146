/*
 * Translates between Windows-style security descriptors and the owner, group and POSIX access
 * lists of Linux files. TNTObject keeps the descriptors and hands the actual reading and writing
 * to TNTFileObject. On reading, appendElements turns POSIX entries into allow entries; on writing,
 * writeDacl separates a folder's own entries from its inheritable ones, evaluate works out each
 * account's rights, and toPosix builds the list to store. Account names are resolved to the same
 * identifiers. Failures are thrown as EVantoOSError carrying Windows error codes.
 */
#include "common/support/unitNTSecurity.h"

#include "common/files/VantoFileUtils.h"
#include "common/files/VantoPathUtils.h"
#include "common/support/Exceptions.h"
#include "platform/PosixAcl.h"
#include "platform/UserAccounts.h"
#include "platform/WinError.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>

namespace {

namespace acl = platform::posixacl;
using namespace AccessRights;

constexpr quint64 kUnixAuthority = 22;  // S-1-22-1-<uid>, S-1-22-2-<gid>
constexpr quint64 kWorldAuthority = 1;  // S-1-1-0
constexpr quint64 kCreatorAuthority = 3;  // S-1-3-0 creator owner, S-1-3-1 creator group
// Marks entries from a folder's default list: they pass to new files and subfolders but do not
// apply to the folder itself. writeDacl sorts entries by the same bits.
constexpr quint8 kInheritedEntryFlags =
    AceFlags::OBJECT_INHERIT_ACE | AceFlags::CONTAINER_INHERIT_ACE | AceFlags::INHERIT_ONLY_ACE;

// In an inherited list the owner is not known yet, so this identifier takes the place of the uid
// of whoever creates the file.
const TSid& creatorOwner() {
  static const TSid sid(kCreatorAuthority, {0});
  return sid;
}
const TSid& creatorGroup() {
  static const TSid sid(kCreatorAuthority, {1});
  return sid;
}

// Full rights become FILE_ALL_ACCESS, which holds more bits than the three generic masks joined.
// Read and execute give 0x120089 | 0x1200A0 = 0x1200A9, which permFromMask turns back into read
// and execute.
quint32 maskFromPerm(quint16 perm) {
  if ((perm & 7) == 7) return FILE_ALL_ACCESS;
  quint32 mask = 0;
  if (perm & acl::Read) mask |= FILE_GENERIC_READ;
  if (perm & acl::Write) mask |= FILE_GENERIC_WRITE;
  if (perm & acl::Execute) mask |= FILE_GENERIC_EXECUTE;
  return mask;
}

// Tests single data bits rather than the FILE_GENERIC masks, because those share the bits
// 0x120000: a write mask would otherwise also count as read. Any one matching bit is enough, so
// append alone grants write.
quint16 permFromMask(quint32 mask) {
  quint16 perm = 0;
  if (mask & (GENERIC_ALL | GENERIC_READ | FILE_READ_DATA)) perm |= acl::Read;
  if (mask & (GENERIC_ALL | GENERIC_WRITE | FILE_WRITE_DATA | FILE_APPEND_DATA)) perm |= acl::Write;
  if (mask & (GENERIC_ALL | GENERIC_EXECUTE | FILE_EXECUTE)) perm |= acl::Execute;
  return perm;
}

[[noreturn]] void raise(int code) { throw EVantoOSError(code); }

// Uses stat, not lstat, so a symbolic link reports the owner and type of its target.
struct stat statOrRaise(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) raise(platform::winErrorFromErrnoForPath(errno, path));
  return st;
}

// The entries of a POSIX list as access-control elements. The mask entry
// names no account; it limits the group class and is folded into it.
void appendElements(const QList<acl::Entry>& entries, bool inherited, const struct stat& st,
                    QList<TAccessControlElement>& out) {
  // Without a mask entry, 7 leaves all rights in place. The mask is looked up in a pass of its
  // own, so its position in the list does not matter.
  quint16 mask = 7;
  for (const acl::Entry& e : entries) {
    if (e.tag == acl::Mask) mask = e.perm & 7;
  }
  const quint8 flags = inherited ? kInheritedEntryFlags : 0;
  for (const acl::Entry& e : entries) {
    TSid sid;
    quint16 perm = e.perm & 7;
    // The mask limits named users, the owning group and named groups, but not the owner or others:
    // a named user with read and write under a read-only mask comes out with read.
    switch (e.tag) {
      case acl::UserObj: sid = inherited ? creatorOwner() : TSid::FromUid(st.st_uid); break;
      case acl::User: sid = TSid::FromUid(e.id); perm &= mask; break;
      case acl::GroupObj: sid = inherited ? creatorGroup() : TSid::FromGid(st.st_gid); perm &= mask; break;
      case acl::Group: sid = TSid::FromGid(e.id); perm &= mask; break;
      case acl::Other: sid = TSid::Everyone(); break;
      default: continue;
    }
    // An entry without rights is kept as an allow entry with mask 0, so the account still shows in
    // the list.
    out.append(TAccessControlElement(aceAllow, sid, maskFromPerm(perm), flags));
  }
}

// The rights each account ends up with when the entries are evaluated in
// order, as Windows does: a right denied before it was granted stays denied.
// Rights granted or denied to everyone count for every account.
std::map<QList<quint32>, quint16> evaluate(const QList<const TAccessControlElement*>& entries,
                                           const QList<TSid>& trustees) {
  std::map<QList<quint32>, quint16> result;
  for (const TSid& trustee : trustees) {
    quint16 granted = 0;
    quint16 denied = 0;
    for (const TAccessControlElement* e : entries) {
      // Group membership is not looked up: an entry for a group counts for that group's own
      // identifier, not for the users in it.
      if (!(e->Sid == trustee) && !e->Sid.IsEveryone()) continue;
      const quint16 perm = permFromMask(e->Mask);
      // The first decision on each right wins. Deny write followed by allow read and write leaves
      // read; in the opposite order both rights stay granted.
      if (e->Kind == aceAllow) granted |= perm & ~denied;
      else denied |= perm & ~granted;
    }
    // The key must be built exactly as in keyOf, since toPosix looks rights up with at(), which
    // throws when a key is absent.
    result[QList<quint32>{quint32(trustee.Authority())} + trustee.SubAuthorities()] = granted;
  }
  return result;
}

QList<quint32> keyOf(const TSid& sid) { return QList<quint32>{quint32(sid.Authority())} + sid.SubAuthorities(); }

// The POSIX list that grants what `entries` grant, for a file owned by
// ownerUser and ownerGroup (the creator identifiers in an inherited list).
QList<acl::Entry> toPosix(const QList<const TAccessControlElement*>& entries, const TSid& ownerUser,
                          const TSid& ownerGroup) {
  // These three come first because a POSIX list needs an owner, group and others entry even if no
  // element names them; they then get no rights beyond those granted to everyone.
  QList<TSid> trustees{ownerUser, ownerGroup, TSid::Everyone()};
  for (const TAccessControlElement* e : entries) {
    if (!trustees.contains(e->Sid)) trustees.append(e->Sid);
  }
  const auto rights = evaluate(entries, trustees);
  QList<acl::Entry> out{{acl::UserObj, rights.at(keyOf(ownerUser)), 0},
                        {acl::GroupObj, rights.at(keyOf(ownerGroup)), 0},
                        {acl::Other, rights.at(keyOf(TSid::Everyone())), 0}};
  for (const TSid& t : trustees) {
    if (t == ownerUser || t == ownerGroup || t.IsEveryone()) continue;
    uid_t uid = 0;
    gid_t gid = 0;
    // Creator identifiers name no account and are left out here; where they are the owner and
    // group of an inherited list, they were already handled above. Any other identifier that is
    // neither user nor group has no POSIX form and raises an error.
    if (t.IsUser(&uid)) out.append({acl::User, rights.at(keyOf(t)), quint32(uid)});
    else if (t.IsGroup(&gid)) out.append({acl::Group, rights.at(keyOf(t)), quint32(gid)});
    else if (!(t == creatorOwner() || t == creatorGroup())) raise(platform::ERROR_INVALID_SID);
  }
  return out;
}

// An entry may go to both lists. On a folder, flags 0x3 count for the folder and for new files in
// it, 0xB for new files only and 0 for the folder only. On a plain file the inheritance bits add
// nothing, and inherit-only entries are skipped.
void writeDacl(const QString& path, const TSecurityDescriptor& descriptor) {
  const struct stat st = statOrRaise(path);
  const bool folder = S_ISDIR(st.st_mode);
  // The pointers refer into descriptor.Dacl, which must not change until both lists are written.
  QList<const TAccessControlElement*> own;
  QList<const TAccessControlElement*> inheritable;
  for (const TAccessControlElement& e : descriptor.Dacl) {
    if (e.Kind == aceAudit) raise(platform::ERROR_NOT_SUPPORTED);  // audit entries have no place here
    if (!(e.Flags & AceFlags::INHERIT_ONLY_ACE)) own.append(&e);
    if (folder && (e.Flags & (AceFlags::OBJECT_INHERIT_ACE | AceFlags::CONTAINER_INHERIT_ACE))) inheritable.append(&e);
  }
  // Everything a newly created file does not get through the creator
  // identifiers is what the owner's own entries grant.
  if (const int code = acl::writeAccess(path, toPosix(own, TSid::FromUid(st.st_uid), TSid::FromGid(st.st_gid)));
      code != platform::ERROR_SUCCESS)
    raise(code);
  if (folder) {
    QList<acl::Entry> inherited;
    // With nothing inheritable the default list is passed on empty; toPosix would instead produce
    // owner, group and others entries without rights.
    if (!inheritable.isEmpty()) inherited = toPosix(inheritable, creatorOwner(), creatorGroup());
    if (const int code = acl::writeDefault(path, inherited); code != platform::ERROR_SUCCESS) raise(code);
  }
}

}  // namespace

TSid TSid::FromUid(uid_t pUid) { return TSid(kUnixAuthority, {1, quint32(pUid)}); }
TSid TSid::FromGid(gid_t pGid) { return TSid(kUnixAuthority, {2, quint32(pGid)}); }
TSid TSid::Everyone() { return TSid(kWorldAuthority, {0}); }
// Takes the effective user id, which can differ from the id of the user who started the process.
TSid TSid::CurrentUser() { return FromUid(::geteuid()); }

// pUid may be null and is written only on success. The size check must come before the indexing,
// as a default-constructed identifier has no sub-authorities.
bool TSid::IsUser(uid_t* pUid) const {
  if (authority_ != kUnixAuthority || subAuthorities_.size() != 2 || subAuthorities_[0] != 1) return false;
  if (pUid) *pUid = subAuthorities_[1];
  return true;
}

bool TSid::IsGroup(gid_t* pGid) const {
  if (authority_ != kUnixAuthority || subAuthorities_.size() != 2 || subAuthorities_[0] != 2) return false;
  if (pGid) *pGid = subAuthorities_[1];
  return true;
}

bool TSid::IsEveryone() const { return *this == Everyone(); }

// On false, pList is left untouched. A descriptor without a DACL gives true and an empty list,
// just as a DACL without entries does; only kDaclPresent in Control tells the two apart.
bool TSecurityDescriptor::GetDacl(TAccessControlList& pList) {
  if (!(Information & SecurityInformation::DACL_SECURITY_INFORMATION)) return false;
  pList.Clear();
  if (HasDacl) {
    for (const TAccessControlElement& e : Dacl) pList.Add(e);
    Control |= kDaclPresent;
  } else {
    Control &= ~kDaclPresent;
  }
  Control &= ~kDaclDefaulted;
  return true;
}

// The file is read on the first call only, so later changes made outside this object are not seen.
bool TNTObject::GetDacl(TAccessControlList& pList) {
  if (!dacl_) {
    dacl_ = std::make_unique<TSecurityDescriptor>();
    ReadSecurity(SecurityInformation::DACL_SECURITY_INFORMATION, *dacl_);
  }
  return dacl_->GetDacl(pList);
}

// The new list replaces the whole DACL and is kept as given. A following GetDacl therefore still
// returns deny entries, whereas a new object reading the file sees only the allow entries made
// from the POSIX list.
void TNTObject::SetDacl(const TAccessControlList& pList) {
  auto part = std::make_unique<TSecurityDescriptor>();
  part->Information = SecurityInformation::DACL_SECURITY_INFORMATION;
  part->Control = TSecurityDescriptor::kDaclPresent;
  part->HasDacl = true;
  for (int i = 0; i < pList.Count(); ++i) part->Dacl.append(pList.Items(i));
  dacl_ = std::move(part);
  WriteSecurity(SecurityInformation::DACL_SECURITY_INFORMATION, *dacl_);
}

// Only the owner bit is passed on, so the file's group stays as it is.
void TNTObject::SetOwner(const TSid& pSid) {
  owner_ = std::make_unique<TSecurityDescriptor>();
  owner_->Information = SecurityInformation::OWNER_SECURITY_INFORMATION;
  owner_->Owner = pSid;
  WriteSecurity(SecurityInformation::OWNER_SECURITY_INFORMATION, *owner_);
}

TNTFileObject::TNTFileObject(const QString& pPath) : path_(TPath::GetUnicodeAPICallPath(pPath)) {}

void TNTFileObject::ReadSecurity(int pInformation, TSecurityDescriptor& pDescriptor) {
  using namespace SecurityInformation;
  if (pInformation & SACL_SECURITY_INFORMATION) raise(platform::ERROR_NOT_SUPPORTED);
  const struct stat st = statOrRaise(path_);
  // Filled locally and moved out at the end, so pDescriptor is unchanged when a read raises.
  TSecurityDescriptor d;
  d.Information = pInformation;
  if (pInformation & OWNER_SECURITY_INFORMATION) d.Owner = TSid::FromUid(st.st_uid);
  if (pInformation & GROUP_SECURITY_INFORMATION) d.Group = TSid::FromGid(st.st_gid);
  if (pInformation & DACL_SECURITY_INFORMATION) {
    QList<acl::Entry> entries;
    if (const int code = acl::readAccess(path_, entries); code != platform::ERROR_SUCCESS) raise(code);
    appendElements(entries, false, st, d.Dacl);
    // Only folders have a default list. Its entries follow the folder's own and carry the
    // inherit-only flag, by which writeDacl can separate them again.
    if (S_ISDIR(st.st_mode)) {
      if (const int code = acl::readDefault(path_, entries); code != platform::ERROR_SUCCESS) raise(code);
      appendElements(entries, true, st, d.Dacl);
    }
    d.HasDacl = true;
    d.Control = TSecurityDescriptor::kDaclPresent;
  }
  pDescriptor = std::move(d);
}

void TNTFileObject::WriteSecurity(int pInformation, const TSecurityDescriptor& pDescriptor) {
  using namespace SecurityInformation;
  if (pInformation & SACL_SECURITY_INFORMATION) raise(platform::ERROR_NOT_SUPPORTED);
  const QByteArray native = QFile::encodeName(path_);
  if (pInformation & (OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION)) {
    // An id of -1 tells chown to leave that part unchanged. Both identifiers are checked before
    // the call, so an invalid group does not leave a changed owner behind.
    uid_t uid = static_cast<uid_t>(-1);
    gid_t gid = static_cast<gid_t>(-1);
    if ((pInformation & OWNER_SECURITY_INFORMATION) && !pDescriptor.Owner.IsUser(&uid)) raise(platform::ERROR_INVALID_SID);
    if ((pInformation & GROUP_SECURITY_INFORMATION) && !pDescriptor.Group.IsGroup(&gid)) raise(platform::ERROR_INVALID_SID);
    if (::chown(native.constData(), uid, gid) != 0) raise(platform::winErrorFromErrnoForPath(errno, path_));
  }
  // The access list comes after chown because writeDacl reads the owner and group afresh, and
  // matches entries against the new ones.
  if (pInformation & DACL_SECURITY_INFORMATION) writeDacl(path_, pDescriptor);
}

void GetAccountSid(const QString& pAccountName, TSid& pSid, QString& pDomainName, TSidNameUse& pSidNameUse) {
  QString name = pAccountName;
  // The part before the backslash is dropped without being compared to the computer name:
  // "PC\staff" looks up "staff".
  if (const qsizetype slash = name.lastIndexOf(QLatin1Char('\\')); slash >= 0) name = name.mid(slash + 1);
  pDomainName = platform::accounts::computerName();
  if (name.compare(QLatin1String("Everyone"), Qt::CaseInsensitive) == 0) {
    pSid = TSid::Everyone();
    pSidNameUse = SidTypeWellKnownGroup;
    pDomainName.clear();
    return;
  }
  // Users are tried before groups, so a name that is both, as with the private group many Linux
  // systems create for each user, resolves to the user.
  if (const auto uid = platform::accounts::userId(name)) {
    pSid = TSid::FromUid(*uid);
    pSidNameUse = SidTypeUser;
    return;
  }
  if (const auto gid = platform::accounts::groupId(name)) {
    pSid = TSid::FromGid(*gid);
    pSidNameUse = SidTypeGroup;
    return;
  }
  raise(platform::ERROR_NONE_MAPPED);
}

bool AddCertificateFile(const QString& pRelativePath, bool pDeleteFile) {
  Q_UNUSED(pDeleteFile);  // the file is deleted only after an installation, which cannot happen here
  // The path is taken from the process's current folder, so the result depends on where the
  // program is running.
  const QString fileName = TPath::Combine(TPath::GetCurrentDir(), pRelativePath);
  if (!TFile::Exists(fileName)) return false;
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) return false;
  file.readAll();
  // No trusted-publisher store exists to open.
  return false;
}
