// The counted strings of a Quillmark record and where the conversion puts them in USERS.DAT,
// written out here apart from the code's own tables, so a wrong offset there fails a test.
#pragma once

#include <cstddef>

struct StringField {
  const char* label;
  std::size_t source;    // offset of the length byte in the 1781-byte source record
  std::size_t target;    // offset of the length byte in the 1000-byte target record
  std::size_t capacity;  // characters the target field keeps
};

inline constexpr StringField kStringFields[] = {
    {"name", 0, 0, 30},           {"name at 62", 0, 62, 30},  {"name at 93", 0, 93, 30},
    {"alias", 31, 31, 30},        {"city", 62, 124, 15},      {"phone", 78, 140, 30},
    {"date at 103", 103, 323, 8}, {"date at 94", 94, 332, 8}, {"date at 112", 112, 341, 8},
    {"date at 121", 121, 359, 8}, {"comment", 1284, 405, 80},
};
