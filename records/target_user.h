// The user record of the vELOUR! USERS.DAT: 1000 bytes, one per user, back to back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// USERS.DAT is nothing but these records, one per source record in source order, with no
// header. Numbers are little-endian (least significant byte first): int32 is two's complement,
// float64 an IEEE 754 double. Characters are code page 437 bytes. A counted string of capacity
// N takes N+1 bytes: the length (0..N), then the characters; the bytes after the length keep
// what an earlier record left there, since the one record buffer of a run is never cleared.
// The field names, other than the user's name, the ACP name and the flag table, are this
// program's own, after the source field each one takes.
//
//   OFFSET  SIZE  DESCRIPTION
//        0    31  name: counted string, capacity 30 (source name)
//       31    31  alias: counted string, capacity 30 (source alias)
//       62    31  name again: counted string, capacity 30 (source name)
//       93    31  name a third time: counted string, capacity 30 (source name)
//      124    16  city: counted string, capacity 15 (source city)
//      140    31  phone: counted string, capacity 30 (source phone, up to 30 characters)
//      171    31  machine: counted string, capacity 30, always "pentium-166"
//      202     4  ACP name: counted string, capacity 3 (security level as text, or the
//                 operator's default name)
//      206     4  signed206: int32, source signed963 sign-extended
//      210     1  byte210: source byte955
//      211     1  0
//      212     1  byte212: source byte951
//      213     1  byte213: source byte953
//      214     1  security low byte: the first byte of the source security level
//      215     4  word215: int32, source word945 zero-extended
//      219     4  0 (int32)
//      223     4  0 (int32)
//      227     4  word227: int32, source word947 zero-extended
//      231     4  word231: int32, source word949 zero-extended
//      235     8  double235: float64, source long1173
//      243     8  double243: float64, source long1177
//      251     4  0 (int32)
//      255     4  raw255: source raw1165, its 4 bytes as they stand
//      259     4  word259: int32, source word939 zero-extended
//      263     4  word263: int32, source word941 zero-extended
//      267     4  word267: int32, source word1260 zero-extended
//      271     4  word271: int32, source word1262 zero-extended
//      275    48  twelve int32, 0 each
//      323     9  date323: counted string, capacity 8 (source date103)
//      332     9  date332: counted string, capacity 8 (source date94; note the swap)
//      341     9  date341: counted string, capacity 8 (source date112)
//      350     9  unknown date: counted string, capacity 8, always "??/??/??"
//      359     9  date359: counted string, capacity 8 (source date121)
//      368     4  word368: int32, source word959 zero-extended
//      372     4  word372: int32, the same value as word368
//      376    24  six int32, 0 each
//      400     1  1
//      401     1  1
//      402     1  byte402: source byte1184
//      403     1  never written, so 0 in every record
//      404     1  0
//      405    81  comment: counted string, capacity 80 (source comment)
//      486   150  the flag table, entries 1..150, entry i at 485 + i:
//                   1..19 (486..504)   1
//                  20..21 (505..506)   0
//                  22..39 (507..524)   never written, so 0 in every record
//                      40 (525)        1
//                      41 (526)        source byte1187 as it stands
//                  42..43 (527..528)   0
//                  44..49 (529..534)   1
//                      50 (535)        1 when users may enter EALL messages, else 0
//                      51 (536)        1
//                  52..53 (537..538)   0
//                      54 (539)        1
//                      55 (540)        0
//                 56..150 (541..635)   1
//      636   364  0, all of them written by every conversion

inline constexpr std::size_t kTargetUserSize = 1000;

