/*
 * Gives storage to the state through which the block reader, the conversion and the list pass
 * records.
 */
#include "app/program_state.h"

TargetUser targetRecord;
SourceUser sourceRecord;
std::array<SourceUser, kBlockRecords> sourceBlock;
std::array<std::uint8_t, kBlockRecords * kTargetUserSize> targetBlock;
RecordFile sourceFile;
RecordFile targetFile;
std::int32_t usersConverted;
bool errorOccurred;
ConversionOptions options;
bool aborted;
AcpMap acpMap;
