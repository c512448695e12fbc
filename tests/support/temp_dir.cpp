#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <random>

TempDir::TempDir() {
  std::error_code unusable;
  std::filesystem::path base = std::filesystem::temp_directory_path(unusable);
  if (unusable) base = "/tmp";  // TMPDIR names no folder
  std::random_device seed;
  std::mt19937_64 random(seed());
  // create_directory is false when the name is taken: another name then.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path candidate =
        base / ("qlmtovel-test-" + std::to_string(random() % 1'000'000'000'000ull));
    std::error_code error;
    if (std::filesystem::create_directory(candidate, error)) {
      path_ = candidate.generic_string();
      return;
    }
  }
  std::abort();
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Tests may leave read-only folders behind; make them writable so they can go.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}
