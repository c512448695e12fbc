// Made-up userbases, the same for a seed wherever they are made.
#pragma once

#include <cstdint>
#include <string>

// Made-up users: record `index` of the userbase `seed` is 1781 bytes of noise (every counted
// string's length byte included) under a readable name "User <index>" and a security level
// of 0..255, so that no two records are alike and every field of a record matters.
std::string madeUpUser(std::uint64_t seed, std::uint64_t index);
std::string madeUpUserbase(std::uint64_t seed, std::uint64_t count);
