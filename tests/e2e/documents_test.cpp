// The README, HACKING.md, the manual page, --help and the zips' READMEs describe the same program:
// every option named in one table is named in the others, every example starts the converter with
// its own options, and every example runs as written, but those named here as left out (root,
// the network, a build of minutes, someone at the keyboard, Windows).
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <iostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "process/error_meaning.h"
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
                             "--json", "--", "-h", "--help", "-V", "--version"}) {
    EXPECT_TRUE(help.contains(option)) << option << " missing from --help: " << listed(help);
  }
  EXPECT_EQ(manual, help) << "the manual's OPTIONS: " << listed(manual)
                          << "\n--help: " << listed(help);
  EXPECT_EQ(readme, help) << "the README's table of options: " << listed(readme)
                          << "\n--help: " << listed(help);
}

// The manual's DIAGNOSTICS give every error code in the words the tool shows: each paragraph
// tagged with one code begins with that code's meaning, as the reason after a failed opening and
// the line below a run-time stop report have it, and goes on with the system errors behind it
// in brackets, if at all.
TEST(DocumentsTest, TheManualsErrorCodesAreTheToolsWords) {
  static const std::regex kCode(R"(^\.B ([0-9]+)$)");
  const std::vector<std::string> lines = linesOf(readFile(kSourceDir + "/doc/qlmtovel.1.in"));
  std::set<int> listed;
  bool inDiagnostics = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].starts_with(".SH")) inDiagnostics = lines[i] == ".SH DIAGNOSTICS";
    std::smatch tag;
    if (!inDiagnostics || lines[i] != ".TP" || i + 1 == lines.size() ||
        !std::regex_match(lines[i + 1], tag, kCode)) {
      continue;
    }
    const int code = std::stoi(tag[1]);
    std::string text;
    for (std::size_t at = i + 2; at < lines.size() && !lines[at].starts_with("."); ++at) {
      text += (text.empty() ? "" : " ") + lines[at];
    }
    const std::string meaning(errorMeaning(static_cast<std::uint16_t>(code)));
    EXPECT_TRUE(!meaning.empty() && text.starts_with(meaning) &&
                (text.size() == meaning.size() || text.substr(meaning.size()).starts_with(" (")))
        << "code " << code << ": \"" << text << "\", the tool's words: \"" << meaning << "\"";
    listed.insert(code);
  }
  for (int code = 1; code < 256; ++code) {
    if (!errorMeaning(static_cast<std::uint16_t>(code)).empty()) {
      EXPECT_TRUE(listed.contains(code)) << "code " << code << " is missing from DIAGNOSTICS";
    }
  }
}

// An example: the code of one command as a document gives it, and where.
struct Example {
  std::string where;
  std::string code;
  bool windows = false;  // for cmd or PowerShell
};

// A line of a Markdown file's code block, without the indent of its fence (in a list item).
struct CodeLine {
  std::string language;  // of its block: sh, bat, text, ...
  int block;             // which block it is in
  std::size_t number;    // in the file, from 1
  std::string text;
};

std::vector<CodeLine> codeLines(const std::string& name) {
  std::vector<CodeLine> code;
  const std::vector<std::string> lines = linesOf(readFile(kSourceDir + "/" + name));
  std::string language;
  int block = 0;
  bool inBlock = false;
  std::size_t indent = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::size_t text = std::min(lines[i].find_first_not_of(' '), lines[i].size());
    if (lines[i].compare(text, 3, "```") == 0) {
      inBlock = !inBlock;
      language = lines[i].substr(text + 3);
      indent = text;
      ++block;
    } else if (inBlock) {
      code.push_back({language, block, i + 1, lines[i].substr(std::min(indent, text))});
    }
  }
  return code;
}

