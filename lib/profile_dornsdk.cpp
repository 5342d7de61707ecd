#include "runtime/lib_profile.h"

namespace ovx {
const LibProfile kLibProfile = {
    "libdornSDK",
};
}  // namespace ovx
