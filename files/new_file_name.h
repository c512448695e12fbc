// The name of the file a conversion writes beside its target until the conversion is whole:
// a dot (hidden in a listing), the target's name, ".qlmtovel-" and six letters or digits of its
// own, for instance `.USERS.DAT.qlmtovel-k3Z9qa`. Each run makes its file under a name that no
// file had, so that a file found under such a name (a killed run's leftover, or anything the
// operator named so) is never taken for this run's own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::string_view kNewFileMark = ".qlmtovel-";
inline constexpr std::size_t kNewFileUniqueLength = 6;

// The longest name a folder entry may have, in bytes, where the system says nothing else.
inline constexpr std::size_t kLongestNameDefault = 255;

// "." + targetName + kNewFileMark + the six characters that `seed` picks. The target's part is
// cut at the end (never inside a UTF-8 character) so that the whole name has at most
// `longestName` bytes.
std::string newFileName(std::string_view targetName, std::uint64_t seed,
                        std::size_t longestName = kLongestNameDefault);

// A new seed for each try: `previous` and the try's own stir (a clock, the process number)
// mixed so that two runs started at once still draw apart.
std::uint64_t nextNewFileSeed(std::uint64_t previous, std::uint64_t stir);
