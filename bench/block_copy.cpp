// The floor of a conversion that writes a new file and makes it safe: what any program that
// reads the userbase and writes USERS.DAT the way the converter does must spend, converting
// nothing.
//
// Usage: block_copy SOURCE TARGET [BLOCK_RECORDS]
//
// Reads SOURCE in blocks of BLOCK_RECORDS records of 1781 bytes (by default the converter's
// own block, 1 MiB of target records), copies the first 1000 bytes of every record into a
// block of target records and writes that block to a new file beside TARGET, one read and one
// write a block. At the end the new file is flushed to the disk and closed, both checked, it
// takes TARGET's name in one rename, and the folder is flushed: the steps the converter takes
// before its summary. No console, no end test, no check of the userbase. Exit status 0, or 1 on
// any failure (the new file then removed).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/record_blocks.h"

namespace {

constexpr std::size_t kSourceBytes = 1781;
constexpr std::size_t kTargetBytes = 1000;

std::string newFile;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "block_copy: %s: %s\n", what, std::strerror(errno));
  if (!newFile.empty()) ::unlink(newFile.c_str());
  std::exit(1);
}

// Reads until `length` bytes or the end; the bytes read.
std::size_t readFully(int fd, std::uint8_t* bytes, std::size_t length) {
  std::size_t got = 0;
  while (got < length) {
    const ssize_t n = ::read(fd, bytes + got, length - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail("read");
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

void writeFully(int fd, const std::uint8_t* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail("write");
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
}

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: block_copy SOURCE TARGET [BLOCK_RECORDS]\n");
    return 2;
  }
  const std::string target = argv[2];
  const long blockRecords =
      argc == 4 ? std::strtol(argv[3], nullptr, 10) : static_cast<long>(kBlockRecords);
  if (blockRecords <= 0) {
    std::fprintf(stderr, "block_copy: BLOCK_RECORDS must be a positive number\n");
    return 2;
  }
  const auto records = static_cast<std::size_t>(blockRecords);
  std::vector<std::uint8_t> source(records * kSourceBytes);
  std::vector<std::uint8_t> block(records * kTargetBytes);

  const int in = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  if (in < 0) fail("open source");
  newFile = folderOf(target) + "/.block_copy-" + std::to_string(::getpid());
  const int out = ::open(newFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (out < 0) {
    newFile.clear();
    fail("create");
  }
  for (;;) {
    const std::size_t got = readFully(in, source.data(), source.size());
    const std::size_t whole = got / kSourceBytes;
    for (std::size_t n = 0; n < whole; ++n) {
      std::memcpy(block.data() + n * kTargetBytes, source.data() + n * kSourceBytes, kTargetBytes);
    }
    if (whole > 0) writeFully(out, block.data(), whole * kTargetBytes);
    if (got < source.size()) break;
  }
  if (::fsync(out) != 0) fail("fsync");
  if (::close(out) != 0) fail("close");
  if (::rename(newFile.c_str(), target.c_str()) != 0) fail("rename");
  newFile.clear();
  const int folder = ::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) fail("open folder");
  if (::fsync(folder) != 0) fail("fsync folder");
  ::close(folder);
  ::close(in);
  return 0;
}
