// Whole runs of the converter (or of another program) for the benchmarks: redirected to a file,
// or on a pseudo-terminal that answers the cursor position query and reads what the program
// writes, as fast as it comes or at the pace of a slow link. Also the benchmarks' work folder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct Run {
  double seconds = 0;     // wall time
  double cpuSeconds = 0;  // user and system time of the child
  long peakKiB = 0;       // ru_maxrss of the child
  long long bytes = 0;    // read from the terminal
  int status = -1;        // exit status, or 128 + signal
};

// Enter at both questions and a blank to start; "y" first when the target is there already,
// which is so for every run after the first.
std::string_view keysFor(const std::string& target);

// Standard input a pipe holding `keys` (then its end), standard output and error the file
// `outputPath`. arguments[0] is the program.
Run runRedirected(const std::vector<std::string>& arguments, std::string_view keys,
                  const std::string& outputPath);

// On a pseudo-terminal of 80 x 25: everything the program writes is read from the master,
// counted and thrown away, at most `bytesPerSecond` on average (0: as fast as it comes), but
// for the cursor position query, which is answered as a terminal would; the keys go in once the
// first question is on the screen.
Run runOnTerminal(const std::vector<std::string>& arguments, std::string_view keys,
                  double bytesPerSecond = 0);

// Ends the benchmark with a message when the run did not end with status 0.
void expectSuccess(const Run& run, const char* what);

double median(std::vector<double> values);

// A userbase of `records` made-up users at `path`, by the generator at `generatorPath`.
void generate(const std::string& generatorPath, long records, const std::string& path);

// A fresh folder under the temporary one, removed at every exit; the path of `name` in it.
void makeWorkDir(const char* prefix);
std::string inWorkDir(const char* name);

// The number in `text`, or the end of the benchmark with a message naming `what`.
long parsePositive(const char* text, const char* what);