// The commands of a Markdown file's code blocks: those of sh blocks for a POSIX shell, those of
// bat and powershell blocks for Windows. A command is a line with the lines it continues (after
// a backslash) and the here-document it opens; comments and blank lines are none.
std::vector<Example> markdownExamples(const std::string& name) {
  std::vector<Example> examples;
  const std::vector<CodeLine> lines = codeLines(name);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const CodeLine& line = lines[i];
    const bool windows = line.language == "bat" || line.language == "powershell";
    if (line.language != "sh" && !windows) continue;
    if (line.text.empty() || line.text.starts_with("#") || line.text.starts_with("rem ")) continue;
    Example example{name + ":" + std::to_string(line.number), line.text + "\n", windows};
    const auto sameBlock = [&](std::size_t next) {
      return next < lines.size() && lines[next].block == line.block;
    };
    while (lines[i].text.ends_with("\\") && sameBlock(i + 1))
      example.code += lines[++i].text + "\n";
    if (const auto here = line.text.find("<<'"); here != std::string::npos) {
      const std::string end = line.text.substr(here + 3, line.text.find('\'', here + 3) - here - 3);
      while (sameBlock(i + 1) && lines[++i].text != end) example.code += lines[i].text + "\n";
      example.code += end + "\n";
    }
    examples.push_back(example);
  }
  return examples;
}

// The manual's examples: each .EX block, its continued lines joined, with the installed
// documents' folder as doc/ of the folder the examples run in.
std::vector<Example> manualExamples() {
  std::vector<Example> examples;
  const std::vector<std::string> lines = linesOf(readFile(kSourceDir + "/doc/qlmtovel.1.in"));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] != ".EX") continue;
    Example example{"doc/qlmtovel.1.in:" + std::to_string(i + 1), ""};
    while (++i < lines.size() && lines[i] != ".EE") example.code += unroff(lines[i]) + "\n";
    example.code = std::regex_replace(example.code, std::regex("@QLM_MANUAL_DOCDIR@"), "doc");
    examples.push_back(example);
  }
  return examples;
}

// The examples of a plain-text README of a download, and of --help: the indented lines that start a
// program or a checksum.
std::vector<Example> indentedExamples(const std::string& where, const std::string& text,
                                      bool windows) {
  static const std::regex kCommand(
      R"(^  (\.\\)?(qlmtovel(\.exe)?|Get-FileHash|shasum|sha256sum) \S)");
  std::vector<Example> examples;
  const std::vector<std::string> lines = linesOf(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!std::regex_search(lines[i], kCommand)) continue;
    examples.push_back({where + ":" + std::to_string(i + 1), lines[i].substr(2) + "\n",
                        windows || lines[i].find("qlmtovel.exe") != std::string::npos ||
                            lines[i].find("Get-FileHash") != std::string::npos});
  }
  return examples;
}

// The examples of every document, a list for each: the README, HACKING.md, the manual, --help,
// the downloads' READMEs.
std::vector<std::vector<Example>> everyDocumentsExamples() {
  std::vector<std::vector<Example>> documents = {markdownExamples("README.md"),
                                                 markdownExamples("HACKING.md"), manualExamples(),
                                                 indentedExamples("--help", helpText(), false)};
  for (const char* name :
       {"doc/README-linux.txt.in", "doc/README-windows.txt.in", "doc/README-web.txt.in"}) {
    documents.push_back(indentedExamples(name, readFile(kSourceDir + "/" + name), false));
  }
  return documents;
}

// Starts the converter: its name as a command, with what the command line gives it.
const std::regex kConverterRun(R"((^|[\s/\\])qlmtovel(\.exe)?[ \t]+([^|#;&<>\n]*))");

// Lists the users instead of converting them.
bool lists(const Example& example) { return example.code.find("--list") != std::string::npos; }

// Needs nobody at the keyboard: its keys come from a pipe or a here-document, or it reads none.
bool unattended(const Example& example) {
  return lists(example) || example.code.find("--batch") != std::string::npos ||
         example.code.find(" | ") != std::string::npos ||
         example.code.find("<<") != std::string::npos;
}

// The examples that are not run here, and why: each is named by how its command begins.
struct LeftOut {
  const char* begins;
  const char* why;
};
constexpr LeftOut kLeftOut[] = {
    {"sudo ", "needs root"},
    {"scripts/", "installs packages (root, the network), builds and tests: minutes"},
    {"cmake ", "builds: minutes"},
    {"ctest ", "runs the test suite, this test among them"},
    {"(cd build", "packs a build: minutes"},
    {"npm ", "needs the network"},
    {"(cd web && npm ", "needs the network"},
    {"node ", "runs the browser tests or benchmarks: minutes"},
    {"build/tests/", "runs the test suite, this test among them"},
    {"build/bench/", "a benchmark: minutes"},
    {"man ", "shows the manual in a pager"},
    {"python3 -m http.server", "serves until it is stopped"},
    {"sha256sum ", "needs the downloads"},
    {"shasum ", "needs the downloads"},
};

