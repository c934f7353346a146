/*
 * Walks one folder level with opendir and readdir, or stands for a single object, and describes
 * each entry with Windows-style attributes. The first Next opens the search, later calls read on,
 * and the call that finds nothing more closes it. fill stores the data of the current entry for
 * the getters. GetEnumerator creates the walk of a subfolder and passes down the root path and a
 * link-following state, from which CanDescend decides which links may be entered.
 */
#include "common/files/VantoEnumeratorsFileSystem.h"
#include "common/files/PathDelimiters.h"

#include "common/files/VantoFileUtils.h"
#include "common/files/VantoPathUtils.h"
#include "common/shell/Nuvex.h"
#include "common/shell/NuvexImageList.h"
#include "common/support/Exceptions.h"
#include "common/support/VantoUtilsFiles.h"
#include "platform/WinError.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <cerrno>

namespace {

using pathtext::withTrailingSlash;
using pathtext::withoutTrailingSlash;



bool isExistingFolder(const QString& path) {
  struct stat st {};
  // stat follows links, so a link to a folder counts as a folder here.
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Windows patterns match every name with "*.*", dotted or not.
bool matchesPattern(const QString& pattern, const QString& name) {
  if (pattern == QLatin1String("*") || pattern == QLatin1String("*.*")) return true;
  // Without flags a wildcard also matches a leading dot, so "*rc" finds ".bashrc". Case matters.
  return ::fnmatch(QFile::encodeName(pattern).constData(), QFile::encodeName(name).constData(), 0) == 0;
}

FILETIME toFileTime(const statx_timestamp& t) { return UnixTimeToFileTime(t.tv_sec, t.tv_nsec); }

}  // namespace

TFileSystemEnumerator::TFileSystemEnumerator(const QString& pPath, THierachicalEnumeratorOptions pOptions)
    : enumeratedPath_(pPath), options_(pOptions) {
  if (pPath.isEmpty())
    throw EInvalidParmeterException(QStringLiteral("The passed value for pPath is no qualified path identifier: \"%1\"").arg(pPath));
}

TFileSystemEnumerator::~TFileSystemEnumerator() { close(); }

std::unique_ptr<TFileSystemEnumerator> TFileSystemEnumerator::CreateForObject(const QString& pPath,
                                                                              bool pTrackHardLinksAndADS) {
  // Trailing slashes are removed because open takes the object's name from what follows the last
  // slash.
  auto e = std::make_unique<TFileSystemEnumerator>(withoutTrailingSlash(pPath),
                                                   pTrackHardLinksAndADS ? quint32(heoTrackHardLinksAndADS) : 0u);
  e->singleObject_ = true;
  // Loads the object's data before the enumerator is handed out; an object that cannot be read
  // raises EVantoOSError here.
  e->Next();
  return e;
}

// Returns to the state before the first Next and may be called repeatedly. The data of the last
// entry stays in the fields.
void TFileSystemEnumerator::close() {
  if (dir_ != nullptr) ::closedir(static_cast<DIR*>(dir_));
  dir_ = nullptr;
  searchOpen_ = false;
  singleReturned_ = false;
}

void TFileSystemEnumerator::Reset() { close(); }

void TFileSystemEnumerator::open() {
  namePattern_.clear();
  if (!enumeratedPath_.endsWith(QLatin1Char('/'))) {
    const qsizetype slash = enumeratedPath_.lastIndexOf(QLatin1Char('/'));
    const QString last = enumeratedPath_.mid(slash + 1);
    // The single object of CreateForObject is taken by its literal name.
    if (!singleObject_ && ContainsWildcards(last)) {
      namePattern_ = last;
      enumeratedPath_ = slash < 0 ? QStringLiteral("./") : enumeratedPath_.left(slash + 1);
    } else if (singleObject_ || !isExistingFolder(enumeratedPath_)) {
      // Anything that is not a folder is treated as a single object. A missing path also comes
      // this way and then fails in fill.
      singleObject_ = true;
    } else {
      // With the slash in place, entry names can be appended directly.
      enumeratedPath_ += QLatin1Char('/');
    }
  }
  if (singleObject_) {
    if (!fill(enumeratedPath_, enumeratedPath_.mid(enumeratedPath_.lastIndexOf(QLatin1Char('/')) + 1))) {
      // errno still belongs to the statx call in fill, so no other call may come between.
      lastError_ = platform::winErrorFromErrnoForPath(errno, enumeratedPath_);
      throw EVantoOSError(lastError_);
    }
    lastError_ = platform::ERROR_SUCCESS;
    searchOpen_ = true;
    return;
  }
  DIR* dir = ::opendir(QFile::encodeName(TPath::GetUnicodeAPICallPath(enumeratedPath_)).constData());
  if (dir == nullptr) {
    lastError_ = platform::winErrorFromErrno(errno, platform::ErrnoContext::MissingPath);
    throw EVantoOSError(lastError_);
  }
  lastError_ = platform::ERROR_SUCCESS;
  dir_ = dir;
  searchOpen_ = true;
}

bool TFileSystemEnumerator::fill(const QString& fullPath, const QString& name) {
  struct statx stx {};
  // A trailing slash would make the system resolve a link in spite of AT_SYMLINK_NOFOLLOW. The
  // fields are written only after statx succeeds, so a failure leaves the previous entry intact.
  const QByteArray native = QFile::encodeName(TPath::GetUnicodeAPICallPath(withoutTrailingSlash(fullPath)));
  if (::statx(AT_FDCWD, native.constData(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &stx) != 0)
    return false;
  quint32 attributes = 0;
  const mode_t mode = stx.stx_mode;
  if (S_ISDIR(mode)) attributes |= 0x10;
  if (S_ISLNK(mode)) {
    attributes |= 0x400;
    // A link to a folder carries both bits, 0x410. Write permission is tested only for other
    // objects, because Linux reports links with mode 0777.
    if (isExistingFolder(withoutTrailingSlash(fullPath))) attributes |= 0x10;
  } else if ((mode & 0222) == 0) {
    // Set only if owner, group and others all lack write permission: 0444 & 0222 is 0, while 0644
    // & 0222 leaves 0200.
    attributes |= 0x1;
  }
  if (name.startsWith(QLatin1Char('.')) && !IsDotOrDotDot(name)) attributes |= 0x2;
  // stx_blocks counts units of 512 bytes. A file of 10000 bytes with 8 blocks occupies 4096 and
  // gets the bit, whether it is compressed or sparse.
  if (S_ISREG(mode) && qint64(stx.stx_blocks) * 512 < qint64(stx.stx_size)) attributes |= 0x200;
  // 0x80 is used only when no other bit is set.
  if (attributes == 0) attributes = 0x80;
  name_ = name;
  attributes_ = attributes;
  size_ = S_ISDIR(mode) ? 0 : qint64(stx.stx_size);
  lastAccess_ = toFileTime(stx.stx_atime);
  lastChange_ = toFileTime(stx.stx_mtime);
  // Not every file system records a creation time; stx_mask tells whether this one did.
  creation_ = (stx.stx_mask & STATX_BTIME) ? toFileTime(stx.stx_btime) : FILETIME{};
  return true;
}

bool TFileSystemEnumerator::readNext() {
  auto* dir = static_cast<DIR*>(dir_);
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) return false;
    const QString name = QFile::decodeName(entry->d_name);
    if (IsDotOrDotDot(name)) continue;
    if (!namePattern_.isEmpty() && !matchesPattern(namePattern_, name)) continue;
    if (fill(enumeratedPath_ + name, name)) return true;  // an entry removed meanwhile is skipped
  }
}

