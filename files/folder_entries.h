// What a folder holds, by name, and how a name in a folder is written: for a target given as a
// folder, which means the file of the usual name in it (as `cp FILE DIR` means DIR/FILE).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// `names` := the names of the entries in `folder`, of every kind, "." and ".." left out, in no
// particular order. Returns an error code.
std::uint16_t folderEntryNames(std::string_view folder, std::vector<std::string>& names);

// The path of the entry `name` in `folder`: the two joined by the system's separator, or by
// none where `folder` already ends in one.
std::string pathInFolder(std::string_view folder, std::string_view name);

// True when `path` ends in a separator of folder names ('/', and on Windows '\' too): what the
// operator typed can only be a folder.
bool endsInSeparator(std::string_view path);
