// The journal of a target written in place: a header that says which file it is of and what
// that file was, then the target's old bytes, all of them. Numbers are little-endian, least
// significant byte first; a text is a 16-bit length and that many bytes.
//
//   OFFSET  SIZE  DESCRIPTION
//        0     8  magic "QLMJRNL\x1A"
//        8     2  version, 1
//       10     2  0
//       12     4  header size H: where the old bytes begin
//       16     8  the target's device number
//       24     8  the target's inode (file index)
//       32     8  the target's old size, in bytes
//       40     8  its old time of the last change, as FileInfo gives it (signed)
//       48     4  its old permission bits
//       52     4  the record size of the new file
//       56     8  the size the whole new file will have
//       64     8  FNV-1a 64 checksum of the old bytes
//       72     8  FNV-1a 64 checksum of the header's bytes but these 8
//       80     -  texts: the machine id, the boot id, the target's path as given, its path as
//                 resolved (the folder with every link resolved, and the name)
//        -     -  the new file's first record: a 32-bit length and that many bytes (none when
//                 the new file has no record)
//        H  old size  the old bytes
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

inline constexpr std::size_t kJournalFixedPart = 80;
inline constexpr std::uint16_t kJournalVersion = 1;

struct JournalHeader {
  std::uint64_t device = 0;
  std::uint64_t index = 0;
  std::uint64_t oldSize = 0;
  std::int64_t oldModified = 0;
  std::uint32_t oldMode = 0;
  std::uint32_t recordSize = 0;
  std::uint64_t newSize = 0;
  std::uint64_t oldChecksum = 0;
  std::string machineId;
  std::string bootId;
  std::string shownPath;
  std::string resolvedPath;
  std::vector<std::uint8_t> firstRecord;
};

// The header's bytes, H of them (its checksum filled in).
std::vector<std::uint8_t> encodeJournalHeader(const JournalHeader& header);

// Reads a header from the journal's first bytes: false when they are no whole header of this
// version (another file, a journal cut short, a damaged one). `size` := H.
bool decodeJournalHeader(std::span<const std::uint8_t> bytes, JournalHeader& header,
                         std::size_t& size);

// The header size H that the first 16 bytes give, so that a reader knows how much to read;
// 0 when they are no journal's.
std::size_t journalHeaderSize(std::span<const std::uint8_t> first);

// FNV-1a, 64 bits, continued from `hash` (kChecksumStart for a first piece).
inline constexpr std::uint64_t kChecksumStart = 0xcbf29ce484222325ull;
std::uint64_t checksum(std::span<const std::uint8_t> bytes, std::uint64_t hash = kChecksumStart);

// The path of the target `name` in the folder `resolvedFolder` (every link resolved), as the
// journal keeps it: the two joined by the folder's separator.
std::string resolvedTargetPath(const std::string& resolvedFolder, const std::string& name);

// The name of the journal of the target at `resolvedPath` (resolvedTargetPath): "qlmtovel-" and
// its checksum in 16 hexadecimal digits, ".journal". Each target has one name, whatever path it
// was given by.
std::string journalName(const std::string& resolvedPath);

// A journal is written under its name and this ending, and renamed to its name once whole.
inline constexpr std::string_view kJournalPartEnding = ".part";
