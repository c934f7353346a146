/*
 * Checks how Windows-style access lists are mapped to POSIX permissions and back, and how file
 * owners are looked up and changed. Lists that name only owner, group and everyone become mode
 * bits; further accounts and inheritable entries need the extended access lists of the file
 * system. Each test gets its own temporary folder with one file of known mode. Tests that need
 * extended lists skip themselves where the file system has none, and changing owners is tested
 * only as root.
 */
#include "common/files/FileTestSupport.h"
#include "common/files/VantoFileUtils.h"
#include "common/support/VantoUtilsFiles.h"
#include "common/support/unitNTSecurity.h"
#include "platform/PosixAcl.h"
#include "platform/UserAccounts.h"
#include "platform/WinError.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace AccessRights;
using filetest::modeOf;

namespace {

// Gives each test a fresh file of mode 0640, owned by the user running the tests. The mode is set
// explicitly because the one given at creation depends on the umask.
class NTSecurity : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = dir_.filePath(QStringLiteral("f.txt"));
    ASSERT_TRUE(filetest::writeFile(file_));
    ::chmod(QFile::encodeName(file_).constData(), 0640);
  }
  TSid owner() const { return TSid::FromUid(::getuid()); }
  TSid group() const { return TSid::FromGid(::getgid()); }
  QTemporaryDir dir_;
  QString file_;
};

// Keeps the elements in the given order, which matters because lists are evaluated from first to
// last.
TAccessControlList listOf(std::initializer_list<TAccessControlElement> elements) {
  TAccessControlList list;
  for (const auto& e : elements) list.Add(e);
  return list;
}

}  // namespace

TEST_F(NTSecurity, ModeBitsReadAsAllowEntriesOfOwnerGroupAndEveryone) {
  TNTFileObject object(file_);
  TAccessControlList list;
  ASSERT_TRUE(object.GetDacl(list));
  // 0640 read digit by digit: 6 gives the owner read and write, 4 gives the group read, and 0
  // still yields an entry for everyone, with an empty mask.
  EXPECT_EQ(list, listOf({TAccessControlElement(aceAllow, owner(), FILE_GENERIC_READ | FILE_GENERIC_WRITE, 0),
                          TAccessControlElement(aceAllow, group(), FILE_GENERIC_READ, 0),
                          TAccessControlElement(aceAllow, TSid::Everyone(), 0, 0)}));
  TSecurityDescriptor sacl;
  // Audit lists cannot be read here, and the request throws instead of returning an empty list.
  EXPECT_THROW(object.ReadSecurity(SecurityInformation::SACL_SECURITY_INFORMATION, sacl), EVantoOSError);
  TSecurityDescriptor ownerOnly;
  object.ReadSecurity(SecurityInformation::OWNER_SECURITY_INFORMATION, ownerOnly);
  EXPECT_FALSE(ownerOnly.GetDacl(list)) << "not read with the DACL bit";
}

TEST_F(NTSecurity, WrittenListsBecomeModeBitsEvaluatedInOrder) {
  struct Case {
    const char* what;
    TAccessControlList list;
    mode_t mode;
  };
  const TSid everyone = TSid::Everyone();
  // For each right, the first entry that applies to an account decides. In the third case the
  // owner already has read and write when the deny comes, while group and others are left with
  // read: 0644. In the fourth the deny comes first, so full access shrinks to read and execute:
  // 0500.
  const Case cases[] = {
      {"owner full control only", listOf({TAccessControlElement(aceAllow, owner(), GENERIC_ALL, 0)}), 0700},
      {"an empty list denies everyone", TAccessControlList(), 0000},
      {"a deny after the grant does not take it back",
       listOf({TAccessControlElement(aceAllow, owner(), FILE_GENERIC_READ | FILE_GENERIC_WRITE, 0),
               TAccessControlElement(aceDeny, everyone, FILE_GENERIC_WRITE, 0),
               TAccessControlElement(aceAllow, everyone, GENERIC_READ | GENERIC_WRITE, 0)}),
       0644},
      {"a deny for everyone first binds the owner too",
       listOf({TAccessControlElement(aceDeny, everyone, FILE_WRITE_DATA, 0),
               TAccessControlElement(aceAllow, owner(), FILE_ALL_ACCESS, 0)}),
       0500},
      {"what everyone may, the owner and the group may", listOf({TAccessControlElement(aceAllow, everyone, FILE_GENERIC_READ, 0)}), 0444},
  };
  // All cases write to the same file, and each expects another mode than the one before it, so a
  // write without effect is noticed.
  for (const auto& c : cases) {
    TNTFileObject(file_).SetDacl(c.list);
    EXPECT_EQ(modeOf(file_), c.mode) << c.what;
  }
  // An audit entry, or a SID that maps to neither user nor group, cannot be expressed as
  // permissions and must throw rather than be silently dropped.
  EXPECT_THROW(TNTFileObject(file_).SetDacl(listOf({TAccessControlElement(aceAudit, owner(), GENERIC_ALL, 0)})), EVantoOSError);
  EXPECT_THROW(TNTFileObject(file_).SetDacl(listOf({TAccessControlElement(aceAllow, TSid(5, {32, 544}), GENERIC_ALL, 0)})),
               EVantoOSError);
}

