// Where the manual is depends on what the build makes and on where the program stands, not on
// the platform: a program in its build tree has its page in doc/ beside it; an installed one
// (a package, a tarball, cmake --install) in share/man/man1/ beside its bin/; a zip's (the
// Windows program's) holds it as qlmtovel.html beside the program. Where none of them stands,
// the help says what the build makes (QLM_MANUAL_BESIDE, see CMakeLists.txt).
#include "files/manual_page.h"

#include <cstdlib>
#include <string_view>

#include "files/file_system.h"

namespace {

bool fileAt(const std::string& path) {
  FileInfo info;
  return pathInfo(path, true, info) == 0 && info.kind == EntryKind::file;
}

// Whether man finds the pages of the folder's share/man: man looks beside each folder of PATH.
bool onSearchPath(const std::string& folder) {
  FileInfo program;
  if (pathInfo(folder, true, program) != 0) return false;
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "";
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string_view entry = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
    FileInfo info;
    if (!entry.empty() && pathInfo(entry, true, info) == 0 && sameEntry(info, program)) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::string documentationPointer() {
  const std::string beside = programFolder();  // ends in its separator, or is empty
  if (!beside.empty()) {
    if (const std::string page = beside + "doc/qlmtovel.1"; fileAt(page)) {
      return "The manual: man -l " + page;
    }
    // The folder above a bin/: the installed page, compressed in a package.
    const std::string folder = beside.substr(0, beside.size() - 1);
    if (const std::size_t slash = folder.rfind('/');
        slash != std::string::npos && folder.substr(slash + 1) == "bin") {
      for (const char* name : {"qlmtovel.1", "qlmtovel.1.gz"}) {
        const std::string page = folder.substr(0, slash + 1) + "share/man/man1/" + name;
        if (!fileAt(page)) continue;
        if (onSearchPath(folder)) return "The manual: man qlmtovel";
        return "The manual: man -l " + page;
      }
    }
    if (fileAt(beside + "qlmtovel.html")) return "The manual: qlmtovel.html, beside the program";
  }
#if QLM_MANUAL_BESIDE
  return "The manual: qlmtovel.html, beside the program";
#else
  return "The manual: man qlmtovel";
#endif
}
