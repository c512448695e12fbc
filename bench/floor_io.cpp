// The I/O floor of a conversion: only the system calls that converting a userbase cannot do
// without, so that the converter's time can be read against it.
//
// Usage: floor_io SOURCE TARGET
//
// Per record, as the converter must: an end test (fstat of the source against the position
// reached), one read of a 1781-byte record, one unbuffered write() of a 1000-byte record. The
// target is created or emptied the way the converter does it (O_CREAT | O_TRUNC, mode 0666
// before the umask). No conversion, no console: the record written is whatever the buffer
// holds. At the end the target is flushed to the disk and closed, both checked, as the
// converter does before its summary. Exit status 0 when the source ended on a record boundary, 1 on
// any failure.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t kSourceBytes = 1781;
constexpr std::size_t kTargetBytes = 1000;

std::array<std::uint8_t, kSourceBytes> sourceBuffer;
std::array<std::uint8_t, kTargetBytes> targetBuffer;

int fail(const char* what, const char* path) {
  std::fprintf(stderr, "floor_io: %s %s: %s\n", what, path, std::strerror(errno));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: floor_io SOURCE TARGET\n");
    return 2;
  }
  const int source = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  if (source < 0) return fail("open", argv[1]);
  const int target = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (target < 0) return fail("create", argv[2]);

  std::uint64_t position = 0;
  for (;;) {
    struct stat status {};
    if (::fstat(source, &status) != 0) return fail("fstat", argv[1]);
    if (position >= static_cast<std::uint64_t>(status.st_size)) break;
    const ssize_t got = ::read(source, sourceBuffer.data(), sourceBuffer.size());
    if (got != static_cast<ssize_t>(sourceBuffer.size())) {
      std::fprintf(stderr, "floor_io: %s: a piece of a record at byte %llu\n", argv[1],
                   static_cast<unsigned long long>(position));
      return 1;
    }
    position += static_cast<std::uint64_t>(got);
    // One byte of the record goes into the output so the read is not dead to the compiler.
    targetBuffer[0] = sourceBuffer[0];
    if (::write(target, targetBuffer.data(), targetBuffer.size()) !=
        static_cast<ssize_t>(targetBuffer.size())) {
      return fail("write", argv[2]);
    }
  }
  if (::fsync(target) != 0) return fail("fsync", argv[2]);
  if (::close(target) != 0) return fail("close", argv[2]);
  return 0;
}