TEST_F(NTSecurity, NamedAccountsUseTheExtendedListAndTheMaskIsNoEntry) {
  // Access lists store plain numbers, so no account with this id has to exist.
  const TSid other = TSid::FromUid(4242);
  const TAccessControlList written =
      listOf({TAccessControlElement(aceAllow, owner(), FILE_GENERIC_READ | FILE_GENERIC_WRITE, 0),
              TAccessControlElement(aceAllow, other, FILE_GENERIC_READ, 0)});
  try {
    SetFileAcl(file_, written);
  } catch (const EVantoOSError& e) {
    // Only missing support skips the test; any other error is thrown on and fails it.
    if (e.ErrorCode() == platform::ERROR_NOT_SUPPORTED) GTEST_SKIP() << "no access lists on this file system";
    throw;
  }
  QList<platform::posixacl::Entry> raw;
  ASSERT_EQ(platform::posixacl::readAccess(file_, raw), 0);
  // Two entries were written but five are stored: a POSIX list must also have group and other
  // entries, and a named user makes the mask mandatory.
  EXPECT_EQ(raw.size(), 5) << "owner, named user, group, mask, other";
  const TAccessControlList read = GetFileAcl(file_);
  // The mask is left out on reading, and the group and everyone come back with empty rights
  // although the written list did not name them.
  EXPECT_EQ(read, listOf({TAccessControlElement(aceAllow, owner(), FILE_GENERIC_READ | FILE_GENERIC_WRITE, 0),
                          TAccessControlElement(aceAllow, other, FILE_GENERIC_READ, 0),
                          TAccessControlElement(aceAllow, group(), 0, 0),
                          TAccessControlElement(aceAllow, TSid::Everyone(), 0, 0)}));

  // A copy that keeps permissions takes the named entry along.
  const QString copy = dir_.filePath(QStringLiteral("copy.txt"));
  ASSERT_EQ(TFile::Copy(file_, copy, true, true), 0);
  EXPECT_EQ(GetFileAcl(copy), read);
  ASSERT_EQ(TFile::Copy(file_, dir_.filePath(QStringLiteral("plain.txt")), true, false), 0);
  // Without keeping permissions only owner, group and everyone remain; the entry for the named
  // user is gone.
  EXPECT_EQ(GetFileAcl(dir_.filePath(QStringLiteral("plain.txt"))).Count(), 3);
}

