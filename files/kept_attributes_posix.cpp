#include "files/kept_attributes_posix.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/file_system.h"

#if defined(__linux__)
#include <sys/xattr.h>
#endif

namespace {

bool isMemberOf(gid_t group) {
  if (::getegid() == group) return true;
  gid_t groups[256];
  const int count = ::getgroups(256, groups);
  for (int i = 0; i < count; ++i) {
    if (groups[i] == group) return true;
  }
  return false;
}

#if defined(__linux__)
constexpr char kAccessListName[] = "system.posix_acl_access";

// The lists of names and one value at a time, in static storage: a file has few attributes,
// and a value larger than this (64 KiB is Linux's limit) cannot be set either.
char fromNames[65536];
char toNames[65536];
char value[65536];

bool listed(const char* names, ssize_t length, const char* name) {
  for (ssize_t at = 0; at < length; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
    if (std::strcmp(names + at, name) == 0) return true;
  }
  return false;
}

std::uint8_t partOf(const char* name) {
  return std::strcmp(name, kAccessListName) == 0 ? kKeptAccessList : kKeptAttributes;
}

// The security namespace: labels the system gives every file (security.selinux).
bool isSecurityLabel(const char* name) { return std::strncmp(name, "security.", 9) == 0; }

// A file system without extended attributes keeps none and loses none.
bool noneHere(int error) { return error == ENOTSUP || error == ENOSYS; }

std::uint8_t keepExtendedAttributes(int from, int to) {
  std::uint8_t lost = 0;
  const ssize_t fromLength = ::flistxattr(from, fromNames, sizeof fromNames);
  if (fromLength < 0 && !noneHere(errno)) return kKeptAccessList | kKeptAttributes;
  const ssize_t toLength = ::flistxattr(to, toNames, sizeof toNames);
  for (ssize_t at = 0; toLength > 0 && at < toLength;
       at += static_cast<ssize_t>(std::strlen(toNames + at)) + 1) {
    const char* name = toNames + at;
    if (fromLength > 0 && listed(fromNames, fromLength, name)) continue;
    if (::fremovexattr(to, name) != 0 && !isSecurityLabel(name)) {
      lost |= partOf(name);
    }
  }
  for (ssize_t at = 0; fromLength > 0 && at < fromLength;
       at += static_cast<ssize_t>(std::strlen(fromNames + at)) + 1) {
    const char* name = fromNames + at;
    const ssize_t size = ::fgetxattr(from, name, value, sizeof value);
    if (size < 0 || ::fsetxattr(to, name, value, static_cast<std::size_t>(size), 0) != 0) {
      // A security label (SELinux, Smack) is the system's, by its own policy, and no user's to
      // set: a new file gets its own.
      if (!isSecurityLabel(name)) lost |= partOf(name);
    }
  }
  return lost;
}
#else
std::uint8_t keepExtendedAttributes(int, int) { return 0; }
#endif

}  // namespace

std::uint8_t partsLostToANewFile(const struct stat& old) {
  const uid_t user = ::geteuid();
  if (user == 0) return 0;
  std::uint8_t lost = 0;
  if (old.st_uid != user) lost |= kKeptOwner;
  if (!isMemberOf(old.st_gid)) lost |= kKeptGroup;
  return lost;
}

std::uint8_t keepAttributesOf(int from, int to) {
  struct stat old {};
  struct stat made {};
  if (::fstat(from, &old) != 0 || ::fstat(to, &made) != 0) {
    return kKeptOwner | kKeptGroup | kKeptMode | kKeptAccessList | kKeptAttributes;
  }
  std::uint8_t lost = 0;
  if (old.st_uid != made.st_uid || old.st_gid != made.st_gid) {
    const uid_t owner = old.st_uid == made.st_uid ? static_cast<uid_t>(-1) : old.st_uid;
    if (::fchown(to, owner, old.st_gid) != 0) {
      // Tell which of the two was refused: the group alone may still be set.
      if (owner != static_cast<uid_t>(-1)) lost |= kKeptOwner;
      if (old.st_gid != made.st_gid && ::fchown(to, static_cast<uid_t>(-1), old.st_gid) != 0) {
        lost |= kKeptGroup;
      }
    }
  }
  lost |= keepExtendedAttributes(from, to);
  if (::fchmod(to, old.st_mode & 07777) != 0) lost |= kKeptMode;
  return lost;
}
