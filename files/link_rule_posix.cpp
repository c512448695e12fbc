/*
 * Tests mode bits and owners that the caller has already fetched, without any system call.
 */
#include "files/link_rule_posix.h"

bool linkIsFollowed(const struct stat& link, const struct stat& folder, uid_t user) {
  const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return !shared || link.st_uid == user || link.st_uid == folder.st_uid;
}
