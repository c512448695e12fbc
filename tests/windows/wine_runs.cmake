# End-to-end runs of the Windows build under wine, driven from this (POSIX) build's harness:
# configure with -DQLM_WINDOWS_PROGRAM=/path/to/qlmtovel.exe (scripts/test.sh does).
set(QLM_WINDOWS_PROGRAM "" CACHE FILEPATH "qlmtovel.exe to run under wine in end-to-end tests")
if(NOT QLM_WINDOWS_PROGRAM)
  return()
endif()
# The program that holds USERS.DAT open meanwhile, from the same cross build.
get_filename_component(QLM_WINDOWS_BUILD "${QLM_WINDOWS_PROGRAM}" DIRECTORY)
set(QLM_WINDOWS_HOLD_FILE_PROBE "${QLM_WINDOWS_BUILD}/tests/windows/hold_file_probe.exe")
# The command prompt's stand-in that the runs start qlmtovel.exe from.
set(QLM_WINDOWS_COMMAND_PROMPT_PROBE "${QLM_WINDOWS_BUILD}/tests/windows/command_prompt_probe.exe")
find_program(QLM_WINE64 wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH REQUIRED)

add_executable(wine_runs_tests windows/wine_runs_test.cpp)
target_link_libraries(wine_runs_tests PRIVATE qlm_test_support GTest::gtest_main)
target_compile_definitions(wine_runs_tests PRIVATE
  QLMTOVEL_PATH="$<TARGET_FILE:qlmtovel>"
  WINDOWS_QLMTOVEL_PATH="${QLM_WINDOWS_PROGRAM}"
  WINDOWS_HOLD_FILE_PROBE_PATH="${QLM_WINDOWS_HOLD_FILE_PROBE}"
  WINDOWS_COMMAND_PROMPT_PROBE_PATH="${QLM_WINDOWS_COMMAND_PROMPT_PROBE}"
  WINE_PATH="${QLM_WINE64}"
  SOURCE_DIR="${PROJECT_SOURCE_DIR}")
add_dependencies(wine_runs_tests qlmtovel)

gtest_discover_tests(wine_runs_tests DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 300 LABELS wine)
