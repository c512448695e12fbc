// Another program that holds a file open, as a board or a virus scanner holds USERS.DAT: opens
// the file named by its first argument for reading with the sharing mode its second names
// ("none": no sharing at all; "no-delete": reading and writing shared, deleting and replacing
// not), says "held" on its standard output, and keeps the file open until its standard input
// ends. Prints "failed N" (the system's error number) and exits with 1 when it cannot open it.
#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: hold_file_probe FILE none|no-delete\n", stderr);
    return 2;
  }
  const DWORD sharing = std::strcmp(argv[2], "none") == 0 ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE;
  const HANDLE file = CreateFileA(argv[1], GENERIC_READ, sharing, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::printf("failed %lu\n", GetLastError());
    return 1;
  }
  std::puts("held");
  std::fflush(stdout);
  char byte = 0;
  DWORD got = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &got, nullptr) && got != 0) {
  }
  CloseHandle(file);
  return 0;
}