// Why the example is not run here, or empty when it is.
std::string leftOutBecause(const Example& example) {
  if (example.windows) return "for Windows (cmd, PowerShell)";
  for (const LeftOut& leftOut : kLeftOut) {
    if (example.code.starts_with(leftOut.begins)) return leftOut.why;
  }
  if (std::regex_search(example.code, kConverterRun) && !unattended(example)) {
    return "needs someone at the keyboard";
  }
  return "";
}

TEST(DocumentsTest, EveryExampleStartsTheConverterWithItsOwnOptions) {
  std::set<std::string> help = helpOptions();
  help.insert("/?");
  // An option whose value may be left out, --backup[=SUFFIX], is an option with its value too.
  for (const std::string& line : linesOf(helpText())) {
    const std::size_t value = line.find("[=");
    if (line.starts_with("  --") && value != std::string::npos && value < line.find(' ', 2)) {
      help.insert(line.substr(2, value - 2) + "=");
    }
  }
  int runs = 0;
  for (const std::vector<Example>& examples : everyDocumentsExamples()) {
    for (const Example& example : examples) {
      for (std::sregex_iterator it(example.code.begin(), example.code.end(), kConverterRun), end;
           it != end; ++it) {
        const std::string words = (*it)[3];
        for (const std::string& word : optionWords(" " + words)) {
          EXPECT_TRUE(help.contains(word)) << example.where << ": " << word << " is no option of "
                                           << "--help\n"
                                           << example.code;
        }
        ++runs;
      }
    }
  }
  EXPECT_GT(runs, 0) << "no example starts the converter: has the documents' form changed?";
}

// Runs every example of a document that is not left out, in order, in one folder, as a reader
// would type them one after the other (a later one may answer the overwrite question of the
// USERS.DAT an earlier one made), with the sample as every userbase an example names; each must
// end with status 0, and one that converts must convert the six users. The left-out ones are
// listed (a list of the users converts nothing). Returns how many ran.
int runExamples(const std::vector<Example>& examples, TempDir& dir) {
  for (const char* folder : {"build", "build-sample", "doc", "doc/examples", "sample"}) {
    EXPECT_EQ(::mkdir(dir.file(folder).c_str(), 0755), 0) << folder;
  }
  for (const char* program : {"build/qlmtovel", "build-sample/qlmtovel"}) {
    EXPECT_EQ(::symlink(kProgram.c_str(), dir.file(program).c_str()), 0) << program;
  }
  const std::string sample = readFile(kSourceDir + "/sample/users.qlm");
  for (const char* name :
       {"OLDUSERS.QLM", "users.qlm", "doc/examples/users.qlm", "sample/users.qlm"}) {
    writeFile(dir.file(name), sample);
  }
  int ran = 0;
  for (const Example& example : examples) {
    if (const std::string why = leftOutBecause(example); !why.empty()) {
      std::cout << "left out: " << example.where << " (" << why << "): " << example.code;
      continue;
    }
    const PipedRun run =
        runPiped("/bin/sh", {.arguments = {"-c", "PATH=\"$PWD/build:$PATH\"\n" + example.code},
                             .workingDirectory = dir.path()});
    EXPECT_EQ(run.status, 0) << example.where << "\n" << example.code << run.output << run.errors;
    if (std::regex_search(example.code, kConverterRun) && !lists(example)) {
      EXPECT_NE(run.output.find("converted :  6 users"), std::string::npos) << example.where << "\n"
                                                                            << run.output;
      EXPECT_EQ(readFile(dir.file("USERS.DAT")).size(), kSampleUsers * kTargetBytes)
          << example.where << "\n"
          << example.code;
    }
    ++ran;
  }
  return ran;
}

// Each document's examples in a folder of their own.
TEST(DocumentsTest, EveryExampleRunsButThoseLeftOut) {
  int ran = 0;
  for (const std::vector<Example>& examples : everyDocumentsExamples()) {
    TempDir dir;
    ran += runExamples(examples, dir);
  }
  EXPECT_GT(ran, 0) << "no example ran: has the documents' form changed?";
}

}  // namespace
