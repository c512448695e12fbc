// The two steps of a new file beside a target on POSIX: made under a name of its own that no
// file had, and given the target's name only while that name is free.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

// Makes a new file in the folder open as `folder`, beside `targetName`, with O_CREAT | O_EXCL
// (and `flags`, O_WRONLY or O_RDWR and the like) under a name newFileName gives; an existing
// entry of that name (EEXIST) is left alone and another name is drawn. Returns the descriptor,
// with `name` the name it got, or -1 with errno set.
int createNewFile(int folder, std::string_view targetName, int flags, mode_t mode,
                  std::string& name);

// Gives the file named `from` in `folder` the name `to`, in one step and only while no entry
// is named `to`: renameat2 with RENAME_NOREPLACE where the system and the file system have it,
// else a hard link under `to` and the removal of `from`. Returns 0, or -1 with errno set:
// EEXIST when `to` was taken.
int renameIntoFreeName(int folder, const char* from, const char* to);
