#include "files/new_file_name.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

namespace {

TEST(NewFileNameTest, HoldsTheTargetsNameAndFitsTheLongestName) {
  static const struct {
    const char* label;
    std::string target;
    std::size_t longest;
    std::string kept;  // the target's part of the name
  } cases[] = {
      {"a short name", "USERS.DAT", 255, "USERS.DAT"},
      {"a name that fits exactly", std::string(238, 'a'), 255, std::string(238, 'a')},
      {"a name one byte too long", std::string(239, 'a'), 255, std::string(238, 'a')},
      {"a 250-byte name", std::string(250, 'b'), 255, std::string(238, 'b')},
      // "ü" is two bytes: the cut falls before it, not inside it.
      {"a cut inside a character", std::string(237, 'c') + "\xC3\xBC", 255, std::string(237, 'c')},
      {"a folder with short names", "USERS.DAT", 20, "USE"},
      {"no room for the target's part", "USERS.DAT", 10, ""},
  };
  for (const auto& c : cases) {
    const std::string name = newFileName(c.target, 42, c.longest);
    const std::string start = "." + c.kept + std::string(kNewFileMark);
    EXPECT_EQ(name.substr(0, start.size()), start) << c.label;
    EXPECT_EQ(name.size(), start.size() + kNewFileUniqueLength) << c.label;
    if (c.longest >= 1 + kNewFileMark.size() + kNewFileUniqueLength) {
      EXPECT_LE(name.size(), c.longest) << c.label;
    }
    for (const char letter : name.substr(start.size())) {
      EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(letter))) << c.label << ": " << name;
    }
  }
}

TEST(NewFileNameTest, EachSeedDrawsANameOfItsOwn) {
  // The seeds one run draws one after another, from the same stir (a clock that stands still).
  std::set<std::string> names;
  std::uint64_t seed = 0;
  for (int i = 0; i < 1000; ++i) {
    seed = nextNewFileSeed(seed, 7);
    names.insert(newFileName("USERS.DAT", seed));
  }
  EXPECT_EQ(names.size(), 1000u);
}

}  // namespace
