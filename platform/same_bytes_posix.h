// Whether two open files hold the same bytes, for a file that may be another one seen through
// a path that keeps no identity of it (a mirror that numbers inodes itself, a copy).
#pragma once

// True when the regular files open as `a` and `b` have the same size, more than none, and the
// same bytes. Read at their own offsets (pread), so the files' positions stay where they are;
// a read that fails gives false.
bool sameBytes(int a, int b);
