// Real files in a temporary directory, and the programs run with plain pipes.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/temp_dir.h"

void writeFile(const std::string& path, std::string_view bytes);
// Writes the file and dates it back a day, so that any later write shows in its time.
void writeOldFile(const std::string& path, std::string_view bytes);
std::string readFile(const std::string& path);
bool pathExists(const std::string& path);

// What a file is on disk: whether it is there, its bytes, its modification time.
struct FileState {
  bool exists = false;
  std::string bytes;
  std::int64_t modifiedNs = 0;
  bool operator==(const FileState&) const = default;
};
FileState fileState(const std::string& path);
std::ostream& operator<<(std::ostream& out, const FileState& state);

// The outcome of a program run with its standard input fed from a string and its standard
// output (and error) caught in a pipe.
struct PipedRun {
  std::string output;
  std::string errors;
  int status = -1;  // exit status, or 128 + signal
};

struct PipedOptions {
  std::vector<std::string> arguments;
  std::string input;
  std::string workingDirectory;
  std::vector<std::pair<std::string, std::string>> environment;
  bool closeInput = false;  // standard input closed instead of fed
  int userId = -1;          // run as this user (and its group) when >= 0; needs root
};

// A user whom file permissions bind: nobody when the tests run as root, else -1 (the tests'
// own user, who is bound already).
int unprivilegedUser();

PipedRun runPiped(const std::string& program, const PipedOptions& options);

// A Quillmark source record of 1781 bytes: zero but for the user's name (offset 0, counted,
// length byte as given so a test may lie about it) and the security level (offset 943, int16
// little-endian).
std::string sourceRecord(std::string_view name, std::int16_t securityLevel = 10);
std::string sourceRecordWithLength(std::string_view nameBytes, std::uint8_t lengthByte);

inline constexpr std::size_t kSourceBytes = 1781;
inline constexpr std::size_t kTargetBytes = 1000;
