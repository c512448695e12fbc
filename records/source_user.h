// The user record of the Quillmark userbase: 1781 bytes, one per user, back to back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// The userbase file is nothing but these records, record k at byte 1781 * k, with no header
// and no trailer. Numbers are little-endian (least significant byte first), the signed ones
// two's complement; characters are code page 437 bytes. A counted string is a length byte L
// and then the characters; the length byte is taken as it stands and is never checked against
// the room of its own field, so a long one runs on into the fields after it.
//
// The fields the conversion reads. Only the user's name and the security level have a name of
// their own in the userbase; the other names are this program's, after what a userbase
// usually holds there.
//
//   OFFSET  SIZE  DESCRIPTION
//        0    31  name: counted string, room for 30 characters
//       31    31  alias: counted string, room for 30
//       62    16  city: counted string, room for 15
//       78    16  phone: counted string, room for 15; up to 30 characters are taken, as the
//                 length byte says, running on into the dates at 94 and 103
//       94     9  date94: counted string, room for 8
//      103     9  date103: counted string, room for 8
//      112     9  date112: counted string, room for 8
//      121     9  date121: counted string; its length byte and at most 8 characters are taken
//      130   809  not read
//      939     2  word939: uint16
//      941     2  word941: uint16
//      943     2  security level: int16; its low byte alone is read as well
//      945     2  word945: uint16
//      947     2  word947: uint16
//      949     2  word949: uint16
//      951     1  byte951 (952 is not read)
//      953     1  byte953 (954 is not read)
//      955     1  byte955 (956..958 are not read)
//      959     2  word959: uint16
//      961     2  not read
//      963     2  signed963: int16
//      965   200  not read
//     1165     4  raw1165: 32 bits, copied as they stand
//     1169     4  not read
//     1173     4  long1173: int32
//     1177     4  long1177: int32
//     1181     3  not read
//     1184     1  byte1184
//     1185     2  not read
//     1187     1  byte1187
//     1188    72  not read
//     1260     2  word1260: uint16
//     1262     2  word1262: uint16
//     1264    20  not read
//     1284    81  comment: counted string; its length byte and at most 80 characters are taken
//     1365   416  not read

inline constexpr std::size_t kSourceUserSize = 1781;

inline constexpr std::size_t kSourceName = 0;
inline constexpr std::size_t kSourceAlias = 31;
inline constexpr std::size_t kSourceCity = 62;
inline constexpr std::size_t kSourcePhone = 78;
inline constexpr std::size_t kSourceDate94 = 94;
inline constexpr std::size_t kSourceDate103 = 103;
inline constexpr std::size_t kSourceDate112 = 112;
inline constexpr std::size_t kSourceDate121 = 121;
inline constexpr std::size_t kSourceWord939 = 939;
inline constexpr std::size_t kSourceWord941 = 941;
inline constexpr std::size_t kSourceSecurityLevel = 943;
inline constexpr std::size_t kSourceWord945 = 945;
inline constexpr std::size_t kSourceWord947 = 947;
inline constexpr std::size_t kSourceWord949 = 949;
inline constexpr std::size_t kSourceByte951 = 951;
inline constexpr std::size_t kSourceByte953 = 953;
inline constexpr std::size_t kSourceByte955 = 955;
inline constexpr std::size_t kSourceWord959 = 959;
inline constexpr std::size_t kSourceSigned963 = 963;
inline constexpr std::size_t kSourceRaw1165 = 1165;
inline constexpr std::size_t kSourceLong1173 = 1173;
inline constexpr std::size_t kSourceLong1177 = 1177;
inline constexpr std::size_t kSourceByte1184 = 1184;
inline constexpr std::size_t kSourceByte1187 = 1187;
inline constexpr std::size_t kSourceWord1260 = 1260;
inline constexpr std::size_t kSourceWord1262 = 1262;
inline constexpr std::size_t kSourceComment = 1284;

// The room of each counted string in the userbase (what the userbase itself writes at most).
inline constexpr std::size_t kSourceNameRoom = 30;
inline constexpr std::size_t kSourceAliasRoom = 30;
inline constexpr std::size_t kSourceCityRoom = 15;
inline constexpr std::size_t kSourcePhoneRoom = 15;
// The phone's characters as the conversion takes them: up to 30, running on into the dates.
inline constexpr std::size_t kSourcePhoneTaken = 30;
inline constexpr std::size_t kSourceDateRoom = 8;
inline constexpr std::size_t kSourceCommentRoom = 80;

static_assert(kSourceAlias == kSourceName + 1 + kSourceNameRoom);
static_assert(kSourceCity == kSourceAlias + 1 + kSourceAliasRoom);
static_assert(kSourcePhone == kSourceCity + 1 + kSourceCityRoom);
static_assert(kSourceDate94 == kSourcePhone + 1 + kSourcePhoneRoom);
static_assert(kSourceDate103 == kSourceDate94 + 1 + kSourceDateRoom);
static_assert(kSourceDate112 == kSourceDate103 + 1 + kSourceDateRoom);
static_assert(kSourceDate121 == kSourceDate112 + 1 + kSourceDateRoom);
static_assert(kSourceComment + 1 + kSourceCommentRoom <= kSourceUserSize);
// The longest name the driver can show, 255 bytes after the length byte, stays in the record.
static_assert(kSourceName + 1 + 255 <= kSourceUserSize);

struct SourceUser {
  std::array<std::uint8_t, kSourceUserSize> bytes;
};
static_assert(sizeof(SourceUser) == kSourceUserSize);

// The user's name as its length byte gives it, not capped at the field's 30: a longer length
// runs on into the bytes that follow the field.
std::string_view userName(const SourceUser& user);
