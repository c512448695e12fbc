// Fills a USERS.DAT record from a Quillmark record and the operator's options.
#pragma once

#include <cstdint>

#include "records/conversion_options.h"
#include "records/counted_string.h"
#include "records/source_user.h"
#include "records/target_user.h"

// Writes every byte of `target` that the conversion owns and leaves the others as they are:
// the same buffer serves every record of a run and is never cleared.
void convertUser(const SourceUser& source, const ConversionOptions& options, TargetUser& target);

// Where a user's ACP name comes from.
enum class AcpNameSource : std::uint8_t {
  mapRule,      // a rule of the ACP map covers the level
  levelText,    // the level's text, cut to 3 characters: different levels may give one name
  defaultName,  // the one name every other user gets
};

struct AcpName {
  CountedString<3> name;
  AcpNameSource source;
};

// The ACP name a user of security level `level` gets with `options`.
AcpName acpNameOf(const ConversionOptions& options, std::int16_t level);

// The decimal text of `value`: a minus sign when negative, no leading zeros, 1 to 6 characters.
CountedString<6> intToText(std::int16_t value);
