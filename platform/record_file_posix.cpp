// Record files on POSIX descriptors: 64-bit positions, transfers looped over EINTR and short
// counts, no buffering of their own.
//
// The target: the existing file is opened for writing (which proves it may be written) and
// locked with flock, but never written; the records go to a new file in the same folder,
// created exclusively under a name of its own (new_file_name.h), which a rename puts in the
// target's place in one step once it is flushed and closed. No other file is ever opened,
// locked or removed: a file under a new file's name (a killed run's leftover, or anything the
// operator named so) is left where it is. Where the folder takes no new file, or the new file
// could not have what the target has (owner, group, access list, attributes), or a sticky
// folder keeps another user's target from being replaced, the target is written in place.
#include "platform/record_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <utility>

#include "platform/error_codes.h"
#include "platform/held_signals.h"
#include "platform/kept_attributes_posix.h"
#include "platform/link_rule_posix.h"
#include "platform/new_file_posix.h"
#include "platform/same_bytes_posix.h"
#include "platform/terminal_modes.h"

namespace {

int descriptorOf(const RecordFile& file) { return static_cast<int>(file.handle - 1); }

// Paths reach the system whole, at any length; argv strings carry no NUL of their own.
std::string pathText(std::string_view path) { return std::string(path); }

// Never blocks in the open (a FIFO or a device could otherwise hang it) and never takes a
// terminal as the controlling one.
constexpr int kOpenFlags = O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

// A chain of symbolic links longer than this is a loop, as the system itself counts.
constexpr int kMostLinks = 40;

// The target of the run, from createRecordFile to the end of the process. The handlers of
// ending signals read `folder`, `newNameText` and the new file's identity, so those are
// complete before `pending` is set.
struct Target {
  std::uintptr_t handle = 0;  // the RecordFile handle given out: the new file, or `existing`
  int folder = -1;            // the folder where the target stands, links resolved
  std::string name;           // the target's name in `folder`
  std::string newName;        // the new file's name of its own in `folder`
  const char* newNameText = "";
  int existing = -1;  // the existing target, open for writing and locked; -1: none
  dev_t newDevice = 0;
  ino_t newInode = 0;
  bool made = false;  // the new file was made (and is to be removed unless it takes the name)
  bool existedAtOpening = false;
  bool inPlace = false;
  InPlaceCause cause = InPlaceCause::none;
  volatile std::sig_atomic_t pending = 0;  // the new file is removed at the end
};
Target target;

bool sameEntry(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Of a standard stream's file: the very file, or one seen through a mirror of its folder.
bool sameIdentity(const struct stat& a, const struct stat& b) {
  if (sameEntry(a, b)) return true;
  // A mirror of the folder (FUSE, NFS, SMB) shows the same file on another device, mostly
  // with the same inode number; its size and time to the nanosecond tell it from a stranger.
  return a.st_ino == b.st_ino && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

bool isTarget(const RecordFile& file) { return file.handle != 0 && file.handle == target.handle; }

// The descriptor whose file a comparison looks at: of the target, the existing file.
int identityDescriptor(const RecordFile& file) {
  if (file.handle == 0) return -1;
  if (isTarget(file)) return target.existing;
  return descriptorOf(file);
}

// Keeps `descriptor` as the record file when it is a regular file, else closes it.
std::uint16_t adoptRegular(RecordFile& file, int descriptor) {
  struct stat status {};
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(descriptor);
    return kAccessDenied;
  }
  const int statusFlags = ::fcntl(descriptor, F_GETFL);
  if (statusFlags >= 0) ::fcntl(descriptor, F_SETFL, statusFlags & ~O_NONBLOCK);
  file.handle = static_cast<std::uintptr_t>(descriptor) + 1;
  file.position = 0;
  return kSuccess;
}

void closeIfOpen(int& descriptor) {
  if (descriptor >= 0) ::close(descriptor);
  descriptor = -1;
}

// Closes what a target holds but the handle given out, which is its holder's to close.
void closeTarget(Target& t) {
  if (t.inPlace) t.existing = -1;  // the handle given out was this descriptor
  closeIfOpen(t.existing);
  closeIfOpen(t.folder);
  t.handle = 0;
  t.inPlace = false;
}

// false when another process holds the lock. A file system without locks (some network
// mounts answer ENOLCK) locks nothing and refuses nothing.
bool lockExclusively(int descriptor) {
  while (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    return errno != EWOULDBLOCK;
  }
  return true;
}

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Follows the symbolic links at `path` to where the file stands (or would stand, for a link
// that dangles), each link only where a hardened kernel follows it. `status` is what stands
// there; `exists` false when nothing does.
std::uint16_t resolveLinks(std::string& path, struct stat& status, bool& exists) {
  for (int hop = 0; hop <= kMostLinks; ++hop) {
    if (::lstat(path.c_str(), &status) != 0) {
      if (errno != ENOENT) return errorCodeFor(errno);
      exists = false;
      return kSuccess;
    }
    if (!S_ISLNK(status.st_mode)) {
      exists = true;
      return kSuccess;
    }
    struct stat folder {};
    if (::stat(folderOf(path).c_str(), &folder) != 0) return errorCodeFor(errno);
    if (!linkIsFollowed(status, folder, ::geteuid())) return kLinkNotFollowed;
    std::string link(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 255) + 1, '\0');
    const ssize_t length = ::readlink(path.c_str(), link.data(), link.size());
    if (length < 0) return errorCodeFor(errno);
    if (static_cast<std::size_t>(length) >= link.size()) return kPathNotFound;  // grew meanwhile
    link.resize(static_cast<std::size_t>(length));
    const std::size_t slash = path.rfind('/');
    path = link.starts_with('/') || slash == std::string::npos ? link
                                                               : path.substr(0, slash + 1) + link;
  }
  return errorCodeFor(ELOOP);
}

// A sticky folder lets only the target's owner, the folder's owner and root rename over the
// target (EPERM for anyone else), which the opening can know.
bool stickyFolderRefusesRename(int folder, const struct stat& old) {
  struct stat status {};
  if (::fstat(folder, &status) != 0 || (status.st_mode & S_ISVTX) == 0) return false;
  const uid_t user = ::geteuid();
  return user != 0 && old.st_uid != user && status.st_uid != user;
}

InPlaceCause causeOfLostParts(std::uint8_t lost) {
  if ((lost & kKeptOwner) != 0) return InPlaceCause::owner;
  if ((lost & kKeptGroup) != 0) return InPlaceCause::group;
  return InPlaceCause::attributes;
}

// Removes the new file made in `t`, only while its name is still the very file made.
void removeNewFile(const Target& t) {
  struct stat status {};
  if (::fstatat(t.folder, t.newNameText, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
      status.st_dev == t.newDevice && status.st_ino == t.newInode) {
    ::unlinkat(t.folder, t.newNameText, 0);
  }
}

// The target written in place, for `cause`: the existing file is the record file.
std::uint16_t writeInPlace(Target& t, InPlaceCause cause) {
  t.inPlace = true;
  t.cause = cause;
  t.handle = static_cast<std::uintptr_t>(t.existing) + 1;
  return kSuccess;
}

// The ending signals are held from before the new file is made until createRecordFile has set
// its removal at the end (or removed it), so that no signal between leaves it behind.
std::uint16_t openTarget(Target& t, std::string where) {
  struct stat status {};
  bool exists = false;
  if (const std::uint16_t code = resolveLinks(where, status, exists); code != kSuccess) {
    return code;
  }
  // Something that is there but is no regular file (a directory, a FIFO, a device) is left
  // alone, not even opened.
  if (exists && !S_ISREG(status.st_mode)) return kAccessDenied;
  const std::size_t slash = where.rfind('/');
  const std::string folder = folderOf(where);
  t.name = slash == std::string::npos ? where : where.substr(slash + 1);
  if (t.name.empty()) return kAccessDenied;  // a folder's path, "USERS.DAT/"
  t.folder = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (t.folder < 0) return errorCodeFor(errno);

  struct stat old {};
  if (exists) {
    // No O_TRUNC, and nothing is ever written to it unless it is written in place.
    const int descriptor = ::openat(t.folder, t.name.c_str(), O_WRONLY | O_NOFOLLOW | kOpenFlags);
    if (descriptor < 0) return errorCodeFor(errno == ELOOP ? EACCES : errno);
    RecordFile opened = {};
    if (const std::uint16_t code = adoptRegular(opened, descriptor); code != kSuccess) return code;
    t.existing = descriptorOf(opened);
    if (!lockExclusively(t.existing)) return kSharingViolation;
    if (::fstat(t.existing, &old) != 0) return errorCodeFor(errno);
    if (const std::uint8_t lost = partsThatCannotBeKept(old); lost != 0) {
      return writeInPlace(t, causeOfLostParts(lost));
    }
    if (stickyFolderRefusesRename(t.folder, old))
      return writeInPlace(t, InPlaceCause::stickyFolder);
  }

  holdEndingSignals();
  const int descriptor = createNewFile(t.folder, t.name, O_WRONLY | O_NONBLOCK | O_NOCTTY,
                                       exists ? 0600 : 0666, t.newName);
  if (descriptor < 0) {
    const int error = errno;
    // Write permission on the file but not on its folder: the file itself is written.
    if (exists && (error == EACCES || error == EPERM)) {
      return writeInPlace(t, InPlaceCause::folderTakesNoNewFile);
    }
    return errorCodeFor(error);
  }
  t.newNameText = t.newName.c_str();
  struct stat newStatus {};
  ::fstat(descriptor, &newStatus);
  t.newDevice = newStatus.st_dev;
  t.newInode = newStatus.st_ino;
  t.made = true;
  if (exists) {
    if (const std::uint8_t lost = keepAttributes(t.existing, descriptor); lost != 0) {
      ::close(descriptor);
      removeNewFile(t);
      t.made = false;
      return writeInPlace(t, causeOfLostParts(lost));
    }
  }
  RecordFile opened = {};
  if (const std::uint16_t code = adoptRegular(opened, descriptor); code != kSuccess) return code;
  t.handle = opened.handle;
  return kSuccess;
}

}  // namespace

std::uint16_t openRecordFile(RecordFile& file, std::string_view path,
                             std::uint16_t /*recordSize*/) {
  const int descriptor = ::open(pathText(path).c_str(), O_RDONLY | kOpenFlags);
  if (descriptor < 0) return errorCodeFor(errno);
  return adoptRegular(file, descriptor);
}

std::uint16_t createRecordFile(RecordFile& file, std::string_view path,
                               std::uint16_t /*recordSize*/) {
  // Made aside, so that a failure leaves an earlier target (a program converts once; tests in
  // one process do more) as it was.
  Target made;
  const std::uint16_t code = openTarget(made, pathText(path));
  if (code != kSuccess) {
    if (made.handle != 0 && !made.inPlace) ::close(static_cast<int>(made.handle - 1));
    if (made.made) removeNewFile(made);
    closeTarget(made);
    releaseEndingSignals();
    return code;
  }
  discardUnstartedRecordFiles();
  closeTarget(target);
  target.folder = made.folder;
  target.name = std::move(made.name);
  target.newName = std::move(made.newName);
  target.newNameText = target.newName.c_str();
  target.existing = made.existing;
  target.existedAtOpening = made.existing >= 0;
  target.newDevice = made.newDevice;
  target.newInode = made.newInode;
  target.made = made.made;
  target.inPlace = made.inPlace;
  target.cause = made.cause;
  target.handle = made.handle;
  if (!target.inPlace) {
    target.pending = 1;
    setEndingSignalStep(discardUnstartedRecordFiles);
  }
  releaseEndingSignals();
  file.handle = target.handle;
  file.position = 0;
  return kSuccess;
}

std::uint16_t emptyRecordFile(RecordFile& file) {
  if (file.handle == 0) return kFileNotOpen;
  if (::ftruncate(descriptorOf(file), 0) != 0) return errorCodeFor(errno);
  if (::lseek(descriptorOf(file), 0, SEEK_SET) != 0) return errorCodeFor(errno);
  file.position = 0;
  return kSuccess;
}

std::uint16_t closeRecordFile(RecordFile& file) {
  if (file.handle == 0) return kFileNotOpen;
  const int descriptor = descriptorOf(file);
  if (isTarget(file)) {
    target.handle = 0;  // closed now; the new file, if any, is still removed at the end
    if (target.inPlace) target.existing = -1;
  }
  file.handle = 0;
  std::uint16_t code = kSuccess;
  while (::fsync(descriptor) != 0) {
    if (errno == EINTR) continue;
    // A file system that has no way to flush to the disk (EINVAL, ENOSYS) loses nothing by it;
    // every other error is a write that did not reach the disk.
    if (errno != EINVAL && errno != ENOSYS) code = errorCodeFor(errno);
    break;
  }
  // Linux closes the descriptor even when close reports EINTR; the data is flushed by then.
  if (::close(descriptor) != 0 && errno != EINTR && code == kSuccess) code = errorCodeFor(errno);
  return code;
}

namespace {

// One piece of the new file at a time, in static storage.
unsigned char copyPiece[64 * 1024];

std::uint16_t copyNewFileIntoTarget() {
  const int from = ::openat(target.folder, target.newNameText, O_RDONLY | O_NOFOLLOW | kOpenFlags);
  if (from < 0) {
    const int error = errno;
    discardUnstartedRecordFiles();
    return errorCodeFor(error);
  }
  struct stat status {};
  std::uint16_t code = kSuccess;
  if (::fstat(from, &status) != 0 || status.st_dev != target.newDevice ||
      status.st_ino != target.newInode) {
    code = kAccessDenied;  // not the file made
  } else if (::ftruncate(target.existing, 0) != 0) {
    code = errorCodeFor(errno);
  }
  for (off_t at = 0; code == kSuccess;) {
    const ssize_t got = ::pread(from, copyPiece, sizeof copyPiece, at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) code = errorCodeFor(errno);
    if (got <= 0) break;
    for (ssize_t done = 0; code == kSuccess && done < got;) {
      const ssize_t put = ::pwrite(target.existing, copyPiece + done,
                                   static_cast<std::size_t>(got - done), at + done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) code = put == 0 ? kDiskWriteError : errorCodeFor(errno);
      if (put > 0) done += put;
    }
    at += got;
  }
  ::close(from);
  while (code == kSuccess && ::fsync(target.existing) != 0) {
    if (errno == EINTR) continue;
    if (errno != EINVAL && errno != ENOSYS) code = errorCodeFor(errno);
    break;
  }
  discardUnstartedRecordFiles();
  if (code == kSuccess) target.cause = InPlaceCause::renameRefused;
  return code;
}

// The system refused the rename over the target (a sticky folder, a mount point, another file
// system): the target itself takes the new file's bytes, and the new file goes. No signal cuts
// the copy apart: with the new file removed at its end, the target would hold neither the old
// records nor the new ones.
std::uint16_t copyIntoTarget() {
  holdEndingSignals();
  const std::uint16_t code = copyNewFileIntoTarget();
  releaseEndingSignals();
  return code;
}

}  // namespace

std::uint16_t replaceRecordFile(RecordFile& file, const RecordFile& source) {
  std::uint16_t code = kSuccess;
  if (file.handle != 0) {
    const bool ofTarget = isTarget(file);
    code = closeRecordFile(file);
    if (!ofTarget) return code;
  }
  if (!target.pending) return target.inPlace ? code : kFileNotOpen;
  if (code == kSuccess) {
    // The name is looked at once more, right before it changes hands: what stands there now
    // (through a link swapped in meanwhile too) must not be the userbase, by its identity or
    // its bytes, nor a standard stream's file.
    struct stat named {};
    struct stat other {};
    const int sourceDescriptor = source.handle == 0 ? -1 : descriptorOf(source);
    const int now = ::openat(target.folder, target.name.c_str(), O_RDONLY | kOpenFlags);
    if (now >= 0 && ::fstat(now, &named) == 0) {
      if (sourceDescriptor >= 0 && ::fstat(sourceDescriptor, &other) == 0 &&
          (sameEntry(named, other) || sameBytes(now, sourceDescriptor))) {
        code = kAccessDenied;
      }
      for (int stream = STDIN_FILENO; stream <= STDERR_FILENO && code == kSuccess; ++stream) {
        if (::fstat(stream, &other) == 0 && S_ISREG(other.st_mode) && sameIdentity(named, other)) {
          code = kAccessDenied;
        }
      }
    }
    if (now >= 0) ::close(now);
  }
  if (code == kSuccess) {
    // Still the very file made: nothing else may take the target's name.
    struct stat made {};
    if (::fstatat(target.folder, target.newNameText, &made, AT_SYMLINK_NOFOLLOW) != 0) {
      // The folder removed meanwhile (with the new file in it): the path is gone.
      code = errno == ENOENT ? kPathNotFound : errorCodeFor(errno);
    } else if (made.st_dev != target.newDevice || made.st_ino != target.newInode) {
      code = kAccessDenied;
    }
  }
  if (code == kSuccess) {
    // A target that was not there at the opening was never asked about: the name is taken only
    // while it is free.
    const int renamed =
        target.existedAtOpening
            ? ::renameat(target.folder, target.newNameText, target.folder, target.name.c_str())
            : renameIntoFreeName(target.folder, target.newNameText, target.name.c_str());
    if (renamed != 0) {
      const int error = errno;
      if (target.existedAtOpening && (error == EPERM || error == EBUSY || error == EXDEV)) {
        return copyIntoTarget();
      }
      code = error == ENOENT ? kPathNotFound : error == EEXIST ? kFileExists : errorCodeFor(error);
    }
  }
  if (code != kSuccess) {
    discardUnstartedRecordFiles();  // the old target stays
    return code;
  }
  target.pending = 0;
  // The rename itself reaches the disk only with its folder.
  while (::fsync(target.folder) != 0) {
    if (errno == EINTR) continue;
    if (errno != EINVAL && errno != ENOSYS) return errorCodeFor(errno);
    break;
  }
  return kSuccess;
}

void discardUnstartedRecordFiles() {
  if (!target.pending) return;
  target.pending = 0;
  // Only the file this run made: never a file that someone put in its place.
  struct stat status {};
  if (::fstatat(target.folder, target.newNameText, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
      status.st_dev == target.newDevice && status.st_ino == target.newInode) {
    ::unlinkat(target.folder, target.newNameText, 0);
  }
}

std::uint16_t atEnd(const RecordFile& file, bool& result) {
  if (file.handle == 0) return kFileNotOpen;
  struct stat status {};
  if (::fstat(descriptorOf(file), &status) != 0) return errorCodeFor(errno);
  result = file.position >= static_cast<std::uint64_t>(status.st_size);
  return kSuccess;
}

std::uint16_t readRecord(RecordFile& file, std::span<std::uint8_t> record) {
  if (file.handle == 0) return kFileNotOpen;
  std::size_t done = 0;
  while (done < record.size()) {
    const ssize_t got = ::read(descriptorOf(file), record.data() + done, record.size() - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      return errorCodeFor(errno);
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
    file.position += static_cast<std::uint64_t>(got);
  }
  return done == record.size() ? kSuccess : kDiskReadError;
}

std::uint16_t writeRecord(RecordFile& file, std::span<const std::uint8_t> record) {
  if (file.handle == 0) return kFileNotOpen;
  const std::uint64_t start = file.position;
  std::size_t done = 0;
  std::uint16_t code = kSuccess;
  while (done < record.size()) {
    const ssize_t put = ::write(descriptorOf(file), record.data() + done, record.size() - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      code = errorCodeFor(errno);  // ENOSPC, EFBIG and EDQUOT give kDiskWriteError
      break;
    }
    if (put == 0) {
      code = kDiskWriteError;
      break;
    }
    done += static_cast<std::size_t>(put);
  }
  if (code != kSuccess) {
    // A piece of a record is no record: cut it off, so the file ends on the last whole one.
    if (done > 0 && ::ftruncate(descriptorOf(file), static_cast<off_t>(start)) == 0) {
      ::lseek(descriptorOf(file), static_cast<off_t>(start), SEEK_SET);
    }
    return code;
  }
  file.position = start + done;
  return kSuccess;
}

std::uint16_t findFirstEntry(std::string_view path, std::uint8_t /*attributeMask*/) {
  // Every kind of entry counts (the mask the program uses admits them all), and the path is
  // taken literally: the shell has already expanded any wildcards.
  struct stat status {};
  if (::lstat(pathText(path).c_str(), &status) != 0) return errorCodeFor(errno);
  return kSuccess;
}

bool namesOpenFile(std::string_view path, const RecordFile& file) {
  const int descriptor = identityDescriptor(file);
  if (descriptor < 0) return false;
  struct stat named {};
  struct stat open {};
  if (::stat(pathText(path).c_str(), &named) != 0) return false;
  if (::fstat(descriptor, &open) != 0) return false;
  return sameEntry(named, open);
}

bool sameRecordFile(const RecordFile& a, const RecordFile& b) {
  const int first = identityDescriptor(a);
  const int second = identityDescriptor(b);
  if (first < 0 || second < 0) return false;
  struct stat one {};
  struct stat two {};
  return ::fstat(first, &one) == 0 && ::fstat(second, &two) == 0 && sameEntry(one, two);
}

bool holdsSameBytes(const RecordFile& file, const RecordFile& source) {
  if (!isTarget(file) || target.existing < 0 || source.handle == 0) return false;
  // The target is open for writing only: its bytes are read through a descriptor of its own,
  // of the very file.
  const int reading =
      ::openat(target.folder, target.name.c_str(), O_RDONLY | O_NOFOLLOW | kOpenFlags);
  if (reading < 0) return false;
  struct stat named {};
  struct stat open {};
  const bool same = ::fstat(reading, &named) == 0 && ::fstat(target.existing, &open) == 0 &&
                    sameEntry(named, open) && sameBytes(reading, descriptorOf(source));
  ::close(reading);
  return same;
}

InPlaceCause inPlaceCause() { return target.cause; }

bool isStandardStreamFile(const RecordFile& file) {
  const int descriptor = identityDescriptor(file);
  struct stat open {};
  if (descriptor < 0 || ::fstat(descriptor, &open) != 0) return false;
  for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
    struct stat other {};
    if (::fstat(stream, &other) == 0 && S_ISREG(other.st_mode) && sameIdentity(open, other)) {
      return true;
    }
  }
  return false;
}

PathKind pathKind(std::string_view path) {
  struct stat status {};
  if (::stat(pathText(path).c_str(), &status) != 0) return PathKind::unknown;
  if (S_ISREG(status.st_mode)) return PathKind::file;
  return S_ISDIR(status.st_mode) ? PathKind::folder : PathKind::other;
}
