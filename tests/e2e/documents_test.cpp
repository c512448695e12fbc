// The README, the manual page and --help describe the same program: every option named in one
// is named in the others, and the examples that need nobody at the keyboard run as written.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/error_meaning.h"
#include "tests/support/test_files.h"

namespace {

const std::string kProgram = QLMTOVEL_PATH;
const std::string kSourceDir = SOURCE_DIR;
constexpr std::size_t kTargetBytes = 1000;
constexpr std::size_t kSampleUsers = 6;

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The text of roff source as it reads: \- is a minus, \e a backslash, \(aq a quote.
std::string unroff(std::string text) {
  static const std::pair<std::string, std::string> kEscapes[] = {
      {"\\-", "-"}, {"\\e", "\\"}, {"\\(aq", "'"}, {"\\&", ""}};
  for (const auto& [from, to] : kEscapes) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
      text.replace(at, from.size(), to);
      at += to.size();
    }
  }
  return text;
}

// The option words in `text`: --word, --word=, -- alone and one-letter ones such as -h.
std::set<std::string> optionWords(const std::string& text) {
  static const std::regex kOption(
      R"((^|[\s`,|(])(--[a-z][a-z-]*=?|--(?=[\s`]|$)|-[a-zA-Z](?=[\s`,]|$)))");
  std::set<std::string> words;
  for (std::sregex_iterator it(text.begin(), text.end(), kOption), end; it != end; ++it) {
    words.insert((*it)[2]);
  }
  return words;
}

std::string helpText() {
  const PipedRun run = runPiped(kProgram, {.arguments = {"--help"}});
  EXPECT_EQ(run.status, 0);
  return run.output;
}

// The help's option list: the indented lines that begin with an option.
std::set<std::string> helpOptions() {
  std::string listed;
  for (const std::string& line : linesOf(helpText())) {
    if (line.starts_with("  -")) listed += line.substr(0, line.find("   ", 2)) + "\n";
  }
  return optionWords(listed);
}

// The manual's OPTIONS section: the tags of its paragraphs, the lines after each .TP.
std::set<std::string> manualOptions() {
  const std::vector<std::string> lines = linesOf(readFile(kSourceDir + "/doc/qlmtovel.1.in"));
  std::string tags;
  bool inOptions = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].starts_with(".SH")) inOptions = lines[i] == ".SH OPTIONS";
    if (inOptions && lines[i] == ".TP" && i + 1 < lines.size()) {
      std::string tag = unroff(lines[i + 1]);
      tag = std::regex_replace(tag, std::regex(R"(^\.[A-Z]+ |")"), " ");
      tags += tag + "\n";
    }
  }
  return optionWords(tags);
}

// The README's table of options: the first cell of each row.
std::set<std::string> readmeOptions() {
  std::string cells;
  for (const std::string& line : linesOf(readFile(kSourceDir + "/README.md"))) {
    if (line.starts_with("| `-")) cells += line.substr(0, line.find(" |", 2)) + "\n";
  }
  return optionWords(cells);
}

std::string listed(const std::set<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += word + " ";
  return text;
}

TEST(DocumentsTest, EveryOptionIsNamedInTheHelpTheManualAndTheReadme) {
  const std::set<std::string> help = helpOptions();
  const std::set<std::string> manual = manualOptions();
  const std::set<std::string> readme = readmeOptions();
  // The program's own words, as it takes them: the lists must hold at least these.
  for (const char* option : {"--acp-from-level", "--acp=", "--eall", "--no-eall", "--overwrite",
                             "--keep", "--batch", "--any-records", "--acp-map=", "--list", "--csv",
                             "--", "-h", "--help", "-V", "--version"}) {
    EXPECT_TRUE(help.contains(option)) << option << " missing from --help: " << listed(help);
  }
  EXPECT_EQ(manual, help) << "the manual's OPTIONS: " << listed(manual)
                          << "\n--help: " << listed(help);
  EXPECT_EQ(readme, help) << "the README's table of options: " << listed(readme)
                          << "\n--help: " << listed(help);
}

// The README's table of error codes gives the words the tool shows: each row of one code is
// that code's meaning, as the reason after a failed opening and the line below a run-time stop
// report have it.
TEST(DocumentsTest, TheReadmesErrorTableIsTheToolsWords) {
  static const std::regex kRow(R"(^\| ([0-9]+) \| ([^|]+) \|)");
  int rows = 0;
  bool inTable = false;
  for (const std::string& line : linesOf(readFile(kSourceDir + "/README.md"))) {
    if (line.starts_with("#")) inTable = line == "### Error codes";
    std::smatch row;
    if (!inTable || !std::regex_search(line, row, kRow)) continue;
    const int code = std::stoi(row[1]);
    EXPECT_EQ(errorMeaning(static_cast<std::uint16_t>(code)), row[2].str()) << line;
    ++rows;
  }
  EXPECT_GT(rows, 0) << "no row of the error table found: has the README's form changed?";
}

