// What the journal of a target written in place needs of the system: the places where this
// user's journals are kept, whether a folder has room for one, whether a power cut empties it,
// and which machine and which boot wrote one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "files/file_system.h"

// A place for the journals: the folder `base`, opened as the user set it (links followed),
// and the folders `within` it, one in the other, opened without following a link and made
// (0700) where missing. The last is the journal folder.
struct JournalPlace {
  std::string base;
  std::vector<std::string> within;
};

// In the order they are tried. POSIX: $XDG_STATE_HOME/qlmtovel, then the effective user's home
// from the password database (not $HOME, which setpriv and sudo keep) with
// .local/state/qlmtovel, then /var/tmp/qlmtovel-UID. Windows: %LOCALAPPDATA%\qlmtovel. The web
// page: none (it never writes in place).
std::vector<JournalPlace> journalPlaces();

// The bytes a file of this user's may still take in `folder` (statvfs: the blocks free to
// unprivileged users); where the system cannot tell, as many as a file may have.
std::uint16_t freeSpace(const Folder& folder, std::uint64_t& bytes);

// Whether `folder` is on a file system that lives in memory, which a power cut empties (Linux:
// tmpfs and ramfs, told by statfs).
bool emptiedByPowerCut(const Folder& folder);

// What tells this machine from others (/etc/machine-id; the computer's name on Windows), and
// this boot from the ones before it (the kernel's boot id; empty where the system has none, so
// that nothing is taken as of the same boot).
std::string machineId();
std::string bootId();
