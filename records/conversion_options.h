// The operator's answers to the options dialogue, read by the conversion for every record.
#pragma once

#include "records/counted_string.h"
#include "records/target_user.h"

struct ConversionOptions {
  bool useSecLevelAsAcp;  // the ACP name comes from the security level
  // The ACP name every user gets otherwise, as long as the record's field takes.
  CountedString<kTargetAcpNameCapacity> defaultAcpName;
  bool allowEall;  // users may enter EALL messages
};
