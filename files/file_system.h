// Plain file operations, each platform's own (POSIX descriptors, Windows handles, the test
// platform's files in memory): open, read and write at a position, truncate, sync, close, lock,
// what a file or a name is, rename, remove. They know no rule of the program's: which file may
// be replaced, when, and what is cut or removed on a failure is decided once above them, by the
// record files (record_file.cpp) and the target (target_file.cpp).
//
// Every operation returns an error code (0 for success); where a rule above must tell one
// failure from another, the operation says which code it gives.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// An open file: the system's handle + 1 (a descriptor, a Windows HANDLE, an index into the test
// platform's table); 0: none.
using FileHandle = std::uintptr_t;

// The folder a name stands in, open for operations on names in it. POSIX keeps a descriptor of
// it (so a folder renamed meanwhile is still the one); Windows and the test platform keep its
// path, with the separator that ends it (empty: the current folder).
struct Folder {
  std::uintptr_t handle = 0;  // the descriptor + 1; 0: none
  std::string path;
};

// What stands at a name, or what a file open is.
enum class EntryKind : std::uint8_t { none, file, folder, other };

// What tells one file from another. `device` and `index` are the device and inode (the volume
// serial number and the file index on Windows); `modified` is the time of the last change as
// the system keeps it (nanoseconds on POSIX, 100 ns units on Windows, the test platform's
// clock), for the mirror rule of sameFile.
struct FileInfo {
  EntryKind kind = EntryKind::none;
  std::uint64_t device = 0;
  std::uint64_t index = 0;
  std::uint64_t size = 0;
  std::int64_t modified = 0;
};

// The very entry: the same device and index.
inline bool sameEntry(const FileInfo& a, const FileInfo& b) {
  if (a.kind == EntryKind::none || b.kind == EntryKind::none) return false;
  return a.device == b.device && a.index == b.index;
}

// The same file as a standard stream's is told apart: the same device and index, or, seen
// through a mirror of its folder on another device (FUSE, NFS, SMB), the same index, size and
// time of the last change. (The userbase is told by sameEntry and by its bytes: a mirror may
// number the inodes itself or keep only whole seconds, and a fresh file system gives the same
// numbers, sizes and times to files that have nothing in common.)
inline bool sameFile(const FileInfo& a, const FileInfo& b) {
  if (a.kind == EntryKind::none || b.kind == EntryKind::none) return false;
  if (a.index != b.index) return false;
  return a.device == b.device || (a.size == b.size && a.modified == b.modified);
}

// A code of its own: renameReplacing was refused by the system over an existing file that may
// still be written (POSIX: EPERM in a sticky folder, EBUSY at a mount point, EXDEV across file
// systems), so the file can only be written in place.
inline constexpr std::uint16_t kRenameRefused = 17;

// Opens the file at `path` (links followed) for reading, never blocking in the open (a FIFO, a
// device) and never taking a terminal as the controlling one. A device name (Windows: NUL, CON)
// fails with kAccessDenied.
std::uint16_t openForReading(std::string_view path, FileHandle& file);

// Follows the links at `path` to where the file stands or would stand (POSIX), and opens that
// folder; `name` is the file's name in it (empty for a path that ends in a separator).
std::uint16_t openFolderOf(std::string_view path, Folder& folder, std::string& name);
void closeFolder(Folder& folder);

// Opens the existing file `name` in `folder` for writing, and for reading where that is
// allowed too, without emptying it and without following a link at the name (a link there:
// kAccessDenied). On Windows the open is also its lock (others may only read it): a file
// another program holds gives kSharingViolation; a file with the read-only attribute gives
// kAccessDenied.
std::uint16_t openForWriting(const Folder& folder, const std::string& name, FileHandle& file);

// Opens the existing file `name` in `folder` for reading, without following a link at the name.
std::uint16_t openNamedForReading(const Folder& folder, const std::string& name, FileHandle& file);

// The longest name, in bytes, an entry of `folder` may have.
std::size_t longestName(const Folder& folder);

// A number that differs from call to call and from process to process (a clock, the process
// number): what a new file's name of its own is drawn from.
std::uint64_t newFileStir();

// Makes the file `name` in `folder`, only when nothing stands there (kFileExists otherwise),
// with the permission bits `mode` (POSIX), and opens it for reading and writing. A folder that
// takes no new file (no write permission on it) gives kAccessDenied.
std::uint16_t createNewFile(const Folder& folder, const std::string& name, std::uint32_t mode,
                            FileHandle& file);

// Whether a new file could be made in `folder` as far as permissions tell, asked without making
// one (POSIX: write and search permission on the folder for the effective user; Windows: true,
// the first try tells).
bool mayCreateIn(const Folder& folder, const std::string& name);

// Locks the open file against every other process's lock, until it is closed: kSharingViolation
// when another holds it. A file system without locks locks nothing and refuses nothing; on
// Windows the sharing mode of the open is the lock, and this does nothing.
std::uint16_t lockFile(FileHandle file);

