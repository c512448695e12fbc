// The rules from security levels to ACP names: how a rule is read, and which level each one
// covers once several make a map.
#include "records/acp_map.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Each row is parsed by itself. The fault is compared in every row, the bounds and the name only
// where the rule is expected to be read, so the zeros and empty names in the fault rows are
// fillers and not results to rely on.
TEST(AcpMapTest, ARuleIsReadWithItsBoundsAndName) {
  using enum AcpRuleFault;
  // clang-format off
  static const struct {
    const char* label;
    std::string rule;
    AcpRuleFault fault;
    // Both bounds are inclusive, and a rule for one level has them equal. In "-5--1=BAN" the first
    // minus is a sign, the second parts the bounds and the third is a sign again, which gives -5
    // and -1.
    int low, high;
    std::string name;
  } cases[] = {
      {"one level", "10=NEW", none, 10, 10, "NEW"},
      {"a range", "100-199=USR", none, 100, 199, "USR"},
      {"a negative level", "-5=X", none, -5, -5, "X"},
      {"negative bounds", "-5--1=BAN", none, -5, -1, "BAN"},
      {"from negative to positive", "-1-1=Z", none, -1, 1, "Z"},
      {"the whole range", "-32768-32767=ALL", none, -32768, 32767, "ALL"},
      {"leading zeros", "007=B", none, 7, 7, "B"},
      {"minus zero", "-0=Z", none, 0, 0, "Z"},
      {"blanks around the rule and its =", " \t5 = A\r", none, 5, 5, "A"},
      // The name is read later, as typed: its length and characters are not looked at here.
      {"a long name", "5=ABCDE", none, 5, 5, "ABCDE"},
      {"an empty name", "5=", none, 5, 5, ""},
      {"a UTF-8 name", "5=\xc3\xa9", none, 5, 5, "\xc3\xa9"},
      {"nothing", "", empty, 0, 0, ""},
      {"blanks only", " \t ", empty, 0, 0, ""},
      {"no =", "5", noEquals, 0, 0, ""},
      {"no level", "=A", badLevel, 0, 0, ""},
      {"a letter for a level", "x=A", badLevel, 0, 0, ""},
      {"a plus sign", "+5=A", badLevel, 0, 0, ""},
      {"hexadecimal", "0x10=A", badLevel, 0, 0, ""},
      {"a range without its end", "5-=A", badLevel, 0, 0, ""},
      {"a range without its start", "-=A", badLevel, 0, 0, ""},
      {"three bounds", "1-2-3=A", badLevel, 0, 0, ""},
      {"a blank inside the bounds", "1 - 2=A", badLevel, 0, 0, ""},
      {"two minus signs", "--5=A", badLevel, 0, 0, ""},
      {"one above the top", "32768=A", levelOutOfRange, 0, 0, ""},
      {"one below the bottom", "-32769=A", levelOutOfRange, 0, 0, ""},
      {"an end above the top", "0-40000=A", levelOutOfRange, 0, 0, ""},
      {"digits past any int", "99999999999999999999=A", levelOutOfRange, 0, 0, ""},
      // 2^32 and a level: bounds held in 32 bits would come back round to 1, -5 and 10.
      {"2^32 + 1", "4294967297=A", levelOutOfRange, 0, 0, ""},
      {"-(2^32 + 5)", "-4294967301=A", levelOutOfRange, 0, 0, ""},
      {"an end of 2^32 + 10", "1-4294967306=A", levelOutOfRange, 0, 0, ""},
      {"high to low", "10-5=A", reversedRange, 0, 0, ""},
      {"high to low, negative", "-1--5=A", reversedRange, 0, 0, ""},
      {"a comma in the name", "5=A,B", nameCharacter, 0, 0, ""},
      {"a second =", "5=A=B", nameCharacter, 0, 0, ""},
      {"a # in the name", "5=A#", nameCharacter, 0, 0, ""},
      {"a blank in the name", "5=A B", nameCharacter, 0, 0, ""},
      {"a tab in the name", "5=A\tB", nameCharacter, 0, 0, ""},
  };
  // clang-format on
  for (const auto& c : cases) {
    // Declared inside the loop and zeroed, so a field the parser failed to fill can't pass on what
    // the row before left there.
    AcpRuleText parsed{};
    EXPECT_EQ(parseAcpRule(c.rule, parsed), c.fault) << c.label;
    // What the parser leaves in parsed after a fault is not fixed by this test.
    if (c.fault != none) continue;
    EXPECT_EQ(parsed.low, c.low) << c.label;
    EXPECT_EQ(parsed.high, c.high) << c.label;
    EXPECT_EQ(parsed.name, c.name) << c.label;
  }
}

// Makes a rule's name in the form the map takes. The tests pass one to three characters, so the
// capacity of three is never exceeded here.
CountedString<3> nameOf(const std::string& text) {
  CountedString<3> name{};
  name.assign(text);
  return name;
}

