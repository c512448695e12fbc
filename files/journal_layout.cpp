/*
 * Turns a JournalHeader into the bytes that open a journal and back, and derives the journal's
 * file name from the target's path. Encoding writes the fixed part at set offsets, appends the
 * texts and the first record, then fills in the size and last the checksum. Decoding goes the
 * other way and trusts no length before it has compared it with the bytes at hand. The same
 * checksum function serves the header, the old bytes and the name.
 */
#include "files/journal_layout.h"

#include <cstring>

namespace {

constexpr std::uint8_t kMagic[8] = {'Q', 'L', 'M', 'J', 'R', 'N', 'L', 0x1A};
constexpr std::size_t kHeaderChecksumAt = 72;
// A header that says it is larger than this is none: paths and ids are short, a record too.
constexpr std::size_t kLongestHeader = 1 << 20;

// Overwrites bytes that must exist already: `out` is not grown. With `at` 12 and 4 bytes, the
// value 0x0134 is stored as 34 01 00 00.
void put(std::vector<std::uint8_t>& out, std::size_t at, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[at + static_cast<std::size_t>(i)] = (value >> (8 * i)) & 0xFF;
}

std::uint64_t get(std::span<const std::uint8_t> in, std::size_t at, int bytes) {
  std::uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) {
    // Widened before the shift, since a byte promoted to int could not be shifted by 32 or more.
    value |= static_cast<std::uint64_t>(in[at + static_cast<std::size_t>(i)]) << (8 * i);
  }
  return value;
}

void putText(std::vector<std::uint8_t>& out, const std::string& text) {
  // The length field has 16 bits, so a longer text is cut to its first 65535 bytes.
  const std::size_t length = text.size() < 0xFFFF ? text.size() : 0xFFFF;
  out.push_back(length & 0xFF);
  out.push_back((length >> 8) & 0xFF);
  out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
}

// Moves `at` past the text, so that calls in a row read the texts in the order they were written.
// Both the length field and the text must lie inside `in`.
bool getText(std::span<const std::uint8_t> in, std::size_t& at, std::string& text) {
  if (at + 2 > in.size()) return false;
  const std::size_t length = get(in, at, 2);
  at += 2;
  if (at + length > in.size()) return false;
  text.assign(reinterpret_cast<const char*>(in.data() + at), length);
  at += length;
  return true;
}

// Covers bytes 0 to 71 and then from 80 on, as one continued hash: the field at 72 cannot cover
// itself.
std::uint64_t headerChecksum(std::span<const std::uint8_t> header) {
  std::uint64_t hash = checksum(header.first(kHeaderChecksumAt));
  return checksum(header.subspan(kHeaderChecksumAt + 8), hash);
}

}  // namespace

std::uint64_t checksum(std::span<const std::uint8_t> bytes, std::uint64_t hash) {
  // The product is meant to wrap at 64 bits. No bytes leave `hash` as it was.
  for (const std::uint8_t byte : bytes) {
    hash ^= byte;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

std::vector<std::uint8_t> encodeJournalHeader(const JournalHeader& header) {
  std::vector<std::uint8_t> out(kJournalFixedPart, 0);
  std::memcpy(out.data(), kMagic, sizeof kMagic);
  put(out, 8, kJournalVersion, 2);
  put(out, 16, header.device, 8);
  put(out, 24, header.index, 8);
  put(out, 32, header.oldSize, 8);
  put(out, 40, static_cast<std::uint64_t>(header.oldModified), 8);
  put(out, 48, header.oldMode, 4);
  put(out, 52, header.recordSize, 4);
  put(out, 56, header.newSize, 8);
  put(out, 64, header.oldChecksum, 8);
  putText(out, header.machineId);
  putText(out, header.bootId);
  putText(out, header.shownPath);
  putText(out, header.resolvedPath);
  const std::size_t record = header.firstRecord.size();
  for (int i = 0; i < 4; ++i) out.push_back((record >> (8 * i)) & 0xFF);
  out.insert(out.end(), header.firstRecord.begin(), header.firstRecord.end());
  // The size is known only now, and it must be in place before the checksum, which covers it.
  put(out, 12, out.size(), 4);
  put(out, kHeaderChecksumAt, headerChecksum(out), 8);
  return out;
}

std::size_t journalHeaderSize(std::span<const std::uint8_t> first) {
  if (first.size() < 16 || std::memcmp(first.data(), kMagic, sizeof kMagic) != 0) return 0;
  if (get(first, 8, 2) != kJournalVersion) return 0;
  const std::size_t size = get(first, 12, 4);
  // The least size is 92: the fixed 80, four empty texts of 2 bytes each and the 4-byte length of
  // an empty record.
  return size >= kJournalFixedPart + 2 * 4 + 4 && size <= kLongestHeader ? size : 0;
}

bool decodeJournalHeader(std::span<const std::uint8_t> bytes, JournalHeader& header,
                         std::size_t& size) {
  size = journalHeaderSize(bytes);
  if (size == 0 || bytes.size() < size) return false;
  const std::span<const std::uint8_t> in = bytes.first(size);
  // Checked before a field is taken over, so a damaged header leaves `header` untouched up to
  // here.
  if (get(in, kHeaderChecksumAt, 8) != headerChecksum(in)) return false;
  header.device = get(in, 16, 8);
  header.index = get(in, 24, 8);
  header.oldSize = get(in, 32, 8);
  header.oldModified = static_cast<std::int64_t>(get(in, 40, 8));
  header.oldMode = static_cast<std::uint32_t>(get(in, 48, 4));
  header.recordSize = static_cast<std::uint32_t>(get(in, 52, 4));
  header.newSize = get(in, 56, 8);
  header.oldChecksum = get(in, 64, 8);
  std::size_t at = kJournalFixedPart;
  if (!getText(in, at, header.machineId) || !getText(in, at, header.bootId) ||
      !getText(in, at, header.shownPath) || !getText(in, at, header.resolvedPath)) {
    return false;
  }
  if (at + 4 > in.size()) return false;
  const std::size_t record = get(in, at, 4);
  at += 4;
  // The record must end exactly at H; bytes left over make the header invalid, just as missing
  // ones do.
  if (at + record != in.size()) return false;
  header.firstRecord.assign(in.begin() + static_cast<std::ptrdiff_t>(at), in.end());
  return true;
}

std::string resolvedTargetPath(const std::string& resolvedFolder, const std::string& name) {
  std::string path = resolvedFolder;
  // The separator is read off the path itself: "C:\data" gets '\', "/data" gets '/'. One that ends
  // in a separator gets no second.
  const char separator = path.find('\\') != std::string::npos ? '\\' : '/';
  if (path.empty() || (path.back() != '/' && path.back() != '\\')) path += separator;
  return path + name;
}

std::string journalName(const std::string& resolvedPath) {
  const std::uint64_t hash =
      checksum({reinterpret_cast<const std::uint8_t*>(resolvedPath.data()), resolvedPath.size()});
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text = "qlmtovel-";
  // Takes four bits at a time from the top, so leading zeros are kept and the name has a fixed
  // length.
  for (int shift = 60; shift >= 0; shift -= 4) text += kDigits[(hash >> shift) & 0xF];
  return text + ".journal";
}
