// A path's bytes are the operator's, and none of them moves the cursor: every control byte in a
// path, bell, backspace, line feed and carriage return included, shows as its code page 437
// glyph, or as the stand-in of a terminal's character set that lacks it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/character_set.h"
#include "tests/app/program_run.h"
#include "tests/support/screen_text.h"
#include "tests/support/user_records.h"

namespace {

std::string glyphIn(CharacterSet set, std::uint8_t byte) {
  char out[4];
  return std::string(out, static_cast<std::size_t>(encodeGlyphIn(set, byte, out)));
}

std::vector<std::uint8_t> controlBytes() {
  std::vector<std::uint8_t> bytes;
  for (int byte = 1; byte < 32; ++byte) bytes.push_back(static_cast<std::uint8_t>(byte));
  bytes.push_back(0x7F);
  return bytes;
}

TEST(PathGlyphsTest, EveryControlByteOfAPathIsAGlyph) {
  // Where a path is shown: the userbase upper-cased after "unable to open", the target as typed
  // after "unable to create", upper-cased after "found".
  static const struct {
    const char* label;
    bool existingTarget;
    bool sourceMissing;
    const char* before;  // the line up to the path
    const char* after;   // what follows it on the line
    bool upper;
  } places[] = {
      {"unable to open", false, true, " unable to open :", "", true},
      {"unable to create", false, false, " unable to create :", "", false},
      {"found", true, false, " found :", "    Overwrite [Y/n] :QUIT", true},
  };
  for (const auto& place : places) {
    for (const std::uint8_t byte : controlBytes()) {
      MemoryFileSystem files;
      const std::string path = std::string("a") + static_cast<char>(byte) + "b";
      const std::string label = std::string(place.label) + ", byte " + std::to_string(byte);
      if (!place.sourceMissing) files.put("users.qlm", sourceRecord("Ann"));
      // The target cannot be made: its folder is missing, unless it is there to be found.
      const std::string target = place.existingTarget ? path : "no/" + path;
      if (place.existingTarget) files.put(target, "old");
      const std::string source = place.sourceMissing ? path : "users.qlm";
      const ProgramRun run = runProgram(files, {source, target}, {.keys = "\x1b"});
      const std::string shown =
          (place.upper ? "A" : std::string(place.existingTarget ? "" : "no/") + "a") +
          glyphIn(CharacterSet::utf8, byte) + (place.upper ? "B" : "b");
      EXPECT_EQ(run.row(3), kMark + place.before +
                                (place.upper && !place.existingTarget ? "" : "") + shown +
                                place.after)
          << label;
      EXPECT_EQ(run.terminal().bells(), 0) << label;
      EXPECT_EQ(files.bytes(target), place.existingTarget ? "old" : "") << label;
    }
  }
}

TEST(PathGlyphsTest, AGlyphTheCharacterSetLacksIsItsStandIn) {
  // On a plain console in ISO-8859-1 and ASCII: ¶ (0x14) and § (0x15) are ISO-8859-1 characters,
  // the musical note of CR is in neither; no control byte reaches the output.
  for (const CharacterSet set : {CharacterSet::latin1, CharacterSet::ascii}) {
    for (const std::uint8_t byte : controlBytes()) {
      MemoryFileSystem files;
      const std::string path = std::string("a") + static_cast<char>(byte) + "b";
      const ProgramRun run =
          runProgram(files, {path, "USERS.DAT"}, {}, {.terminal = false, .characterSet = set});
      const std::string label =
          "set " + std::to_string(static_cast<int>(set)) + ", byte " + std::to_string(byte);
      const std::string line =
          glyphIn(set, 0xFE) + " unable to open :A" + glyphIn(set, byte) + "B\n";
      EXPECT_NE(run.sent.find(line), std::string::npos) << label << "\n" << run.sent;
      EXPECT_EQ(glyphIn(set, byte).find_first_of(std::string("\a\b\n\r\x1b", 5)), std::string::npos)
          << label;
    }
  }
  MemoryFileSystem files;
  const ProgramRun run = runProgram(files, {"a\rb", "USERS.DAT"}, {},
                                    {.terminal = false, .characterSet = CharacterSet::latin1});
  EXPECT_NE(run.sent.find(" unable to open :A?B\n"), std::string::npos) << run.sent;
}

}  // namespace
