#include "platform/same_bytes_windows.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr DWORD kPiece = 64 * 1024;
unsigned char pieceA[kPiece];
unsigned char pieceB[kPiece];

// Reads `length` bytes at `offset` whole; an OVERLAPPED offset leaves the handle's own
// position alone on a handle opened without FILE_FLAG_OVERLAPPED only for that one call, so
// the position is put back after it.
bool readAt(HANDLE handle, unsigned char* into, DWORD length, std::uint64_t offset) {
  LARGE_INTEGER zero = {};
  LARGE_INTEGER position = {};
  if (!SetFilePointerEx(handle, zero, &position, FILE_CURRENT)) return false;
  DWORD done = 0;
  bool whole = true;
  while (whole && done < length) {
    OVERLAPPED at = {};
    const std::uint64_t where = offset + done;
    at.Offset = static_cast<DWORD>(where & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(where >> 32);
    DWORD got = 0;
    whole = ReadFile(handle, into + done, length - done, &got, &at) && got > 0;
    done += got;
  }
  SetFilePointerEx(handle, position, nullptr, FILE_BEGIN);
  return whole;
}

}  // namespace

bool sameBytes(HANDLE a, HANDLE b) {
  LARGE_INTEGER first = {};
  LARGE_INTEGER second = {};
  if (GetFileType(a) != FILE_TYPE_DISK || GetFileType(b) != FILE_TYPE_DISK) return false;
  if (!GetFileSizeEx(a, &first) || !GetFileSizeEx(b, &second)) return false;
  if (first.QuadPart != second.QuadPart || first.QuadPart == 0) return false;
  const std::uint64_t size = static_cast<std::uint64_t>(first.QuadPart);
  for (std::uint64_t offset = 0; offset < size;) {
    const DWORD length = static_cast<DWORD>(size - offset < kPiece ? size - offset : kPiece);
    if (!readAt(a, pieceA, length, offset) || !readAt(b, pieceB, length, offset)) return false;
    if (std::memcmp(pieceA, pieceB, length) != 0) return false;
    offset += length;
  }
  return true;
}
