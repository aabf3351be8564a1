// Lets tests compare a secret with expected plain bytes (EXPECT_EQ(Key.Value(), Expected)), by
// content. Test-only: the product compares secrets in constant time (platform/ConstantTime.h).
#pragma once

#include <algorithm>

#include "platform/Bytes.h"
#include "platform/SecretBytes.h"

namespace corvane::platform {

inline bool operator==(const TSecretBytes& Secret, const ByteArray& Plain) {
  return std::equal(Secret.begin(), Secret.end(), Plain.begin(), Plain.end());
}

}  // namespace corvane::platform
