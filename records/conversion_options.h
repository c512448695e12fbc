// The operator's answers to the options dialogue, read by the conversion for every record.
#pragma once

#include "records/acp_map.h"
#include "records/counted_string.h"

struct ConversionOptions {
  bool useSecLevelAsAcp;            // the ACP name comes from the security level
  CountedString<3> defaultAcpName;  // the ACP name every user gets otherwise
  bool allowEall;                   // users may enter EALL messages
  // The command line's rules for some levels (null: none): a level a rule covers gets the
  // rule's name, whatever the answers above say; every other level gets what they give.
  const AcpMap* acpMap;
};
