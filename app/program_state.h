// The program-wide state of one run: one instance of each, in static storage, zero at start.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "app/record_blocks.h"
#include "files/record_file.h"
#include "records/acp_map.h"
#include "records/conversion_options.h"
#include "records/source_user.h"
#include "records/target_user.h"

// Filled by the conversion and written after each source record; never cleared between
// records, so a byte the conversion leaves alone keeps its earlier value.
extern TargetUser targetRecord;
// The first record of the source, read by the opening to tell whether the file is a userbase.
extern SourceUser sourceRecord;
// The records as they come from the source and go to the target: each source record is
// converted where it was read, into targetRecord, which is then copied into the target's block.
extern std::array<SourceUser, kBlockRecords> sourceBlock;
extern std::array<std::uint8_t, kBlockRecords * kTargetUserSize> targetBlock;
extern RecordFile sourceFile;  // the Quillmark userbase, argument 1
extern RecordFile targetFile;  // the vELOUR! USERS.DAT, argument 2
extern std::int32_t usersConverted;
extern bool errorOccurred;  // opening the userbases failed
extern ConversionOptions options;
extern bool aborted;  // the operator aborted the options dialogue
// The command line's rules from security levels to ACP names (--acp-map=), which the options
// point to when there are any.
extern AcpMap acpMap;
