// The journal's places on POSIX systems, and what statvfs, statfs and the kernel tell of them.
#include "files/journal_place.h"

#include <pwd.h>
#include <sys/statvfs.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/vfs.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "process/error_codes.h"

namespace {

int descriptorOf(const Folder& folder) { return static_cast<int>(folder.handle - 1); }

// The first line of a small file of the system's, without its line end; empty where it cannot
// be read.
std::string firstLine(const char* path) {
  std::FILE* file = std::fopen(path, "re");
  if (file == nullptr) return {};
  char line[128] = {};
  const bool read = std::fgets(line, sizeof line, file) != nullptr;
  std::fclose(file);
  if (!read) return {};
  std::string text(line);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace

std::vector<JournalPlace> journalPlaces() {
  std::vector<JournalPlace> places;
  // Only an absolute path counts: a relative one would name a folder under wherever the
  // program happens to be started.
  if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/') {
    places.push_back({state, {"qlmtovel"}});
  }
  const uid_t user = ::geteuid();
  if (const struct passwd* entry = ::getpwuid(user);
      entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/') {
    places.push_back({entry->pw_dir, {".local", "state", "qlmtovel"}});
  }
  places.push_back({"/var/tmp", {"qlmtovel-" + std::to_string(user)}});
  return places;
}

std::uint16_t freeSpace(const Folder& folder, std::uint64_t& bytes) {
  struct statvfs status {};
  while (::fstatvfs(descriptorOf(folder), &status) != 0) {
    if (errno == EINTR) continue;
    if (errno == ENOSYS) {
      bytes = std::numeric_limits<std::uint64_t>::max();
      return kSuccess;
    }
    return errorCodeFor(errno);
  }
  bytes = static_cast<std::uint64_t>(status.f_bavail) * static_cast<std::uint64_t>(status.f_frsize);
  return kSuccess;
}

bool emptiedByPowerCut(const Folder& folder) {
#if defined(__linux__)
  constexpr long kTmpfs = 0x01021994;
  constexpr long kRamfs = 0x858458f6;
  struct statfs status {};
  if (::fstatfs(descriptorOf(folder), &status) != 0) return false;
  const long kind = static_cast<long>(status.f_type);
  return kind == kTmpfs || kind == kRamfs;
#else
  (void)folder;
  return false;
#endif
}

std::string machineId() {
  std::string id = firstLine("/etc/machine-id");
  if (id.empty()) id = firstLine("/var/lib/dbus/machine-id");
  if (id.empty()) {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) == 0) id = name;
  }
  return id;
}

std::string bootId() { return firstLine("/proc/sys/kernel/random/boot_id"); }
