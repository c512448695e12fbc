// Times the conversion of one user record, in nanoseconds per record, over a few different
// records: typical short texts, every counted string at its longest, and length bytes of 255.
#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "records/convert_user.h"
#include "records/little_endian.h"

namespace {

// Stores a counted string: the length byte at `offset`, the characters right after it. Bytes
// beyond the text keep their former content, and nothing here checks the field's size, so callers
// pass texts that fit.
void putText(SourceUser& user, std::size_t offset, std::string_view text) {
  user.bytes[offset] = static_cast<std::uint8_t>(text.size());
  std::memcpy(user.bytes.data() + offset + 1, text.data(), text.size());
}

SourceUser typicalUser(std::string_view name, std::string_view city, std::int16_t level) {
  SourceUser user{};
  putText(user, kSourceName, name);
  putText(user, kSourceAlias, "Kowal");
  putText(user, kSourceCity, city);
  putText(user, kSourcePhone, "030-1234567");
  putText(user, kSourceDate94, "12/24/96");
  putText(user, kSourceDate103, "01/15/97");
  putText(user, kSourceDate112, "03/02/97");
  putText(user, kSourceDate121, "06/30/97");
  // The cast keeps the bit pattern, so a negative level survives: -1 is stored as 0xFFFF and reads
  // back as -1.
  storeUint16(user.bytes.data() + kSourceSecurityLevel, static_cast<std::uint16_t>(level));
  storeUint16(user.bytes.data() + kSourceWord939, 1234);
  storeInt32(user.bytes.data() + kSourceLong1173, 52100);
  storeInt32(user.bytes.data() + kSourceLong1177, 310);
  putText(user, kSourceComment, "Likes door games");
  return user;
}

SourceUser longestUser() {
  SourceUser user{};
  // Must come before the fields: where only a length byte is set below, as for the comment's 80,
  // the characters counted are these.
  user.bytes.fill('x');
  putText(user, kSourceName, "Maximilian Alexander Kowalczyk");  // 30 characters
  putText(user, kSourceAlias, "The Quick Brown Fox Jumps Over");
  putText(user, kSourceCity, "Neubrandenburg-");
  user.bytes[kSourcePhone] = 30;  // runs on into the dates after it
  user.bytes[kSourceDate121] = 8;
  user.bytes[kSourceComment] = 80;
  storeUint16(user.bytes.data() + kSourceSecurityLevel, 0x8000);  // -32768
  return user;
}

// Every length byte claims 255 characters, and the level, both bytes 0xFF, reads as -1.
SourceUser lengthBytes255() {
  SourceUser user{};
  user.bytes.fill(0xFF);
  return user;
}

void BM_ConvertUser(benchmark::State& state) {
  const std::array<SourceUser, 4> users = {
      typicalUser("Jan Kowalski", "Berlin", 20),
      typicalUser("Sysop", "Gdansk", 255),
      longestUser(),
      lengthBytes255(),
  };
  ConversionOptions options{};
  options.useSecLevelAsAcp = state.range(0) != 0;
  // Set for both arguments, so the two runs differ in useSecLevelAsAcp alone.
  options.defaultAcpName.assign("NOR");
  options.allowEall = true;
  TargetUser target{};  // one buffer for every record, as in a run
  std::size_t next = 0;
  for (auto _ : state) {
    convertUser(users[next], options, target);
    // Makes the target's bytes count as used, so the compiler cannot drop the conversion's stores
    // as dead.
    benchmark::DoNotOptimize(target.bytes.data());
    benchmark::ClobberMemory();
    // Goes round 0, 1, 2, 3, 0, so the time reported is a mean over the four records.
    next = (next + 1) % users.size();
  }
  // One iteration converts one record, so items are records.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  state.SetLabel(options.useSecLevelAsAcp ? "ACP name from the level" : "default ACP name");
}
BENCHMARK(BM_ConvertUser)->Arg(1)->Arg(0);

}  // namespace

BENCHMARK_MAIN();