// Reads from `position` until `bytes` is full or the file ends: `got` the bytes read.
std::uint16_t readAt(FileHandle file, std::uint64_t position, std::span<std::uint8_t> bytes,
                     std::size_t& got);

// Writes `bytes` at `position`, all of them or until the file takes no more: `placed` the bytes
// written. A full disk, a file size limit or a quota give kDiskWriteError.
std::uint16_t writeAt(FileHandle file, std::uint64_t position, std::span<const std::uint8_t> bytes,
                      std::size_t& placed);

// Cuts the file (or extends it) to `size` bytes.
std::uint16_t truncateFile(FileHandle file, std::uint64_t size);

// Flushes the file to the disk. A file system that has no way to flush loses nothing by it.
std::uint16_t syncFile(FileHandle file);

// Closes the file; `file` is 0 afterwards, closed even when the close reports an error.
std::uint16_t closeFile(FileHandle& file);

// What the open file is.
std::uint16_t fileInfo(FileHandle file, FileInfo& info);

// What stands at `name` in `folder`, at `path`, or at a standard stream (0 input, 1 output,
// 2 error); a link at the name is followed only with `followLinks`. Nothing there: kind none,
// with the code kFileNotFound (or kPathNotFound where a folder on the way is missing).
std::uint16_t nameInfo(const Folder& folder, const std::string& name, bool followLinks,
                       FileInfo& info);
std::uint16_t pathInfo(std::string_view path, bool followLinks, FileInfo& info);
std::uint16_t standardStreamInfo(int stream, FileInfo& info);

// Gives the file `from` the name `to` in `folder` in one step, replacing what stands there.
// Windows replaces no file that is open without delete sharing (close it first).
// A rename the system refuses over a file that stays writable gives kRenameRefused (POSIX); on
// Windows, a file another program holds open gives kSharingViolation.
std::uint16_t renameReplacing(const Folder& folder, const std::string& from, const std::string& to);

// Gives the file `from` the name `to` in `folder` in one step, only while nothing stands at
// `to` (kFileExists otherwise): POSIX renameat2 with RENAME_NOREPLACE where the system and the
// file system have it, else a hard link and the removal of `from`; Windows MoveFileExW without
// MOVEFILE_REPLACE_EXISTING.
std::uint16_t renameIntoFreeName(const Folder& folder, const std::string& from,
                                 const std::string& to);

// Gives the file `from` in `folder` the name `to` as well (a hard link), where nothing stands at
// `to`; a file system without hard links gives an error.
std::uint16_t linkFile(const Folder& folder, const std::string& from, const std::string& to);

// Flushes the folder's entries to the disk (a rename in it); nothing where the rename itself
// writes through (Windows).
std::uint16_t syncFolder(const Folder& folder);

// Removes `name` in `folder`, which `open` (0: none) has open, and closes `open`. On Windows a
// file open is removed through its handle, at once where the system has POSIX semantics for it
// (the name is gone even while another program holds the file), else closed and then deleted
// by name. Async-signal-safe on POSIX; on Windows safe on another thread once no other uses
// `open`.
std::uint16_t removeFile(const Folder& folder, const std::string& name, FileHandle& open);

// What a file that replaces another keeps of it, as bits: a result names the parts lost.
enum KeptPart : std::uint8_t {
  kKeptOwner = 1,
  kKeptGroup = 2,
  kKeptMode = 4,
  kKeptAccessList = 8,   // POSIX: system.posix_acl_access
  kKeptAttributes = 16,  // every other extended attribute
};

// The parts of the open file `existing` that a new file of this process cannot keep, known
// before one is made: its owner, unless root or that owner; its group, unless root or a member
// (POSIX; nothing on Windows, where a new file takes its folder's access rules).
std::uint8_t partsThatCannotBeKept(FileHandle existing);

// Gives the open file `to` (made by this process) what `from` has: owner and group, access
// list and extended attributes (dropping those it lacks), permission bits (POSIX). Returns the
// parts that could not be kept, 0 when all were.
std::uint8_t keepAttributes(FileHandle from, FileHandle to);

// True when `folder` is sticky and the file open as `existing` belongs to neither this user nor
// the folder's owner (nor is this root): no rename may replace it there (POSIX).
bool stickyFolderRefusesRename(const Folder& folder, FileHandle existing);

// Sets the time of the open file's last change to `modified` (as FileInfo gives it).
std::uint16_t setModifiedTime(FileHandle file, std::int64_t modified);

// The folder for temporary files, with the separator that ends it: TMPDIR, else /tmp (POSIX);
// the system's (Windows).
std::string temporaryFolder();

// The running program's file, its whole path as the system tells it (/proc/self/exe on Linux,
// GetModuleFileName on Windows), and the folder it stands in, with the separator that ends it;
// both empty where the system does not say (a web page's build).
std::string programFile();
std::string programFolder();