TEST_F(NTSecurity, InheritableEntriesOfAFolderReachNewFiles) {
  const QString folder = dir_.filePath(QStringLiteral("inherit"));
  ASSERT_TRUE(QDir().mkdir(folder));
  try {
    // The two flags pass the entry on to new files and to new subfolders.
    SetFileAcl(folder, listOf({TAccessControlElement(aceAllow, owner(), GENERIC_ALL,
                                                     AceFlags::OBJECT_INHERIT_ACE | AceFlags::CONTAINER_INHERIT_ACE)}));
  } catch (const EVantoOSError& e) {
    if (e.ErrorCode() == platform::ERROR_NOT_SUPPORTED) GTEST_SKIP() << "no access lists on this file system";
    throw;
  }
  // The inheritable entry also applies to the folder itself.
  EXPECT_EQ(modeOf(folder), mode_t(0700));
  const TAccessControlList read = GetFileAcl(folder);
  bool inherited = false;
  for (int i = 0; i < read.Count(); ++i) inherited |= read.Items(i).Flags != 0;
  EXPECT_TRUE(inherited);
  const QString child = folder + QStringLiteral("/new.txt");
  ASSERT_TRUE(filetest::writeFile(child));
  // The inherited entry allows everything, but a plain file is created without execute rights, so
  // 6 remains of 7.
  EXPECT_EQ(modeOf(child) & 0700, mode_t(0600)) << "the creator keeps access to a new file";
  const TAccessControlList childList = GetFileAcl(child);
  // Only the owner was named in the folder's list, so group and everyone must not gain rights on
  // the new file, whatever the umask.
  for (int i = 0; i < childList.Count(); ++i) {
    const TAccessControlElement& e = childList.Items(i);
    if (e.Sid == group() || e.Sid.IsEveryone()) {
      EXPECT_EQ(e.Mask, 0u) << qPrintable(SidToText(e.Sid));
    }
  }
}

TEST_F(NTSecurity, AccountsAndOwners) {
  TSid sid;
  QString domain;
  TSidNameUse use = SidTypeUnknown;
  GetAccountSid(QStringLiteral("root"), sid, domain, use);
  EXPECT_EQ(sid, TSid::FromUid(0));
  EXPECT_EQ(use, SidTypeUser);
  EXPECT_FALSE(domain.isEmpty());
  GetAccountSid(QStringLiteral("Everyone"), sid, domain, use);
  EXPECT_TRUE(sid.IsEveryone());
  try {
    GetAccountSid(QStringLiteral("no-such-account-zq"), sid, domain, use);
    // Reached only if the lookup did not throw.
    FAIL();
  } catch (const EVantoOSError& e) {
    EXPECT_EQ(e.ErrorCode(), platform::ERROR_NONE_MAPPED);
  }

  EXPECT_EQ(TFile::GetOwner(file_), platform::accounts::userName(::getuid()));
  QString name;
  // This form returns an error code and fills in the name; the one below returns the error text in
  // place of the name, so code that must detect a failure needs this form.
  EXPECT_EQ(TFile::GetOwner(dir_.filePath(QStringLiteral("missing")), name), platform::ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(TFile::GetOwner(dir_.filePath(QStringLiteral("missing"))),
            platform::GetSystemErrorText(platform::ERROR_FILE_NOT_FOUND));
  // Everything that needs root has to stay below this line, as the skip ends the test here for
  // other users.
  if (::getuid() != 0) GTEST_SKIP() << "changing owners needs root";
  EXPECT_TRUE(TFile::SetOwner(file_, QStringLiteral("nobody")));
  EXPECT_EQ(TFile::GetOwner(file_), QStringLiteral("nobody"));
  // An unknown account makes the call return false; it does not throw as GetAccountSid does.
  EXPECT_FALSE(TFile::SetOwner(file_, QStringLiteral("no-such-account-zq")));
  // Capture hands the file to the running user, root at this point, and gives the owner full
  // access: the owner's digit goes from 6 to 7.
  EXPECT_TRUE(TFile::Capture(file_));
  EXPECT_EQ(TFile::GetOwner(file_), QStringLiteral("root"));
  EXPECT_EQ(modeOf(file_) & 0700, mode_t(0700));
}

TEST_F(NTSecurity, CertificatesCannotBeInstalledAndTheFileStays) {
  // A missing file and an existing one both report failure by the return value, and the existing
  // one must still be there afterwards.
  EXPECT_FALSE(AddCertificateFile(dir_.filePath(QStringLiteral("missing.cer")), true));
  const QString cer = dir_.filePath(QStringLiteral("Vanto-Software.cer"));
  ASSERT_TRUE(filetest::writeFile(cer, "certificate"));
  EXPECT_FALSE(AddCertificateFile(cer, true));
  EXPECT_TRUE(filetest::exists(cer));
}
