// The whole converter against the I/O floor, on a generated userbase, in one invocation:
//
//   (a) the converter with its output redirected against floor_io, which makes only the
//       system calls a conversion cannot do without: median of the ratio, goal 1.15 or less;
//   (b) the converter on a pseudo-terminal, whose master this program reads as fast as it
//       comes and throws away (answering the cursor position query, as a terminal does),
//       against the redirected converter: median of the ratio, goal 1.3 or less;
//   (c) the converter's peak resident memory for 1,000 and for 1,000,000 records: one record
//       buffer of each kind whatever the size, so the two should be within 10%.
//
// Usage: whole_run [RECORDS [ROUNDS]]   (defaults: 100000 records, 7 rounds)
//
// The programs run alternately, one after the other, after a warm-up run of each, so that a
// change in the machine's load or in the page cache touches both sides of a ratio alike. The
// keys answer both questions with Enter and start the conversion, after a "y" to the overwrite
// question once the target exists. Everything is made in a fresh temporary directory, which is
// removed at the end.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/converter_runs.h"

namespace {

const std::string kConverter = QLMTOVEL_PATH;
const std::string kFloor = FLOOR_IO_PATH;
const std::string kGenerator = MAKE_USERBASE_PATH;

// Runs `first` and `second` alternately, `rounds` times after one warm-up of each, and prints
// the median of first/second with the median wall times, and on a second line the median CPU
// time (user and system) of each side: wall time well above it is time spent waiting.
void compare(const char* label, int rounds, double goal, const auto& first, const auto& second,
             const char* firstName, const char* secondName) {
  expectSuccess(first(), firstName);
  expectSuccess(second(), secondName);
  std::vector<double> ratios, firstTimes, secondTimes, firstCpu, secondCpu;
  for (int round = 0; round < rounds; ++round) {
    const Run a = first();
    expectSuccess(a, firstName);
    const Run b = second();
    expectSuccess(b, secondName);
    ratios.push_back(a.seconds / b.seconds);
    firstTimes.push_back(a.seconds);
    secondTimes.push_back(b.seconds);
    firstCpu.push_back(a.cpuSeconds);
    secondCpu.push_back(b.cpuSeconds);
  }
  const double ratio = median(ratios);
  std::printf("%s median ratio: %.2f (%s %.3f s, %s %.3f s; goal <= %.2f: %s)\n", label, ratio,
              firstName, median(firstTimes), secondName, median(secondTimes), goal,
              ratio <= goal ? "met" : "MISSED");
  std::printf("  cpu time: %s %.3f s, %s %.3f s\n", firstName, median(firstCpu), secondName,
              median(secondCpu));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const long records = argc > 1 ? parsePositive(argv[1], "RECORDS") : 100000;
  const int rounds = argc > 2 ? static_cast<int>(parsePositive(argv[2], "ROUNDS")) : 7;
  makeWorkDir("qlmtovel-whole-run");
  const std::string source = inWorkDir("users.qlm");
  const std::string target = inWorkDir("USERS.DAT");
  const std::string floorTarget = inWorkDir("floor.dat");
  const std::string output = inWorkDir("output.txt");

  generate(kGenerator, records, source);
  std::printf("userbase: %ld records (%ld bytes), %d rounds after a warm-up\n", records,
              records * 1781, rounds);
  std::fflush(stdout);

  const auto redirected = [&] {
    return runRedirected({kConverter, source, target}, keysFor(target), output);
  };
  const auto floor = [&] { return runRedirected({kFloor, source, floorTarget}, "", output); };
  const auto terminal = [&] {
    return runOnTerminal({kConverter, source, target}, keysFor(target));
  };

  compare("redirected/floor", rounds, 1.15, redirected, floor, "converter", "floor");
  compare("terminal/redirected", rounds, 1.3, terminal, redirected, "terminal", "redirected");

  // Peak memory: the small userbase replaces the big one's files first, so the disk holds one
  // set at a time.
  std::filesystem::remove(floorTarget);
  long peak[2] = {0, 0};
  const long sizes[2] = {1000, 1000000};
  for (int i = 0; i < 2; ++i) {
    generate(kGenerator, sizes[i], source);
    const Run run = redirected();
    expectSuccess(run, "converter");
    peak[i] = run.peakKiB;
  }
  const double growth =
      100.0 * static_cast<double>(peak[1] - peak[0]) / static_cast<double>(peak[0]);
  std::printf(
      "peak resident memory: %ld KiB for 1,000 records, %ld KiB for 1,000,000 records "
      "(%+.1f%%; goal within 10%%: %s)\n",
      peak[0], peak[1], growth, std::abs(growth) <= 10.0 ? "met" : "MISSED");
  return 0;
}
