// A mirror of a folder through FUSE, for the tests of a userbase that is seen through another
// path which keeps no identity of it. Two ways to lose it, as real mirrors do:
//
//   mirror_fs inodes FOLDER MOUNTPOINT   numbers the inodes itself, in the order it meets the
//                                        names (as sshfs does by default, and SMB with
//                                        noserverino): two mirrors of two folders give their
//                                        first files the same number
//   mirror_fs seconds FOLDER MOUNTPOINT  keeps the inode numbers but shows times in whole
//                                        seconds only
//
// Everything else passes through to FOLDER. The mirror runs in the background once mounted;
// `fusermount3 -u MOUNTPOINT` ends it.
#define FUSE_USE_VERSION 35
#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

int root = -1;
bool wholeSeconds = false;

// The mirror's names are absolute ("/x"); the folder's are relative to it ("x", "." for "/").
const char* relative(const char* path) { return path[1] == '\0' ? "." : path + 1; }

int result(int value) { return value < 0 ? -errno : value; }

void shown(struct stat* status) {
  if (!wholeSeconds) return;
  status->st_atim.tv_nsec = 0;
  status->st_mtim.tv_nsec = 0;
  status->st_ctim.tv_nsec = 0;
}

void* start(struct fuse_conn_info*, struct fuse_config* config) {
  config->use_ino = wholeSeconds ? 1 : 0;
  // No caching of names or attributes: each look comes through, as on a network share.
  config->entry_timeout = 0;
  config->attr_timeout = 0;
  config->negative_timeout = 0;
  return nullptr;
}

int onGetattr(const char* path, struct stat* status, struct fuse_file_info* file) {
  const int done = file != nullptr ? ::fstat(static_cast<int>(file->fh), status)
                                   : ::fstatat(root, relative(path), status, AT_SYMLINK_NOFOLLOW);
  if (done != 0) return -errno;
  shown(status);
  return 0;
}

int onReadlink(const char* path, char* into, size_t size) {
  const ssize_t length = ::readlinkat(root, relative(path), into, size - 1);
  if (length < 0) return -errno;
  into[length] = '\0';
  return 0;
}

int onReaddir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, struct fuse_file_info*,
              enum fuse_readdir_flags) {
  const int descriptor = ::openat(root, relative(path), O_RDONLY | O_DIRECTORY);
  if (descriptor < 0) return -errno;
  DIR* folder = ::fdopendir(descriptor);
  if (folder == nullptr) {
    ::close(descriptor);
    return -errno;
  }
  while (const dirent* entry = ::readdir(folder)) {
    fill(buffer, entry->d_name, nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  }
  ::closedir(folder);
  return 0;
}

int onMknod(const char* path, mode_t mode, dev_t device) {
  return result(::mknodat(root, relative(path), mode, device));
}
int onMkdir(const char* path, mode_t mode) { return result(::mkdirat(root, relative(path), mode)); }
int onUnlink(const char* path) { return result(::unlinkat(root, relative(path), 0)); }
int onRmdir(const char* path) { return result(::unlinkat(root, relative(path), AT_REMOVEDIR)); }
int onSymlink(const char* to, const char* path) {
  return result(::symlinkat(to, root, relative(path)));
}
int onRename(const char* from, const char* to, unsigned int flags) {
  return result(::renameat2(root, relative(from), root, relative(to), flags));
}
int onLink(const char* from, const char* to) {
  return result(::linkat(root, relative(from), root, relative(to), 0));
}
int onChmod(const char* path, mode_t mode, struct fuse_file_info*) {
  return result(::fchmodat(root, relative(path), mode, 0));
}
int onChown(const char* path, uid_t user, gid_t group, struct fuse_file_info*) {
  return result(::fchownat(root, relative(path), user, group, AT_SYMLINK_NOFOLLOW));
}
int onTruncate(const char* path, off_t size, struct fuse_file_info* file) {
  if (file != nullptr) return result(::ftruncate(static_cast<int>(file->fh), size));
  const int descriptor = ::openat(root, relative(path), O_WRONLY);
  if (descriptor < 0) return -errno;
  const int done = result(::ftruncate(descriptor, size));
  ::close(descriptor);
  return done;
}
int onUtimens(const char* path, const struct timespec times[2], struct fuse_file_info*) {
  return result(::utimensat(root, relative(path), times, AT_SYMLINK_NOFOLLOW));
}
int onOpen(const char* path, struct fuse_file_info* file) {
  const int descriptor = ::openat(root, relative(path), file->flags & ~O_NOFOLLOW);
  if (descriptor < 0) return -errno;
  file->fh = static_cast<std::uint64_t>(descriptor);
  return 0;
}
int onCreate(const char* path, mode_t mode, struct fuse_file_info* file) {
  const int descriptor = ::openat(root, relative(path), file->flags, mode);
  if (descriptor < 0) return -errno;
  file->fh = static_cast<std::uint64_t>(descriptor);
  return 0;
}
int onRead(const char*, char* into, size_t size, off_t offset, struct fuse_file_info* file) {
  const ssize_t got = ::pread(static_cast<int>(file->fh), into, size, offset);
  return got < 0 ? -errno : static_cast<int>(got);
}
int onWrite(const char*, const char* from, size_t size, off_t offset, struct fuse_file_info* file) {
  const ssize_t put = ::pwrite(static_cast<int>(file->fh), from, size, offset);
  return put < 0 ? -errno : static_cast<int>(put);
}
int onRelease(const char*, struct fuse_file_info* file) {
  ::close(static_cast<int>(file->fh));
  return 0;
}
int onFsync(const char*, int, struct fuse_file_info* file) {
  return result(::fsync(static_cast<int>(file->fh)));
}
int onStatfs(const char*, struct statvfs* status) { return result(::fstatvfs(root, status)); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || (std::strcmp(argv[1], "inodes") != 0 && std::strcmp(argv[1], "seconds") != 0)) {
    std::fprintf(stderr, "usage: mirror_fs inodes|seconds FOLDER MOUNTPOINT\n");
    return 2;
  }
  wholeSeconds = std::strcmp(argv[1], "seconds") == 0;
  root = ::open(argv[2], O_RDONLY | O_DIRECTORY);
  if (root < 0) {
    std::perror(argv[2]);
    return 1;
  }
  static const fuse_operations operations = [] {
    fuse_operations o{};
    o.init = start;
    o.getattr = onGetattr;
    o.readlink = onReadlink;
    o.readdir = onReaddir;
    o.mknod = onMknod;
    o.mkdir = onMkdir;
    o.unlink = onUnlink;
    o.rmdir = onRmdir;
    o.symlink = onSymlink;
    o.rename = onRename;
    o.link = onLink;
    o.chmod = onChmod;
    o.chown = onChown;
    o.truncate = onTruncate;
    o.utimens = onUtimens;
    o.open = onOpen;
    o.create = onCreate;
    o.read = onRead;
    o.write = onWrite;
    o.release = onRelease;
    o.fsync = onFsync;
    o.statfs = onStatfs;
    return o;
  }();
  char program[] = "mirror_fs";
  // Another user (a test that runs the converter as nobody) may use it too; the folder's own
  // permissions still hold.
  char options[] = "-oallow_other,default_permissions,fsname=mirror_fs";
  char* fuseArguments[] = {program, options, argv[3], nullptr};
  return fuse_main(3, fuseArguments, &operations, nullptr);
}
