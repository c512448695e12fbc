// Which symbolic links are followed, as a hardened Linux kernel follows them for an open
// (fs.protected_symlinks=1, the default of most distributions), whatever this system's own
// setting: the program resolves a target's links itself, so it applies the rule itself.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

// False for a link (`link`, as lstat gives it) that stands in a sticky, world-writable folder
// (`folder`, as stat gives it; /tmp, a shared upload folder) and is owned neither by `user`
// nor by the folder's owner: another user may have planted it there, pointing anywhere.
inline bool linkIsFollowed(const struct stat& link, const struct stat& folder, uid_t user) {
  const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return !shared || link.st_uid == user || link.st_uid == folder.st_uid;
}