inline constexpr std::size_t kTargetName = 0;
inline constexpr std::size_t kTargetAlias = 31;
inline constexpr std::size_t kTargetSecondName = 62;
inline constexpr std::size_t kTargetThirdName = 93;
inline constexpr std::size_t kTargetCity = 124;
inline constexpr std::size_t kTargetPhone = 140;
inline constexpr std::size_t kTargetMachine = 171;
inline constexpr std::size_t kTargetAcpName = 202;
inline constexpr std::size_t kTargetSigned206 = 206;
inline constexpr std::size_t kTargetByte210 = 210;
inline constexpr std::size_t kTargetZeroByte211 = 211;
inline constexpr std::size_t kTargetByte212 = 212;
inline constexpr std::size_t kTargetByte213 = 213;
inline constexpr std::size_t kTargetSecurityLowByte = 214;
inline constexpr std::size_t kTargetWord215 = 215;
inline constexpr std::size_t kTargetZero219 = 219;
inline constexpr std::size_t kTargetZero223 = 223;
inline constexpr std::size_t kTargetWord227 = 227;
inline constexpr std::size_t kTargetWord231 = 231;
inline constexpr std::size_t kTargetDouble235 = 235;
inline constexpr std::size_t kTargetDouble243 = 243;
inline constexpr std::size_t kTargetZero251 = 251;
inline constexpr std::size_t kTargetRaw255 = 255;
inline constexpr std::size_t kTargetWord259 = 259;
inline constexpr std::size_t kTargetWord263 = 263;
inline constexpr std::size_t kTargetWord267 = 267;
inline constexpr std::size_t kTargetWord271 = 271;
inline constexpr std::size_t kTargetZeros275 = 275;
inline constexpr std::size_t kTargetZeros275Count = 12;  // int32 each
inline constexpr std::size_t kTargetDate323 = 323;
inline constexpr std::size_t kTargetDate332 = 332;
inline constexpr std::size_t kTargetDate341 = 341;
inline constexpr std::size_t kTargetUnknownDate = 350;
inline constexpr std::size_t kTargetDate359 = 359;
inline constexpr std::size_t kTargetWord368 = 368;
inline constexpr std::size_t kTargetWord372 = 372;
inline constexpr std::size_t kTargetZeros376 = 376;
inline constexpr std::size_t kTargetZeros376Count = 6;  // int32 each
inline constexpr std::size_t kTargetOne400 = 400;
inline constexpr std::size_t kTargetOne401 = 401;
inline constexpr std::size_t kTargetByte402 = 402;
// Byte 403 is never written: it keeps what the record buffer held, zero.
inline constexpr std::size_t kTargetZeroByte404 = 404;
inline constexpr std::size_t kTargetComment = 405;
inline constexpr std::size_t kTargetFlags = 486;
inline constexpr std::size_t kTargetFlagCount = 150;
inline constexpr std::size_t kTargetZeroTail = 636;
inline constexpr std::size_t kTargetZeroTailSize = 364;

// The capacities of the counted strings.
inline constexpr std::size_t kTargetNameCapacity = 30;  // name, its copies, alias, phone, machine
inline constexpr std::size_t kTargetCityCapacity = 15;
inline constexpr std::size_t kTargetAcpNameCapacity = 3;
inline constexpr std::size_t kTargetDateCapacity = 8;
inline constexpr std::size_t kTargetCommentCapacity = 80;

// The two constant texts of every record.
inline constexpr std::string_view kMachineText = "pentium-166";
// Written with escapes: "??/" would read as a trigraph to an old compiler, and gcc warns.
inline constexpr std::string_view kUnknownDateText = "?\?/?\?/??";
static_assert(kMachineText.size() <= kTargetNameCapacity);
static_assert(kUnknownDateText.size() <= kTargetDateCapacity);

// The offset of flag table entry `entry` (1..150).
constexpr std::size_t targetFlag(std::size_t entry) { return kTargetFlags - 1 + entry; }

// The flag entries with a rule of their own; the rest are constants.
inline constexpr std::size_t kFlagFromSourceByte1187 = 41;
inline constexpr std::size_t kFlagAllowEall = 50;

static_assert(kTargetAlias == kTargetName + 1 + kTargetNameCapacity);
static_assert(kTargetSecondName == kTargetAlias + 1 + kTargetNameCapacity);
static_assert(kTargetThirdName == kTargetSecondName + 1 + kTargetNameCapacity);
static_assert(kTargetCity == kTargetThirdName + 1 + kTargetNameCapacity);
static_assert(kTargetPhone == kTargetCity + 1 + kTargetCityCapacity);
static_assert(kTargetMachine == kTargetPhone + 1 + kTargetNameCapacity);
static_assert(kTargetAcpName == kTargetMachine + 1 + kTargetNameCapacity);
static_assert(kTargetSigned206 == kTargetAcpName + 1 + kTargetAcpNameCapacity);
static_assert(kTargetByte210 == kTargetSigned206 + 4);
static_assert(kTargetWord215 == kTargetSecurityLowByte + 1);
static_assert(kTargetDouble235 == kTargetWord231 + 4);
static_assert(kTargetZero251 == kTargetDouble243 + 8);
static_assert(kTargetDate323 == kTargetZeros275 + 4 * kTargetZeros275Count);
static_assert(kTargetDate332 == kTargetDate323 + 1 + kTargetDateCapacity);
static_assert(kTargetDate341 == kTargetDate332 + 1 + kTargetDateCapacity);
static_assert(kTargetUnknownDate == kTargetDate341 + 1 + kTargetDateCapacity);
static_assert(kTargetDate359 == kTargetUnknownDate + 1 + kTargetDateCapacity);
static_assert(kTargetWord368 == kTargetDate359 + 1 + kTargetDateCapacity);
static_assert(kTargetOne400 == kTargetZeros376 + 4 * kTargetZeros376Count);
static_assert(kTargetComment == kTargetZeroByte404 + 1);
static_assert(kTargetFlags == kTargetComment + 1 + kTargetCommentCapacity);
static_assert(kTargetZeroTail == kTargetFlags + kTargetFlagCount);
static_assert(kTargetZeroTail + kTargetZeroTailSize == kTargetUserSize);

struct TargetUser {
  std::array<std::uint8_t, kTargetUserSize> bytes;
};
static_assert(sizeof(TargetUser) == kTargetUserSize);