// An example, the shell code of one command as the document gives it.
struct Example {
  std::string where;
  std::string code;
};

// The README's commands that start the tool (build/qlmtovel ...), with the here-document
// that may follow them, from its sh blocks.
std::vector<Example> readmeExamples() {
  std::vector<Example> examples;
  const std::vector<std::string> lines = linesOf(readFile(kSourceDir + "/README.md"));
  bool inSh = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].starts_with("```")) {
      inSh = !inSh && lines[i] == "```sh";
      continue;
    }
    if (!inSh || !lines[i].starts_with("build/qlmtovel ")) continue;
    Example example{"README.md:" + std::to_string(i + 1), lines[i] + "\n"};
    if (const auto here = lines[i].find("<<'"); here != std::string::npos) {
      const std::string end = lines[i].substr(here + 3, lines[i].find('\'', here + 3) - here - 3);
      while (++i < lines.size() && lines[i] != end) example.code += lines[i] + "\n";
      example.code += end + "\n";
    }
    examples.push_back(example);
  }
  return examples;
}

// The manual's EXAMPLES section: each .EX block, its continued lines joined.
std::vector<Example> manualExamples(const std::string& docDir) {
  std::vector<Example> examples;
  const std::vector<std::string> lines = linesOf(readFile(kSourceDir + "/doc/qlmtovel.1.in"));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] != ".EX") continue;
    Example example{"doc/qlmtovel.1.in:" + std::to_string(i + 1), ""};
    while (++i < lines.size() && lines[i] != ".EE") example.code += unroff(lines[i]) + "\n";
    example.code = std::regex_replace(example.code, std::regex("@QLM_MANUAL_DOCDIR@"), docDir);
    examples.push_back(example);
  }
  return examples;
}

// Needs nobody at the keyboard: its keys come from a pipe or a here-document, or it reads none.
bool unattended(const Example& example) {
  return example.code.find("--batch") != std::string::npos ||
         example.code.find(" | ") != std::string::npos ||
         example.code.find("<<") != std::string::npos;
}

// Runs the unattended examples in order in one folder, as a reader would type them one after
// the other (a later one may answer the overwrite question of the USERS.DAT an earlier one
// made), with the sample as the userbase each one names; each must convert the six users.
void runExamples(const std::vector<Example>& examples, TempDir& dir) {
  ASSERT_EQ(::mkdir(dir.file("build").c_str(), 0755), 0);
  ASSERT_EQ(::symlink(kProgram.c_str(), dir.file("build/qlmtovel").c_str()), 0);
  const std::string sample = readFile(kSourceDir + "/sample/users.qlm");
  ASSERT_EQ(::mkdir(dir.file("doc").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(dir.file("doc/examples").c_str(), 0755), 0);
  for (const char* name : {"OLDUSERS.QLM", "users.qlm", "doc/examples/users.qlm"}) {
    writeFile(dir.file(name), sample);
  }
  int ran = 0;
  for (const Example& example : examples) {
    if (!unattended(example)) continue;
    const PipedRun run =
        runPiped("/bin/sh", {.arguments = {"-c", "PATH=\"$PWD/build:$PATH\"\n" + example.code},
                             .workingDirectory = dir.path()});
    EXPECT_EQ(run.status, 0) << example.where << "\n" << example.code << run.output << run.errors;
    EXPECT_NE(run.output.find("converted :  6 users"), std::string::npos) << example.where << "\n"
                                                                          << run.output;
    EXPECT_EQ(readFile(dir.file("USERS.DAT")).size(), kSampleUsers * kTargetBytes)
        << example.where << "\n"
        << example.code;
    ++ran;
  }
  EXPECT_GT(ran, 0) << "no unattended example found: has the document's form changed?";
}

TEST(DocumentsTest, TheReadmesUnattendedExamplesRun) {
  TempDir dir;
  runExamples(readmeExamples(), dir);
}

TEST(DocumentsTest, TheManualsUnattendedExamplesRun) {
  TempDir dir;
  runExamples(manualExamples(dir.file("doc")), dir);
}

}  // namespace
