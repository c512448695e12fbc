// What a run-time stop reports: the error codes the system's errors map onto, and the numbers of
// the source units in "Runtime error NNN at UUUU:LLLL.". Both are documented for operators and
// must not drift between builds.
#include <cerrno>

#include <gtest/gtest.h>

#include "app/reported_units.h"
#include "process/error_codes.h"
#include "process/error_meaning.h"
#include "process/program_end.h"

namespace {

TEST(RunTimeReportTest, SystemErrorsMapOntoTheDocumentedCodes) {
  static const struct {
    const char* name;
    int error;
    int code;
  } cases[] = {
      {"ENOENT", ENOENT, 2},
      {"ENOTDIR", ENOTDIR, 3},
      {"ENAMETOOLONG", ENAMETOOLONG, 3},
      {"ELOOP", ELOOP, 40},
      {"EMFILE", EMFILE, 4},
      {"ENFILE", ENFILE, 4},
      {"EACCES", EACCES, 5},
      {"EPERM", EPERM, 5},
      {"EISDIR", EISDIR, 5},
      {"ETXTBSY", ETXTBSY, 5},
      {"EEXIST", EEXIST, 5},
      {"EBUSY", EBUSY, 5},
      {"EBADF", EBADF, 6},
      {"ENOMEM", ENOMEM, 8},
      {"EINVAL", EINVAL, 12},
      {"ESPIPE", ESPIPE, 12},
      {"EOVERFLOW", EOVERFLOW, 12},
      {"ENOSPC", ENOSPC, 101},
      {"EFBIG", EFBIG, 101},
      {"EDQUOT", EDQUOT, 101},
      {"EROFS", EROFS, 150},
      {"ENXIO", ENXIO, 152},
      {"ENODEV", ENODEV, 152},
      {"EPIPE", EPIPE, 160},
      {"ECONNRESET", ECONNRESET, 160},
      {"EIO", EIO, 162},
      {"ETIMEDOUT, as every other", ETIMEDOUT, 162},
      {"ESTALE, as every other", ESTALE, 162},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(errorCodeFor(c.error), c.code) << c.name;
  }
#if defined(ENOMEDIUM)  // Linux's
  EXPECT_EQ(errorCodeFor(ENOMEDIUM), 152) << "ENOMEDIUM";
#endif
}

// Whatever the system reports, the operator reads what it means: every code a system error can
// map onto has words, and they are the manual page's.
TEST(RunTimeReportTest, EveryCodeASystemErrorGivesHasItsMeaning) {
  for (int error = 1; error < 200; ++error) {
    const std::uint16_t code = errorCodeFor(error);
    EXPECT_FALSE(errorMeaning(code).empty()) << "errno " << error << " gives " << code;
  }
  static const struct {
    std::uint16_t code;
    const char* meaning;
  } cases[] = {
      {2, "file not found"},
      {5, "access denied"},
      {100, "disk read error: the userbase ends in a piece of a record"},
      {101, "disk write error: the disk is full or a file size limit was reached"},
      {152, "drive not ready"},
      {162, "hardware failure: an input/output error of the device"},
      {0, ""},    // success has none
      {255, ""},  // the break has no report
  };
  for (const auto& c : cases) {
    EXPECT_EQ(errorMeaning(c.code), c.meaning) << c.code;
  }
}

TEST(RunTimeReportTest, SourceUnitsHaveFixedNumbers) {
  handOverReportedUnits();
  static const struct {
    const char* file;
    unsigned number;
  } cases[] = {
      {"/home/sysop/qlmtovel/app/run_conversion.cpp", 0x0001},
      {"/build/app/open_userbases.cpp", 0x0002},
      {"app/conversion_options_dialogue.cpp", 0x0003},
      {"/src/app/user_list.cpp", 0x0004},
      {"app/acp_map_option.cpp", 0x0005},
      {"/src/xapp/run_conversion.cpp", 0xFFFF},
      {"/src/app/run_conversion.cpp.orig", 0xFFFF},
      {"/src/tests/probes/console_probe.cpp", 0xFFFF},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(reportedUnit(c.file), c.number) << c.file;
  }
}

// The console and the record files take the place they were called from as a default
// argument, which may itself be handed on by another function's default argument (the status
// texts of the conversion are written so). Each compiler must give the caller's line and file.
CallSite whereCalled(CallSite where = CallSite::here()) { return where; }
CallSite handedOn(CallSite where = CallSite::here()) { return whereCalled(where); }

TEST(RunTimeReportTest, ACallSiteIsTheLineAndFileOfTheCall) {
  const struct {
    const char* shape;
    CallSite site;
    unsigned line;
  } cases[] = {
      {"CallSite::here()", CallSite::here(), __LINE__},
      {"a default argument", whereCalled(), __LINE__},
      {"a default argument handed on", handedOn(), __LINE__},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.site.line, c.line) << c.shape;
    EXPECT_STREQ(c.site.file, __FILE__) << c.shape;
  }
}

}  // namespace
