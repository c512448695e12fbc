#include "records/source_user.h"

std::string_view userName(const SourceUser& user) {
  // The driver shows as many bytes as the length byte says, even past the field's 30.
  return {reinterpret_cast<const char*>(user.bytes.data() + kSourceName + 1),
          user.bytes[kSourceName]};
}
