#include "files/new_file_name.h"

namespace {

// Letters and digits only: a name that every file system takes and no shell expands.
constexpr std::string_view kUniqueCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// SplitMix64's finaliser: every bit of the input moves about half the bits of the output.
std::uint64_t mixed(std::uint64_t value) {
  value ^= value >> 30;
  value *= 0xBF58476D1CE4E5B9u;
  value ^= value >> 27;
  value *= 0x94D049BB133111EBu;
  return value ^ (value >> 31);
}

bool isUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string newFileName(std::string_view targetName, std::uint64_t seed, std::size_t longestName) {
  const std::size_t added = 1 + kNewFileMark.size() + kNewFileUniqueLength;
  std::size_t kept = targetName.size();
  if (added + kept > longestName) {
    kept = longestName > added ? longestName - added : 0;
    while (kept > 0 && isUtf8Continuation(targetName[kept])) --kept;
  }
  std::string name;
  name.reserve(added + kept);
  name += '.';
  name += targetName.substr(0, kept);
  name += kNewFileMark;
  std::uint64_t bits = mixed(seed);
  for (std::size_t i = 0; i < kNewFileUniqueLength; ++i) {
    name += kUniqueCharacters[bits % kUniqueCharacters.size()];
    bits /= kUniqueCharacters.size();
  }
  return name;
}

std::uint64_t nextNewFileSeed(std::uint64_t previous, std::uint64_t stir) {
  return mixed(previous + 0x9E3779B97F4A7C15u) ^ stir;
}