// Three rules with gaps between them, probed at their edges and at the levels next to them: 9 and
// 11 beside 10, 0 after the range that ends at -1, 32766 before the top level.
TEST(AcpMapTest, EachLevelHasTheNameOfTheOneRuleThatCoversIt) {
  // make_unique value-initialises the map; the count of 3 at the end relies on it starting without
  // rules.
  const auto map = std::make_unique<AcpMap>();
  std::size_t overlapped = 0;
  // ASSERT, because the lookups below mean nothing unless all three rules are in.
  ASSERT_EQ(addAcpMapRule(*map, -32768, -1, nameOf("BAN"), overlapped), AcpRuleFault::none);
  ASSERT_EQ(addAcpMapRule(*map, 10, 10, nameOf("NEW"), overlapped), AcpRuleFault::none);
  ASSERT_EQ(addAcpMapRule(*map, 32767, 32767, nameOf("S"), overlapped), AcpRuleFault::none);
  static const struct {
    int level;
    const char* name;  // null: no rule
  } cases[] = {{-32768, "BAN"}, {-1, "BAN"},   {0, nullptr},     {9, nullptr},
               {10, "NEW"},     {11, nullptr}, {32766, nullptr}, {32767, "S"}};
  for (const auto& c : cases) {
    // The table's levels all lie within -32768..32767, so the cast changes none of them.
    const CountedString<3>* name = acpMapName(*map, static_cast<std::int16_t>(c.level));
    if (c.name == nullptr) {
      EXPECT_EQ(name, nullptr) << c.level;
    } else {
      // Has to stop the test here: the next line reads through the pointer.
      ASSERT_NE(name, nullptr) << c.level;
      EXPECT_EQ(name->text(), c.name) << c.level;
    }
  }
  EXPECT_EQ(map->ruleCount, 3u);
}

// Each row offers a third rule, C, to a map that holds A at 10 and B at 20 to 30.
TEST(AcpMapTest, ARuleThatOverlapsAnEarlierOneIsRefusedAndChangesNothing) {
  static const struct {
    const char* label;
    int low, high;
    // The place of the earlier rule, counted from 1 in the order of adding: 1 is A, 2 is B. The
    // range around everything meets both and is expected to name the first.
    std::size_t overlapped;  // 0: taken
  } cases[] = {
      {"the same level", 10, 10, 1},           {"a range over a level", 5, 15, 1},
      {"touching the range's end", 30, 40, 2}, {"inside the range", 25, 26, 2},
      {"around everything", -32768, 32767, 1}, {"between them", 11, 19, 0},
      {"right after the range", 31, 31, 0},
  };
  for (const auto& c : cases) {
    // A new map for each row; an accepted C would otherwise stay and spoil the counts of the rows
    // after it.
    const auto map = std::make_unique<AcpMap>();
    std::size_t overlapped = 0;
    ASSERT_EQ(addAcpMapRule(*map, 10, 10, nameOf("A"), overlapped), AcpRuleFault::none);
    ASSERT_EQ(addAcpMapRule(*map, 20, 30, nameOf("B"), overlapped), AcpRuleFault::none);
    const AcpRuleFault fault =
        addAcpMapRule(*map, static_cast<std::int16_t>(c.low), static_cast<std::int16_t>(c.high),
                      nameOf("C"), overlapped);
    if (c.overlapped == 0) {
      EXPECT_EQ(fault, AcpRuleFault::none) << c.label;
      EXPECT_EQ(map->ruleCount, 3u) << c.label;
      continue;
    }
    EXPECT_EQ(fault, AcpRuleFault::overlap) << c.label;
    EXPECT_EQ(overlapped, c.overlapped) << c.label;
    EXPECT_EQ(map->ruleCount, 2u) << c.label;
    // The levels it would have covered keep what they had.
    for (int level = c.low; level <= c.high; ++level) {
      // The loop counts in int and narrows only here. An int16_t counter could never get past
      // 32767, the end of the widest row, and the loop would not finish.
      const CountedString<3>* name = acpMapName(*map, static_cast<std::int16_t>(level));
      // The levels of A and B, written out. In the row 5 to 15 only level 10 may have a name. Only
      // the presence of a name is compared, not whose it is.
      const bool earlier = level == 10 || (level >= 20 && level <= 30);
      EXPECT_EQ(name != nullptr, earlier) << c.label << ", level " << level;
    }
  }
}

// The rule is what stands before the #, without the blanks, tabs and carriage return at its ends.
// Blanks around the = stay, since parseAcpRule accepts them. A line with no rule gives an empty
// text, which that parser reports as empty and not as a malformed rule.
TEST(AcpMapTest, AMapFilesLineHoldsARuleBeforeItsComment) {
  static const struct {
    const char* line;
    const char* rule;
  } cases[] = {
      {"10=NEW", "10=NEW"},
      {"  10 = NEW   # the new users\r", "10 = NEW"},
      {"# a comment alone", ""},
      {"   ", ""},
      {"", ""},
      {"\t-5--1=BAN\t", "-5--1=BAN"},
  };
  for (const auto& c : cases) EXPECT_EQ(acpMapLineRule(c.line), c.rule) << c.line;
}

}  // namespace
