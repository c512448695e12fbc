// Loaded into the converter with LD_PRELOAD, it plays a file system that reports a lost write
// only when the file is flushed or closed, as network and FUSE file systems do: fsync, fdatasync
// or close of the file whose path ends in QLM_FAIL_PATH (a pattern, where `*` stands for any
// characters: the new file's name of its own) fail with the error number given in
// QLM_FAIL_SYNC or QLM_FAIL_CLOSE. A failing close still closes the descriptor, as Linux does.
//
// It also stops a run at one chosen call on that file: QLM_STOP_CALL names it (write, fsync,
// close, or rename of the file to another name, renameat2 included), QLM_STOP_COUNT which of those
// calls (from 1; default 1). There the call fails with the error number QLM_STOP_ERROR, or the
// signal QLM_STOP_SIGNAL is raised just before the call is made.
//
// And it plays a slow disk for as long as a test needs a run to be in the middle of its
// conversion: while the file QLM_SLOW_WHILE exists, each write to that file waits first, 1 ms
// for every 16,000 bytes (16 target records) it carries, as a disk of 16 MB/s (a USB stick).
#include <dlfcn.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

bool endsWithFailPath(const char* path, std::size_t length) {
  const char* suffix = std::getenv("QLM_FAIL_PATH");
  if (suffix == nullptr) return false;
  const std::string pattern = std::string("*") + suffix;
  return ::fnmatch(pattern.c_str(), std::string(path, length).c_str(), 0) == 0;
}

bool isFailFile(int descriptor) {
  char path[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
  const ssize_t length = ::readlink(link.c_str(), path, sizeof path - 1);
  if (length <= 0) return false;
  return endsWithFailPath(path, static_cast<std::size_t>(length));
}

int errorFor(const char* variable, int descriptor) {
  const char* error = std::getenv(variable);
  if (error == nullptr || !isFailFile(descriptor)) return 0;
  return std::atoi(error);
}

// Counts the calls named `call` on the file; at the chosen one raises the signal (and returns
// 0, so the call goes on) or gives the error number the call is to fail with.
int stopAt(const char* call) {
  const char* stopCall = std::getenv("QLM_STOP_CALL");
  if (stopCall == nullptr || std::strcmp(stopCall, call) != 0) return 0;
  static int calls = 0;
  const char* count = std::getenv("QLM_STOP_COUNT");
  if (++calls != (count == nullptr ? 1 : std::atoi(count))) return 0;
  if (const char* signalNumber = std::getenv("QLM_STOP_SIGNAL")) {
    ::raise(std::atoi(signalNumber));
    return 0;
  }
  const char* error = std::getenv("QLM_STOP_ERROR");
  return error == nullptr ? 0 : std::atoi(error);
}

int stopAtCallOn(const char* call, int descriptor) {
  if (std::getenv("QLM_STOP_CALL") == nullptr || !isFailFile(descriptor)) return 0;
  return stopAt(call);
}

// A name relative to a folder is matched as if it stood after a slash.
int stopAtRenameOf(const char* from) {
  if (std::getenv("QLM_STOP_CALL") == nullptr) return 0;
  const std::string path = std::strchr(from, '/') == nullptr ? std::string("/") + from : from;
  if (!endsWithFailPath(path.c_str(), path.size())) return 0;
  return stopAt("rename");
}

void waitWhileHeld(int descriptor, size_t count) {
  const char* hold = std::getenv("QLM_SLOW_WHILE");
  if (hold == nullptr || !isFailFile(descriptor)) return;
  constexpr size_t kBytesPerMillisecond = 16000;
  for (size_t done = 0; done < count && ::access(hold, F_OK) == 0; done += kBytesPerMillisecond) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

int failWith(int error) {
  errno = error;
  return -1;
}

}  // namespace

extern "C" ssize_t write(int descriptor, const void* bytes, size_t count) {
  if (const int error = stopAtCallOn("write", descriptor); error != 0) return failWith(error);
  waitWhileHeld(descriptor, count);
  static const auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
  return real(descriptor, bytes, count);
}

// The records are written at their positions: a write too, for the stop and the hold.
extern "C" ssize_t pwrite(int descriptor, const void* bytes, size_t count, off_t offset) {
  if (const int error = stopAtCallOn("write", descriptor); error != 0) return failWith(error);
  waitWhileHeld(descriptor, count);
  static const auto real = next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  return real(descriptor, bytes, count, offset);
}

extern "C" ssize_t pwrite64(int descriptor, const void* bytes, size_t count, off_t offset) {
  if (const int error = stopAtCallOn("write", descriptor); error != 0) return failWith(error);
  waitWhileHeld(descriptor, count);
  static const auto real = next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite64");
  return real(descriptor, bytes, count, offset);
}

extern "C" int fsync(int descriptor) {
  if (const int error = stopAtCallOn("fsync", descriptor); error != 0) return failWith(error);
  if (const int error = errorFor("QLM_FAIL_SYNC", descriptor); error != 0) return failWith(error);
  static const auto real = next<int (*)(int)>("fsync");
  return real(descriptor);
}

extern "C" int fdatasync(int descriptor) {
  if (const int error = errorFor("QLM_FAIL_SYNC", descriptor); error != 0) return failWith(error);
  static const auto real = next<int (*)(int)>("fdatasync");
  return real(descriptor);
}

extern "C" int close(int descriptor) {
  static const auto real = next<int (*)(int)>("close");
  if (const int error = stopAtCallOn("close", descriptor); error != 0) {
    real(descriptor);
    return failWith(error);
  }
  const int error = errorFor("QLM_FAIL_CLOSE", descriptor);
  const int result = real(descriptor);
  if (error != 0) return failWith(error);
  return result;
}

extern "C" int rename(const char* from, const char* to) {
  if (const int error = stopAtRenameOf(from); error != 0) return failWith(error);
  static const auto real = next<int (*)(const char*, const char*)>("rename");
  return real(from, to);
}

extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
  if (const int error = stopAtRenameOf(from); error != 0) return failWith(error);
  static const auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
  return real(fromFolder, from, toFolder, to);
}

// The rename that takes only a free name (a target that did not exist at the opening).
extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to,
                         unsigned int flags) {
  if (const int error = stopAtRenameOf(from); error != 0) return failWith(error);
  static const auto real =
      next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
  return real(fromFolder, from, toFolder, to, flags);
}
