// Converts arbitrary Quillmark records into one USERS.DAT record buffer that lives across
// inputs, as the run's buffer lives across records, and traps on any record that breaks the
// layout's rules.
//
// Data layout: byte 0 holds the option flags (bit 0: the security level gives the ACP name;
// bit 1: users may enter EALL messages); bytes 1..4 are the default ACP name as it would stand
// in memory (length byte and three characters, the length taken as it comes); the rest is one
// source record, or two when it is longer than one, the last one padded with zeros.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "records/convert_user.h"

namespace {

constexpr std::size_t kOptionBytes = 5;

TargetUser target{};  // never cleared, like the run's own buffer

struct StringField {
  std::size_t from;  // the source counted string, or kNoSource
  std::size_t to;
  std::size_t capacity;
};

constexpr std::size_t kNoSource = static_cast<std::size_t>(-1);

constexpr StringField kStringFields[] = {
    {0, 0, 30},    {31, 31, 30},         {0, 62, 30},         {0, 93, 30},     {62, 124, 15},
    {78, 140, 30}, {kNoSource, 171, 30}, {kNoSource, 202, 3}, {103, 323, 8},   {94, 332, 8},
    {112, 341, 8}, {kNoSource, 350, 8},  {121, 359, 8},       {1284, 405, 80},
};

void check(const SourceUser& source, const ConversionOptions& options) {
  const std::uint8_t* out = target.bytes.data();
  const std::uint8_t* in = source.bytes.data();
  // Never written, so still 0 from the start of the run.
  if (out[403] != 0) __builtin_trap();
  for (std::size_t i = 507; i <= 524; ++i) {
    if (out[i] != 0) __builtin_trap();
  }
  for (std::size_t i = 636; i < 1000; ++i) {
    if (out[i] != 0) __builtin_trap();
  }
  for (const StringField& field : kStringFields) {
    const std::size_t kept = out[field.to];
    if (kept > field.capacity) __builtin_trap();
    if (field.from == kNoSource) continue;
    if (kept != std::min<std::size_t>(in[field.from], field.capacity)) __builtin_trap();
    if (std::memcmp(out + field.to + 1, in + field.from + 1, kept) != 0) __builtin_trap();
  }
  if (std::memcmp(out + 368, out + 372, 4) != 0) __builtin_trap();
  if (out[535] != (options.allowEall ? 1 : 0)) __builtin_trap();
  if (out[214] != in[943]) __builtin_trap();
  if (std::memcmp(out + 255, in + 1165, 4) != 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kOptionBytes) return 0;
  ConversionOptions options{};
  options.useSecLevelAsAcp = (data[0] & 1) != 0;
  options.allowEall = (data[0] & 2) != 0;
  std::memcpy(options.defaultAcpName.bytes.data(), data + 1, 4);
  data += kOptionBytes;
  size -= kOptionBytes;

  const int records = size > kSourceUserSize ? 2 : 1;
  for (int k = 0; k < records; ++k) {
    SourceUser source{};
    const std::size_t taken = std::min(size, kSourceUserSize);
    std::memcpy(source.bytes.data(), data, taken);
    data += taken;
    size -= taken;
    convertUser(source, options, target);
    check(source, options);
  }
  return 0;
}