bool TFileSystemEnumerator::Next() {
  fullPathCache_.clear();
  if (!searchOpen_) {
    open();
    // open has already filled in the single object, so there is nothing to read. The next call
    // closes the search and returns false.
    if (singleObject_) {
      singleReturned_ = true;
      return true;
    }
    if (readNext()) return true;
    // A pattern that matches nothing at all, not even "." or "..", finds no file.
    const bool patternMatchesDots = namePattern_.isEmpty() || matchesPattern(namePattern_, QStringLiteral("."));
    close();
    if (!patternMatchesDots) {
      lastError_ = platform::ERROR_FILE_NOT_FOUND;
      throw EVantoOSError(lastError_);
    }
    return false;
  }
  if (singleObject_ || !readNext()) {
    close();
    return false;
  }
  return true;
}

QString TFileSystemEnumerator::GetFullPath() {
  // Built on first use and kept until Next clears it for the following entry.
  if (fullPathCache_.isEmpty()) fullPathCache_ = singleObject_ ? enumeratedPath_ : enumeratedPath_ + name_;
  return fullPathCache_;
}

bool TFileSystemEnumerator::IsLink() { return IsReparsePointAttr(attributes_); }

QString TFileSystemEnumerator::GetOwner() { return TFile::GetOwner(GetFullPath()); }

