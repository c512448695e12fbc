// Writes a Quillmark userbase of realistic made-up users, for the benchmarks, the tests and the
// sample userbase.
//
// Usage: make_userbase COUNT OUTPUT [SEED]
//
// Writes COUNT records of 1781 bytes to OUTPUT (created or emptied). The same COUNT and SEED
// (default 1) always give the same file. Record 0 is the sysop, with security level 255; the
// first 272 records have distinct names. Records are built in a fixed buffer and written a
// block at a time, so a million records take no more memory than six.
//
// What each record holds (every number little-endian; every byte not listed is 0):
//
//   OFFSET  SIZE  WHAT THE GENERATOR PUTS THERE
//        0    31  name: "Sysop" for record 0, else a first and a last name ("Jan Kowalski")
//       31    31  alias: a handle ("Night Owl"), empty for about one user in four; 16
//                 records in a row never share one
//       62    16  city: a German or Polish city ("Berlin", "Gdansk"), at most 15 characters
//       78    16  phone: the city's area code, a dash and the number ("030-1234567")
//       94     9  date, MM/DD/YY: a day of 1993..1995
//      103     9  date, MM/DD/YY: a day of 1996..1997, after the one at 94
//      112     9  date, MM/DD/YY: a day of 1950..1982, a birthday
//      121     9  date, MM/DD/YY: a day of 1997
//      939     2  uint16 counter: 1..3000 (the sysop 9000..9999)
//      941     2  uint16 counter: 0..800
//      943     2  int16 security level: mostly 10, 20, 50, 100, 150, 200 or 250, the low
//                 ones most often; about one user in 25 gets an odd one (0, 5, 999, 1000,
//                 -1, 32767 or -32768)
//      945     2  uint16 counter: 0..400
//      947     2  uint16 counter: 0..1200
//      949     2  uint16 counter: 0..60
//      951     1  setting byte: 0..3
//      953     1  setting byte: 24, 25 or 50
//      955     1  setting byte: 0 or 1
//      959     2  uint16 counter: 0..50000
//      963     2  int16 minutes: 30, 45, 60, 90 or 120; -1 for about one user in 20
//     1165     4  32 bits: a DOS packed date and time of 1997 (date high, time low)
//     1173     4  int32 kilobytes: 0..400000 (the sysop 2000000)
//     1177     4  int32 kilobytes: 0..900000
//     1184     1  flag byte: 0 or 1
//     1187     1  flag byte: 0 or 1
//     1260     2  uint16 counter: 0..250
//     1262     2  uint16 counter: 0..9999
//     1284    81  comment: a remark of up to 80 characters (one is exactly 80, one empty); 12
//                 records in a row never share one
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "records/little_endian.h"
#include "records/source_user.h"

namespace {

// splitmix64: small, fast, and the same sequence everywhere for a seed.
struct Random {
  std::uint64_t state;

  std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

  // A number in first..last.
  std::uint32_t between(std::uint32_t first, std::uint32_t last) {
    return first + static_cast<std::uint32_t>(next() % (last - first + 1));
  }

