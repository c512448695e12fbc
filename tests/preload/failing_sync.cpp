// Loaded into the converter with LD_PRELOAD, it plays a file system that reports a lost write
// only when the file is flushed or closed, as network and FUSE file systems do: fsync, fdatasync
// or close of the file whose path ends in QLM_FAIL_PATH fail with the error number given in
// QLM_FAIL_SYNC or QLM_FAIL_CLOSE. A failing close still closes the descriptor, as Linux does.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int errorFor(const char* variable, int descriptor) {
  const char* error = std::getenv(variable);
  const char* suffix = std::getenv("QLM_FAIL_PATH");
  if (error == nullptr || suffix == nullptr) return 0;
  char path[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
  const ssize_t length = ::readlink(link.c_str(), path, sizeof path - 1);
  if (length <= 0) return 0;
  path[length] = '\0';
  const std::size_t suffixLength = std::strlen(suffix);
  const auto pathLength = static_cast<std::size_t>(length);
  if (pathLength < suffixLength || std::strcmp(path + pathLength - suffixLength, suffix) != 0) {
    return 0;
  }
  return std::atoi(error);
}

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fsync(int descriptor) {
  if (const int error = errorFor("QLM_FAIL_SYNC", descriptor); error != 0) {
    errno = error;
    return -1;
  }
  static const auto real = next<int (*)(int)>("fsync");
  return real(descriptor);
}

extern "C" int fdatasync(int descriptor) {
  if (const int error = errorFor("QLM_FAIL_SYNC", descriptor); error != 0) {
    errno = error;
    return -1;
  }
  static const auto real = next<int (*)(int)>("fdatasync");
  return real(descriptor);
}

extern "C" int close(int descriptor) {
  static const auto real = next<int (*)(int)>("close");
  const int error = errorFor("QLM_FAIL_CLOSE", descriptor);
  const int result = real(descriptor);
  if (error != 0) {
    errno = error;
    return -1;
  }
  return result;
}
