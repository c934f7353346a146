#pragma once
// The security model of files in the terms the program uses: security
// identifiers, access-control lists of allow and deny entries, the owner, and
// the securable file object that reads and writes them.
//
// On Linux a user is the identifier S-1-22-1-<uid>, a group S-1-22-2-<gid>
// and "everyone" S-1-1-0. A file's owner is its uid; its access list is made
// of the POSIX entries (owner, owning group, named users and groups, others)
// with read, write and execute mapped to the Windows access rights. A folder's
// inherited ("default") entries carry the inheritance flags.

#include <QList>
#include <QString>

#include <memory>
#include <sys/types.h>

// Access rights.
namespace AccessRights {
constexpr quint32 FILE_READ_DATA = 0x0001;
constexpr quint32 FILE_WRITE_DATA = 0x0002;
constexpr quint32 FILE_APPEND_DATA = 0x0004;
constexpr quint32 FILE_EXECUTE = 0x0020;
constexpr quint32 FILE_GENERIC_READ = 0x120089;
constexpr quint32 FILE_GENERIC_WRITE = 0x120116;
constexpr quint32 FILE_GENERIC_EXECUTE = 0x1200A0;
constexpr quint32 FILE_ALL_ACCESS = 0x1F01FF;
constexpr quint32 GENERIC_ALL = 0x10000000u;
constexpr quint32 GENERIC_EXECUTE = 0x20000000u;
constexpr quint32 GENERIC_WRITE = 0x40000000u;
constexpr quint32 GENERIC_READ = 0x80000000u;
}  // namespace AccessRights

// Inheritance flags of an entry.
namespace AceFlags {
constexpr quint8 OBJECT_INHERIT_ACE = 0x1;
constexpr quint8 CONTAINER_INHERIT_ACE = 0x2;
constexpr quint8 INHERIT_ONLY_ACE = 0x8;
}  // namespace AceFlags

// Security-information bits.
namespace SecurityInformation {
constexpr int OWNER_SECURITY_INFORMATION = 1;
constexpr int GROUP_SECURITY_INFORMATION = 2;
constexpr int DACL_SECURITY_INFORMATION = 4;
constexpr int SACL_SECURITY_INFORMATION = 8;
}  // namespace SecurityInformation

enum TSidNameUse : int { SidTypeUser = 1, SidTypeGroup = 2, SidTypeWellKnownGroup = 5, SidTypeUnknown = 8 };

// A security identifier: identifier authority and sub-authorities. The
// default-constructed identifier is invalid.
class TSid {
 public:
  TSid() = default;
  TSid(quint64 pAuthority, QList<quint32> pSubAuthorities)
      : authority_(pAuthority), subAuthorities_(std::move(pSubAuthorities)) {}

  static TSid FromUid(uid_t pUid);
  static TSid FromGid(gid_t pGid);
  static TSid Everyone();
  static TSid CurrentUser();

  bool IsValid() const { return !subAuthorities_.isEmpty(); }
  bool IsUser(uid_t* pUid = nullptr) const;
  bool IsGroup(gid_t* pGid = nullptr) const;
  bool IsEveryone() const;

  quint64 Authority() const { return authority_; }
  const QList<quint32>& SubAuthorities() const { return subAuthorities_; }
  bool operator==(const TSid&) const = default;

 private:
  quint64 authority_ = 0;
  QList<quint32> subAuthorities_;
};

enum TAccessControlElementKind : int { aceAllow = 0, aceDeny = 1, aceAudit = 2 };

class TAccessControlElement {
 public:
  TAccessControlElement(TAccessControlElementKind pKind, TSid pSid, quint32 pMask, quint8 pFlags)
      : Kind(pKind), Mask(pMask), Flags(pFlags), Sid(std::move(pSid)) {}

  TAccessControlElementKind Kind;
  quint32 Mask;
  quint8 Flags;
  TSid Sid;

  bool operator==(const TAccessControlElement&) const = default;
};

class TAccessControlList {
 public:
  void Add(const TAccessControlElement& pElement) { items_.append(pElement); }
  void Clear() { items_.clear(); }
  int Count() const { return static_cast<int>(items_.size()); }
  const TAccessControlElement& Items(int pIndex) const { return items_.at(pIndex); }
  TAccessControlElement& Items(int pIndex) { return items_[pIndex]; }
  bool operator==(const TAccessControlList&) const = default;

 private:
  QList<TAccessControlElement> items_;
};

// The parts of a file's security that were read or are to be written.
class TSecurityDescriptor {
 public:
  static constexpr int kDaclPresent = 4;
  static constexpr int kDaclDefaulted = 8;

  int Information = 0;  // the security-information bits it holds
  int Control = 0;      // kDaclPresent, kDaclDefaulted
  TSid Owner;
  TSid Group;
  bool HasDacl = false;
  QList<TAccessControlElement> Dacl;

  // False when the descriptor was not read with the DACL bit; otherwise
  // fills pList (empty without DACL) and updates the control bits.
  bool GetDacl(TAccessControlList& pList);
};

// A securable object with its owner, group and DACL parts, each read once
// and kept. Security failures raise EVantoOSError.
class TNTObject {
 public:
  virtual ~TNTObject() = default;
  virtual void ReadSecurity(int pInformation, TSecurityDescriptor& pDescriptor) = 0;
  virtual void WriteSecurity(int pInformation, const TSecurityDescriptor& pDescriptor) = 0;

  bool GetDacl(TAccessControlList& pList);
  // Writes a DACL built from pList. An empty list leaves nobody any access.
  void SetDacl(const TAccessControlList& pList);
  void SetOwner(const TSid& pSid);

 protected:
  std::unique_ptr<TSecurityDescriptor> owner_;
  std::unique_ptr<TSecurityDescriptor> group_;
  std::unique_ptr<TSecurityDescriptor> dacl_;
  std::unique_ptr<TSecurityDescriptor> sacl_;
};

class TNTFileObject : public TNTObject {
 public:
  explicit TNTFileObject(const QString& pPath);
  // Owner, group and DACL (a symbolic link counts by what it points to).
  // Files have no system audit list on Linux: the SACL bit raises 50.
  void ReadSecurity(int pInformation, TSecurityDescriptor& pDescriptor) override;
  void WriteSecurity(int pInformation, const TSecurityDescriptor& pDescriptor) override;
  const QString& Path() const { return path_; }

 private:
  QString path_;
};

// The identifier of a user, a group or "Everyone" of this computer; raises
// EVantoOSError 1332 for an unknown name. pDomainName is the computer's name.
void GetAccountSid(const QString& pAccountName, TSid& pSid, QString& pDomainName, TSidNameUse& pSidNameUse);

// Installs a certificate into the machine's trusted-publisher store. Linux
// has no such store: false once the file was found (nothing is installed and
// the file is kept), false when it is missing.
bool AddCertificateFile(const QString& pRelativePath, bool pDeleteFile);
