// The whole converter against two floors, on generated userbases in the temporary folder
// (TMPDIR: run it once with a folder on tmpfs and once with one on a disk):
//
//   (a) converter/block copy: `cp --reflink=never` of the userbase, then `sync` of the copy,
//       the least any program that writes as many bytes to a new file and makes them safe can
//       do: median of the ratio, goal 1.5 or less;
//   (b) converter/floor_io: the floor of a conversion done a record at a time (per record an
//       end test, one read, one unbuffered write; then the flush), for comparison.
//
// Usage: block_floor [ROUNDS [RECORDS...]]   (defaults: 7 rounds; 10000 100000 1000000)
//
// The three programs run in turn, one after the other, after a warm-up of each, so that a change
// in the machine's load or in the page cache touches every side of a ratio alike. Each writes a
// new file: the targets are removed before each run, so the converter asks no overwrite
// question. The converter's output is redirected to a file.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/converter_runs.h"

namespace {

const std::string kConverter = QLMTOVEL_PATH;
const std::string kFloor = FLOOR_IO_PATH;
const std::string kGenerator = MAKE_USERBASE_PATH;

struct Sides {
  std::vector<double> converter, floor, copy;
};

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
    return runRedirected(
        {"/bin/sh", "-c", "cp --reflink=never \"$0\" \"$1\" && sync \"$1\"", source, copyTarget},
        "", output);
  };

  expectSuccess(converter(), "converter");
  expectSuccess(floor(), "floor_io");
  expectSuccess(copy(), "block copy");
  Sides seconds;
  std::vector<double> overCopy, overFloor;
  for (int round = 0; round < rounds; ++round) {
    const Run a = converter();
    expectSuccess(a, "converter");
    const Run b = floor();
    expectSuccess(b, "floor_io");
    const Run c = copy();
    expectSuccess(c, "block copy");
    seconds.converter.push_back(a.seconds);
    seconds.floor.push_back(b.seconds);
    seconds.copy.push_back(c.seconds);
    overCopy.push_back(a.seconds / c.seconds);
    overFloor.push_back(a.seconds / b.seconds);
  }
  const double ratio = median(overCopy);
  std::printf(
      "%8ld records: converter %.4f s, floor_io %.4f s, block copy %.4f s; converter/block copy "
      "%.2f (goal <= 1.50: %s), converter/floor_io %.2f\n",
      records, median(seconds.converter), median(seconds.floor), median(seconds.copy), ratio,
      ratio <= 1.5 ? "met" : "MISSED", median(overFloor));
  std::fflush(stdout);
  std::filesystem::remove(target);
  std::filesystem::remove(floorTarget);
  std::filesystem::remove(copyTarget);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? static_cast<int>(parsePositive(argv[1], "ROUNDS")) : 7;
  std::vector<long> sizes;
  for (int i = 2; i < argc; ++i) sizes.push_back(parsePositive(argv[i], "RECORDS"));
  if (sizes.empty()) sizes = {10000, 100000, 1000000};
  makeWorkDir("qlmtovel-block-floor");
  std::printf("in %s, %d rounds after a warm-up\n",
              std::filesystem::path(inWorkDir("")).parent_path().c_str(), rounds);
  for (const long records : sizes) measure(records, rounds);
  return 0;
}
