// Where a console or file call was made from, for the run-time stop report.
#pragma once

// Filled by default arguments at the caller, as std::source_location is, but with the
// compilers' own built-ins, which GCC, clang (with either standard library), MSVC and
// emscripten all have: std::source_location is missing from libc++ before 16.
struct CallSite {
  const char* file;  // the path the compiler was given for the unit, e.g. ".../app/main.cpp"
  unsigned line;

  // A default argument `CallSite where = CallSite::here()` takes the place of the call to the
  // function that declares it, not of this line.
  static constexpr CallSite here(const char* file = __builtin_FILE(),
                                 unsigned line = __builtin_LINE()) {
    return CallSite{file, line};
  }
};
