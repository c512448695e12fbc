// Whether two open files hold the same bytes, for a file that may be another one seen through
// a path that keeps no identity of it (a network share's mirror, a copy).
#pragma once

#include <windows.h>

// True when the disk files open as `a` and `b` (opened with read access) have the same size,
// more than none, and the same bytes. Read at their own offsets, so the files' positions stay
// where they are; a read that fails gives false.
bool sameBytes(HANDLE a, HANDLE b);
