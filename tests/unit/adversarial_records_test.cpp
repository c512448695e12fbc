// Source records as hostile as bytes can make them, converted one after another into the one
// target buffer of a run: every length byte 0..255 in every counted string, and records of
// pure noise. The records live on the heap at their exact sizes, so that a read or write past
// either record is caught by the address sanitizer; the output is checked against the layout
// written out here, not against the conversion's own tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>

#include "records/convert_user.h"
#include "tests/support/record_fields.h"

namespace {

// The length bytes of the source's counted strings.
constexpr std::size_t kLengthBytes[] = {0, 31, 62, 78, 94, 103, 112, 121, 1284};

constexpr std::size_t kAcpName = 202;
constexpr std::size_t kSecurityLevel = 943;

// Option sets the dialogue can leave; the default name's bytes past its length are left over
// from an earlier, longer answer, as the editor leaves them.
struct OptionSet {
  const char* label;
  bool useSecLevelAsAcp;
  std::uint8_t nameLength;
  const char* nameBytes;  // three bytes
};
constexpr OptionSet kOptionSets[] = {
    {"level as ACP name", true, 0, "\0\0\0"},
    {"default NOR", false, 3, "NOR"},
    {"default A after a longer answer", false, 1, "AOR"},
    {"default left empty by Esc", false, 0, "XYZ"},
};

ConversionOptions optionsOf(const OptionSet& set, bool allowEall) {
  ConversionOptions options{};
  options.useSecLevelAsAcp = set.useSecLevelAsAcp;
  options.defaultAcpName.bytes[0] = set.nameLength;
  std::memcpy(options.defaultAcpName.bytes.data() + 1, set.nameBytes, 3);
  options.allowEall = allowEall;
  return options;
}

// Checks a counted-string field of `after` holding `text` cut to `capacity`, its tail as it
// was in `before`. Returns a description of what is wrong; empty when all is right.
std::string checkString(const std::uint8_t* before, const std::uint8_t* after, std::size_t at,
                        std::size_t capacity, std::string_view text) {
  const std::size_t kept = std::min(text.size(), capacity);
  if (after[at] != kept) {
    return "length " + std::to_string(after[at]) + ", expected " + std::to_string(kept);
  }
  if (std::memcmp(after + at + 1, text.data(), kept) != 0) return "characters differ";
  if (std::memcmp(after + at + 1 + kept, before + at + 1 + kept, capacity - kept) != 0) {
    return "the tail after the characters changed";
  }
  return "";
}

// Everything the conversion rule fixes about the strings and the untouched bytes of one
// record, converted from `source` with `options` into a target that held `before`.
void checkRecord(const SourceUser& source, const ConversionOptions& options,
                 const std::uint8_t* before, const TargetUser& target, const std::string& label) {
  const std::uint8_t* in = source.bytes.data();
  const std::uint8_t* out = target.bytes.data();
  for (const StringField& field : kStringFields) {
    const std::string_view text(reinterpret_cast<const char*>(in + field.source + 1),
                                in[field.source]);
    const std::string wrong = checkString(before, out, field.target, field.capacity, text);
    EXPECT_EQ(wrong, "") << label << ": " << field.label << " (length byte "
                         << int{in[field.source]} << ")";
  }

  std::string acpName;
  if (options.useSecLevelAsAcp) {
    const auto level =
        static_cast<std::int16_t>(in[kSecurityLevel] | (in[kSecurityLevel + 1] << 8));
    acpName = std::to_string(level);
  } else {
    acpName.assign(reinterpret_cast<const char*>(options.defaultAcpName.bytes.data() + 1),
                   options.defaultAcpName.bytes[0]);
  }
  EXPECT_EQ(checkString(before, out, kAcpName, 3, acpName), "") << label << ": ACP name";

  // The two constant texts, the same in every record, so they leave no tail at all ("?\?/" is
  // escaped: it would read as a trigraph).
  const std::uint8_t zeros[364] = {};
  EXPECT_EQ(checkString(zeros, out, 171, 30, "pentium-166"), "") << label << ": machine";
  EXPECT_EQ(checkString(zeros, out, 350, 8, "?\?/?\?/??"), "") << label << ": unknown date";

  EXPECT_EQ(out[403], 0) << label << ": byte 403 is never written";
  EXPECT_EQ(std::memcmp(out + 507, zeros, 18), 0) << label << ": flags 22..39 are never written";
  EXPECT_EQ(std::memcmp(out + 636, zeros, 364), 0) << label << ": bytes 636..999";

  // The driver shows the name as long as its length byte says, past the field's 30.
  const std::string_view name = userName(source);
  EXPECT_EQ(name.size(), in[0]) << label;
  EXPECT_EQ(static_cast<const void*>(name.data()), static_cast<const void*>(in + 1)) << label;
}

class AdversarialRecordsTest : public ::testing::Test {
 protected:
  // Exactly the records' sizes, so the sanitizer's red zones sit right after them; the target
  // starts at zero, as at the start of a run, and stays for every record of the test.
  std::unique_ptr<SourceUser> source_ = std::make_unique<SourceUser>();
  std::unique_ptr<TargetUser> target_ = std::make_unique<TargetUser>();
  std::mt19937_64 random_{1781};

  void fillWithNoise() {
    for (std::uint8_t& byte : source_->bytes) byte = static_cast<std::uint8_t>(random_());
  }

  void convertAndCheck(const ConversionOptions& options, const std::string& label) {
    std::uint8_t before[kTargetUserSize];
    std::memcpy(before, target_->bytes.data(), sizeof before);
    const SourceUser unchanged = *source_;
    convertUser(*source_, options, *target_);
    EXPECT_EQ(std::memcmp(unchanged.bytes.data(), source_->bytes.data(), kSourceUserSize), 0)
        << label << ": the source record was changed";
    checkRecord(*source_, options, before, *target_, label);
  }
};

TEST_F(AdversarialRecordsTest, EveryLengthByteOfEveryCountedString) {
  static_assert(sizeof(SourceUser) == 1781 && sizeof(TargetUser) == 1000);
  std::size_t round = 0;
  for (const std::size_t lengthByte : kLengthBytes) {
    for (int length = 0; length <= 255; ++length, ++round) {
      fillWithNoise();
      source_->bytes[lengthByte] = static_cast<std::uint8_t>(length);
      const OptionSet& set = kOptionSets[round % std::size(kOptionSets)];
      convertAndCheck(optionsOf(set, round % 2 == 0),
                      "length byte at " + std::to_string(lengthByte) + " = " +
                          std::to_string(length) + ", " + set.label);
      if (HasFailure()) return;  // one record's report is enough to go on
    }
  }
}

TEST_F(AdversarialRecordsTest, RecordsOfNoiseIntoOnePersistentTarget) {
  for (int record = 0; record < 20000; ++record) {
    fillWithNoise();
    const OptionSet& set = kOptionSets[random_() % std::size(kOptionSets)];
    convertAndCheck(optionsOf(set, random_() % 2 == 0),
                    "noise record " + std::to_string(record) + ", " + set.label);
    if (HasFailure()) return;
  }
}

}  // namespace