  template <typename T, std::size_t N>
  const T& pick(const std::array<T, N>& items) {
    return items[next() % N];
  }
};

// 16 first names and 17 last names: with the two counts coprime, record k's pair of indexes
// (k mod 16, 3k mod 17) repeats only after 272 records.
constexpr std::array<std::string_view, 16> kFirstNames = {
    "Jan",    "Anna",   "Piotr",   "Katarzyna", "Thomas", "Sabine", "Michael", "Ewa",
    "Stefan", "Monika", "Andreas", "Agnieszka", "Lukas",  "Petra",  "Marek",   "Julia"};
constexpr std::array<std::string_view, 17> kLastNames = {
    "Kowalski", "Nowak",     "Mueller", "Schmidt",   "Wisniewski", "Schneider",
    "Fischer",  "Wojcik",    "Weber",   "Kaminski",  "Becker",     "Lewandowski",
    "Hoffmann", "Zielinski", "Wagner",  "Szymanski", "Koch"};

constexpr std::array<std::string_view, 16> kAliases = {
    "Night Owl",  "Dark Angel", "Modem Man",  "Bit Rider",   "ZeroCool", "Phreak",
    "Cyber Wolf", "Sky Walker", "Lone Coder", "Mr. ANSI",    "Doom Guy", "Blue Box",
    "Iron Byte",  "Ghost",      "Pixel Lady", "Turbo Pascal"};

struct City {
  std::string_view name;
  std::string_view areaCode;
};

constexpr std::array<City, 16> kCities = {{
    {"Berlin", "030"},
    {"Hamburg", "040"},
    {"Muenchen", "089"},
    {"Koeln", "0221"},
    {"Warszawa", "022"},
    {"Krakow", "012"},
    {"Gdansk", "058"},
    {"Wroclaw", "071"},
    {"Poznan", "061"},
    {"Dresden", "0351"},
    {"Leipzig", "0341"},
    {"Szczecin", "091"},
    {"Frankfurt", "069"},
    {"Stuttgart", "0711"},
    {"Lodz", "042"},
    {"Bremen", "0421"},
}};

constexpr std::array<std::string_view, 12> kComments = {
    "", "Likes door games", "Calls every night after ten", "Uploads ANSI art for the gallery",
    "Asked for more download time", "Runs a point of this board",
    "New user, verified by voice call", "Co-sysop of the file areas",
    "Plays the trade wars door every day", "Offline reader user, QWK packets only",
    "Friend of the sysop",
    // Exactly 80 characters, the longest comment there is room for.
    "Donated a 2400 baud modem to the board in 1995 and gets one extra hour each day."};
static_assert(kComments[11].size() == 80);

// New users start low, so the low levels come up most often.
constexpr std::array<std::int16_t, 13> kCommonLevels = {10, 10,  10,  20,  20,  20, 50,
                                                        50, 100, 100, 150, 200, 250};
constexpr std::array<std::int16_t, 7> kOddLevels = {0, 5, 999, 1000, -1, 32767, -32768};
constexpr std::array<std::int16_t, 5> kMinutes = {30, 45, 60, 90, 120};
constexpr std::array<std::uint8_t, 3> kScreenLines = {24, 25, 50};

// A counted string: the length byte, then the characters, cut at the field's room.
void putText(std::uint8_t* record, std::size_t offset, std::size_t room, std::string_view text) {
  if (text.size() > room) text = text.substr(0, room);
  record[offset] = static_cast<std::uint8_t>(text.size());
  std::memcpy(record + offset + 1, text.data(), text.size());
}

// A date as MM/DD/YY in a year of first..last.
void putDate(std::uint8_t* record, std::size_t offset, Random& random, unsigned first,
             unsigned last) {
  char text[16];
  // Drawn one by one, in this order: the order of arguments in a call is unspecified, and the
  // bundled sample must come out the same from every compiler.
  const unsigned year = random.between(first, last) % 100;
  const unsigned day = random.between(1, 28);
  const unsigned month = random.between(1, 12);
  std::snprintf(text, sizeof text, "%02u/%02u/%02u", month, day, year);
  putText(record, offset, kSourceDateRoom, text);
}

void putPhone(std::uint8_t* record, const City& city, Random& random) {
  char text[24];
  // Seven digits after a three-digit code, six after a four-digit one.
  const bool shortCode = city.areaCode.size() == 3;
  const unsigned number =
      shortCode ? random.between(1000000, 9999999) : random.between(100000, 999999);
  std::snprintf(text, sizeof text, "%.*s-%u", static_cast<int>(city.areaCode.size()),
                city.areaCode.data(), number);
  putText(record, kSourcePhone, kSourcePhoneRoom, text);
}

void makeUser(std::uint8_t* record, std::uint64_t index, std::uint64_t seed, Random& random) {
  std::memset(record, 0, kSourceUserSize);
  const bool sysop = index == 0;

  if (sysop) {
    putText(record, kSourceName, kSourceNameRoom, "Sysop");
    putText(record, kSourceAlias, kSourceAliasRoom, "The Boss");
  } else {
    char name[40];
    const std::string_view first = kFirstNames[(index - 1 + seed) % kFirstNames.size()];
    const std::string_view last = kLastNames[(3 * (index - 1) + seed / 16) % kLastNames.size()];
    std::snprintf(name, sizeof name, "%.*s %.*s", static_cast<int>(first.size()), first.data(),
                  static_cast<int>(last.size()), last.data());
    putText(record, kSourceName, kSourceNameRoom, name);
    if (random.between(0, 3) != 0) {
      putText(record, kSourceAlias, kSourceAliasRoom,
              kAliases[(5 * index + seed) % kAliases.size()]);
    }
  }

  const City& city = random.pick(kCities);
  putText(record, kSourceCity, kSourceCityRoom, city.name);
  putPhone(record, city, random);
  putDate(record, kSourceDate94, random, 1993, 1995);
  putDate(record, kSourceDate103, random, 1996, 1997);
  putDate(record, kSourceDate112, random, 1950, 1982);
  putDate(record, kSourceDate121, random, 1997, 1997);

  std::int16_t level = random.pick(kCommonLevels);
  if (random.between(0, 24) == 0) level = random.pick(kOddLevels);
  if (sysop) level = 255;

  storeUint16(record + kSourceWord939, static_cast<std::uint16_t>(sysop ? random.between(9000, 9999)
                                                                        : random.between(1, 3000)));
  storeUint16(record + kSourceWord941, static_cast<std::uint16_t>(random.between(0, 800)));
  storeUint16(record + kSourceSecurityLevel, static_cast<std::uint16_t>(level));
  storeUint16(record + kSourceWord945, static_cast<std::uint16_t>(random.between(0, 400)));
  storeUint16(record + kSourceWord947, static_cast<std::uint16_t>(random.between(0, 1200)));
  storeUint16(record + kSourceWord949, static_cast<std::uint16_t>(random.between(0, 60)));
  record[kSourceByte951] = static_cast<std::uint8_t>(random.between(0, 3));
  record[kSourceByte953] = random.pick(kScreenLines);
  record[kSourceByte955] = static_cast<std::uint8_t>(random.between(0, 1));
  storeUint16(record + kSourceWord959, static_cast<std::uint16_t>(random.between(0, 50000)));
  const std::int16_t timeLimit =
      random.between(0, 19) == 0 ? std::int16_t{-1} : random.pick(kMinutes);
  storeUint16(record + kSourceSigned963, static_cast<std::uint16_t>(timeLimit));

  // DOS packs a date as (year - 1980) << 9 | month << 5 | day and a time as
  // hours << 11 | minutes << 5 | seconds / 2. Each part is drawn on its own, in this order.
  const std::uint32_t month = random.between(1, 12);
  const std::uint32_t day = random.between(1, 28);
  const std::uint32_t date = (17u << 9) | (month << 5) | day;
  const std::uint32_t hours = random.between(0, 23);
  const std::uint32_t minutes = random.between(0, 59);
  const std::uint32_t halfSeconds = random.between(0, 29);
  const std::uint32_t time = (hours << 11) | (minutes << 5) | halfSeconds;
  storeUint32(record + kSourceRaw1165, (date << 16) | time);

  storeInt32(record + kSourceLong1173,
             sysop ? 2000000 : static_cast<std::int32_t>(random.between(0, 400000)));
  storeInt32(record + kSourceLong1177, static_cast<std::int32_t>(random.between(0, 900000)));
  record[kSourceByte1184] = static_cast<std::uint8_t>(random.between(0, 1));
  record[kSourceByte1187] = static_cast<std::uint8_t>(random.between(0, 1));
  storeUint16(record + kSourceWord1260, static_cast<std::uint16_t>(random.between(0, 250)));
  storeUint16(record + kSourceWord1262, static_cast<std::uint16_t>(random.between(0, 9999)));
  putText(record, kSourceComment, kSourceCommentRoom,
          sysop ? "Runs this board" : kComments[(index + seed) % kComments.size()]);
}

bool parseNumber(const char* text, std::uint64_t& value) {
  if (*text < '0' || *text > '9') return false;
  errno = 0;
  char* end = nullptr;
  value = std::strtoull(text, &end, 10);
  return errno == 0 && *end == '\0';
}

constexpr std::size_t kRecordsPerBlock = 256;
std::array<std::uint8_t, kRecordsPerBlock * kSourceUserSize> block;  // static: 455 KB

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t count = 0;
  std::uint64_t seed = 1;
  if (argc < 3 || argc > 4 || !parseNumber(argv[1], count) ||
      (argc == 4 && !parseNumber(argv[3], seed))) {
    std::fprintf(stderr, "usage: make_userbase COUNT OUTPUT [SEED]\n");
    return 2;
  }
  std::FILE* output = std::fopen(argv[2], "wb");
  if (output == nullptr) {
    std::fprintf(stderr, "make_userbase: %s: %s\n", argv[2], std::strerror(errno));
    return 1;
  }
  Random random{seed};
  std::uint64_t written = 0;
  while (written < count) {
    const std::size_t records = count - written < kRecordsPerBlock
                                    ? static_cast<std::size_t>(count - written)
                                    : kRecordsPerBlock;
    for (std::size_t k = 0; k < records; ++k) {
      makeUser(block.data() + k * kSourceUserSize, written + k, seed, random);
    }
    if (std::fwrite(block.data(), kSourceUserSize, records, output) != records) {
      std::fprintf(stderr, "make_userbase: %s: %s\n", argv[2], std::strerror(errno));
      std::fclose(output);
      return 1;
    }
    written += records;
  }
  if (std::fclose(output) != 0) {
    std::fprintf(stderr, "make_userbase: %s: %s\n", argv[2], std::strerror(errno));
    return 1;
  }
  return 0;
}