std::shared_ptr<IHierarchicalEnumerator> TFileSystemEnumerator::GetEnumerator() {
  if (!searchOpen_ || !IsFolder() || !CanDescend()) return nullptr;
  auto child = std::make_shared<TFileSystemEnumerator>(withTrailingSlash(GetFullPath()), options_);
  // Below a real folder the state is 1, which bars links unless heoFollowLinks is set; below a
  // followed link it is 0 and they may be followed.
  child->followState_ = IsLink() ? 0 : 1;
  // The first level determines the root and deeper levels inherit it, so CanDescend compares link
  // targets with the same root at every depth.
  if (!rootPath_.isEmpty()) child->rootPath_ = rootPath_;
  else if (TPath::IsLocalPath(enumeratedPath_)) child->rootPath_ = GetDrivePart(enumeratedPath_);
  else child->rootPath_ = enumeratedPath_;
  return child;
}

std::shared_ptr<IHierarchicalEnumerator> TFileSystemEnumerator::Clone() const {
  return std::make_shared<TFileSystemEnumerator>(enumeratedPath_, options_);
}

bool TFileSystemEnumerator::CanDescend() {
  if (!IsLink()) return true;
  // State 2 means undecided; the answer is worked out once and kept for this level.
  if (followState_ == 2) {
    if (IsReparsePoint(enumeratedPath_)) {
      followState_ = 0;
    } else {
      // A level that holds no real folder at all is followed through its links.
      followState_ = 0;
      // A separate enumerator does the probing, so the current search keeps its position. It stops
      // at the first real folder; if it fails before finding one, the state stays 0.
      TFileSystemEnumerator level(enumeratedPath_, 0);
      try {
        while (level.Next()) {
          if (level.IsFolder() && !level.IsLink()) {
            followState_ = 1;
            break;
          }
        }
      } catch (const EOSError&) {
      }
    }
  }
  if (!(options_ & heoFollowLinks) && followState_ != 0) return false;
  QString target = ReadReparsePointTarget(GetFullPath());
  // A relative target is resolved against the folder that holds the link, not the working
  // directory.
  if (!target.isEmpty() && TPath::IsRelative(target)) target = TPath::Combine(enumeratedPath_, target);
  else target = TPath::Canonicalize(target);
  // The test runs both ways, so a target below the root and one above it are both refused;
  // following either could visit the same folders again.
  return !TPath::IsSubPathOf(rootPath_, target) && !TPath::IsSubPathOf(target, rootPath_);
}

int TFileSystemEnumerator::GetImageIndex() {
  TVantoSystemImageList* list = GetImageList();
  // Folders are looked up by full path, other objects by name alone.
  return IsFolder() ? list->GetIndexFromFileName(GetFullPath(), si_small, false)
                    : list->GetIndexFromPathByExt(name_, si_small, false);
}

TVantoSystemImageList* TFileSystemEnumerator::GetImageList() {
  // Created on the first call and shared by all enumerators, so callers must not delete it.
  static TVantoSystemImageList shared(nullptr);
  return &shared;
}
