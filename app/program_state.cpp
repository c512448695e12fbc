/*
 * Defines the storage through which opening, dialogue and conversion share their data.
 */
#include "app/program_state.h"

TargetUser targetRecord;
SourceUser sourceRecord;
RecordFile sourceFile;
RecordFile targetFile;
bool sourceAtEnd;
std::int32_t usersConverted;
bool errorOccurred;
ConversionOptions options;
bool aborted;
AcpMap acpMap;
