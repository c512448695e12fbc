// The converter's output to a terminal, as a link to a remote terminal feels it:
//
//   (a) the bytes the converter sends to a terminal of 80 x 25 over a whole run (dialogue,
//       conversion, summary) for 100,000 and for 1,000,000 records, read from the master of
//       a pseudo-terminal as fast as they come: the screen shows only what changed, so the
//       count should hardly grow with the records; goal under 190,000 bytes for 1,000,000
//       records (1% of the 19 bytes a record that sending every name costs);
//   (b) a 100,000-record run on a pseudo-terminal whose reader takes at most 250,000 bytes a
//       second (an ssh session over a slow line), against the same run redirected to a file:
//       median of the ratio of the wall times, goal 1.3 or less.
//
// Usage: slow_link [ROUNDS]   (default 5 rounds for (b))
//
// The keys answer both questions with Enter and start the conversion, after a "y" to the
// overwrite question once the target exists. Everything is made in a fresh temporary
// directory, which is removed at the end.
#include <cstdio>
#include <string>
#include <vector>

#include "bench/converter_runs.h"

namespace {

const std::string kConverter = QLMTOVEL_PATH;
const std::string kGenerator = MAKE_USERBASE_PATH;

constexpr double kSlowLinkBytesPerSecond = 250'000;
constexpr long long kBytesGoal = 190'000;
constexpr double kSlowLinkGoal = 1.3;

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? static_cast<int>(parsePositive(argv[1], "ROUNDS")) : 5;
  makeWorkDir("qlmtovel-slow-link");
  const std::string source = inWorkDir("users.qlm");
  const std::string target = inWorkDir("USERS.DAT");
  const std::string output = inWorkDir("output.txt");
  const auto onTerminal = [&](double bytesPerSecond) {
    return runOnTerminal({kConverter, source, target}, keysFor(target), bytesPerSecond);
  };
  const auto redirected = [&] {
    return runRedirected({kConverter, source, target}, keysFor(target), output);
  };

  // (a) The bytes of one whole run each.
  for (const long records : {100'000L, 1'000'000L}) {
    generate(kGenerator, records, source);
    const Run run = onTerminal(0);
    expectSuccess(run, "the converter on the terminal");
    std::printf("bytes to the terminal for %ld records: %lld (%.2f a record, %.3f s)", records,
                run.bytes, static_cast<double>(run.bytes) / static_cast<double>(records),
                run.seconds);
    if (records == 1'000'000L) {
      std::printf("; goal under %lld: %s", kBytesGoal, run.bytes < kBytesGoal ? "met" : "MISSED");
    }
    std::printf("\n");
    std::fflush(stdout);
  }

  // (b) Alternately, after a warm-up of each, so a change in the machine's load touches both
  // sides of a ratio alike.
  generate(kGenerator, 100'000, source);
  expectSuccess(onTerminal(kSlowLinkBytesPerSecond), "the converter on the slow terminal");
  expectSuccess(redirected(), "the redirected converter");
  std::vector<double> ratios, slowTimes, redirectedTimes, slowBytes;
  for (int round = 0; round < rounds; ++round) {
    const Run slow = onTerminal(kSlowLinkBytesPerSecond);
    expectSuccess(slow, "the converter on the slow terminal");
    const Run plain = redirected();
    expectSuccess(plain, "the redirected converter");
    ratios.push_back(slow.seconds / plain.seconds);
    slowTimes.push_back(slow.seconds);
    redirectedTimes.push_back(plain.seconds);
    slowBytes.push_back(static_cast<double>(slow.bytes));
  }
  const double ratio = median(ratios);
  std::printf(
      "slow link (250 kB/s) / redirected, 100000 records, %d rounds: median ratio %.2f "
      "(slow link %.3f s for %.0f bytes, redirected %.3f s; goal <= %.2f: %s)\n",
      rounds, ratio, median(slowTimes), median(slowBytes), median(redirectedTimes), kSlowLinkGoal,
      ratio <= kSlowLinkGoal ? "met" : "MISSED");
  return 0;
}
