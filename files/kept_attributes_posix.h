// What a file that replaces another keeps of it on POSIX descriptors: owner and group,
// permission bits, the access control list and the other extended attributes (Linux), each of
// which the system may refuse, and which are then told apart (KeptPart, file_system.h).
#pragma once

#include <sys/stat.h>

#include <cstdint>

// The parts that a new file of this process cannot take over from `old`, known before any is
// tried: its owner, unless this process runs as root or as that owner; its group, unless root
// or a member of it.
std::uint8_t partsLostToANewFile(const struct stat& old);

// Gives the file open as `to` (made by this process) what the file open as `from` has: owner
// and group (where the system lets this process), the extended attributes it has (and drops
// those it lacks, an access list that the folder's default gave the new file included), then
// the permission bits, which must come after the owner (a change of owner clears set-user-ID)
// and agree with the access list's mask. Returns the parts that could not be kept, 0 when all
// were.
std::uint8_t keepAttributesOf(int from, int to);
