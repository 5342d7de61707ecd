#include "runtime/lib_profile.h"

namespace ovx {
const LibProfile kLibProfile = {
    "libovx",
};
}  // namespace ovx
