// The operator's answers to the options dialogue, read by the conversion for every record.
#pragma once

#include "records/counted_string.h"

struct ConversionOptions {
  bool useSecLevelAsAcp;            // the ACP name comes from the security level
  CountedString<3> defaultAcpName;  // the ACP name every user gets otherwise
  bool allowEall;                   // users may enter EALL messages
};
