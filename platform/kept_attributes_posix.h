// What a file that replaces another takes over from it on POSIX: owner and group, permission
// bits, the access control list and the other extended attributes (Linux), each of which the
// system may refuse, and which are then told apart.
#pragma once

#include <sys/stat.h>

#include <cstdint>

// The parts of a file's keeping, as bits: a result names those that could not be kept.
enum KeptPart : std::uint8_t {
  kKeptOwner = 1,
  kKeptGroup = 2,
  kKeptMode = 4,
  kKeptAccessList = 8,   // system.posix_acl_access
  kKeptAttributes = 16,  // every other extended attribute
};

// The parts that a new file of this process cannot take over from `old`, known before any is
// tried: its owner, unless this process runs as root or as that owner; its group, unless root
// or a member of it.
std::uint8_t partsThatCannotBeKept(const struct stat& old);

// Gives the file open as `to` (made by this process) what the file open as `from` has: owner
// and group (where the system lets this process), the extended attributes it has (and drops
// those it lacks, an access list that the folder's default gave the new file included), then
// the permission bits, which must come after the owner (a change of owner clears set-user-ID)
// and agree with the access list's mask. Returns the parts that could not be kept, 0 when all
// were.
std::uint8_t keepAttributes(int from, int to);
