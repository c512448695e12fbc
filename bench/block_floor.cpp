// The whole converter against its floor, and the list against the conversion, on generated
// userbases in the temporary folder (TMPDIR: run it once with a folder on tmpfs and once with
// one on a disk):
//
//   (a) converter / block copy: bench/block_copy.cpp reads the userbase in the converter's
//       blocks, copies 1000 of every 1781 bytes into a new file, flushes it, renames it over the
//       target and flushes the folder, converting nothing: the least a program that writes
//       USERS.DAT as safely can do. Goal: the median at most 1.10;
//   (b) --list / conversion and --list --csv / conversion, the list written to a file: the same
//       blocks through the same read loop, so the list costs no more than the conversion. Goal:
//       the median at most 1.10;
//   (c) converter / floor_io, the floor of a conversion done a record at a time, for comparison.
//
// Usage: block_floor [ROUNDS [RECORDS...]]   (defaults: 7 rounds; 100000 1000000)
//
// Each ratio is taken pair by pair: the two programs run one right after the other, after a
// warm-up of each, so that a change in the machine's load or in the page cache touches both
// sides of a pair alike; min, median and max of the ratios are printed. The targets are removed
// before each run, so the converter asks no overwrite question. Output goes to a file.
#include <sys/statfs.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/converter_runs.h"

namespace {

const std::string kConverter = QLMTOVEL_PATH;
const std::string kFloor = FLOOR_IO_PATH;
const std::string kBlockCopy = BLOCK_COPY_PATH;
const std::string kGenerator = MAKE_USERBASE_PATH;

constexpr double kGoal = 1.10;

struct Pairs {
  std::vector<double> a, b, ratio;
};

// `rounds` pairs of a then b, after a warm-up of each.
Pairs pairs(int rounds, const std::function<Run()>& a, const std::function<Run()>& b,
            const char* aName, const char* bName) {
  expectSuccess(a(), aName);
  expectSuccess(b(), bName);
  Pairs result;
  for (int round = 0; round < rounds; ++round) {
    const Run runA = a();
    expectSuccess(runA, aName);
    const Run runB = b();
    expectSuccess(runB, bName);
    result.a.push_back(runA.seconds);
    result.b.push_back(runB.seconds);
    result.ratio.push_back(runA.seconds / runB.seconds);
  }
  return result;
}

void print(long records, const char* aName, const char* bName, const Pairs& p, bool goal) {
  const auto [least, most] = std::minmax_element(p.ratio.begin(), p.ratio.end());
  const double ratio = median(p.ratio);
  std::printf("%8ld records: %s %.4f s, %s %.4f s; %s/%s %.2f (%.2f-%.2f)", records, aName,
              median(p.a), bName, median(p.b), aName, bName, ratio, *least, *most);
  if (goal) std::printf(" goal <= %.2f: %s", kGoal, ratio <= kGoal ? "met" : "MISSED");
  std::printf("\n");
  std::fflush(stdout);
}

void measure(long records, int rounds) {
  const std::string source = inWorkDir("users.qlm");
  const std::string target = inWorkDir("USERS.DAT");
  const std::string floorTarget = inWorkDir("floor.dat");
  const std::string copyTarget = inWorkDir("copy.dat");
  const std::string output = inWorkDir("output.txt");
  generate(kGenerator, records, source);

  const auto converter = [&] {
    std::filesystem::remove(target);
    return runRedirected({kConverter, source, target}, keysFor(target), output);
  };
  const auto floor = [&] {
    std::filesystem::remove(floorTarget);
    return runRedirected({kFloor, source, floorTarget}, "", output);
  };
  const auto copy = [&] {
    std::filesystem::remove(copyTarget);
    return runRedirected({kBlockCopy, source, copyTarget}, "", output);
  };
  const auto list = [&] { return runRedirected({kConverter, "--list", source}, "", output); };
  const auto csv = [&] {
    return runRedirected({kConverter, "--list", "--csv", source}, "", output);
  };

  print(records, "converter", "block copy", pairs(rounds, converter, copy, "converter", "copy"),
        true);
  print(records, "list", "conversion", pairs(rounds, list, converter, "list", "converter"), true);
  print(records, "csv", "conversion", pairs(rounds, csv, converter, "csv", "converter"), true);
  print(records, "converter", "floor_io", pairs(rounds, converter, floor, "converter", "floor"),
        false);
  for (const std::string& path : {source, target, floorTarget, copyTarget, output}) {
    std::filesystem::remove(path);
  }
}

const char* fileSystemKind(const std::string& path) {
  struct statfs about {};
  if (::statfs(path.c_str(), &about) != 0) return "unknown";
  switch (about.f_type) {
    case 0x01021994:
      return "tmpfs";
    case 0xEF53:
      return "ext2/3/4";
    case 0x9123683E:
      return "btrfs";
    case 0x58465342:
      return "xfs";
    default:
      return "other";
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? static_cast<int>(parsePositive(argv[1], "ROUNDS")) : 7;
  std::vector<long> sizes;
  for (int i = 2; i < argc; ++i) sizes.push_back(parsePositive(argv[i], "RECORDS"));
  if (sizes.empty()) sizes = {100000, 1000000};
  makeWorkDir("qlmtovel-block-floor");
  const std::string folder = std::filesystem::path(inWorkDir("")).parent_path().string();
  double load[3] = {};
  if (::getloadavg(load, 3) < 0) load[0] = -1;
  std::printf("in %s (%s), %d pairs after a warm-up, load average %.2f\n", folder.c_str(),
              fileSystemKind(folder), rounds, load[0]);
  for (const long records : sizes) measure(records, rounds);
  return 0;
}
