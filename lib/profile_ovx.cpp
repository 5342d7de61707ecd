#include "runtime/lib_profile.h"

namespace ovx {
const LibProfile kLibProfile = {
    "libovx",
    /*bluetoothConnectsSessionless=*/false,
    /*sessionlessFallbackReopensLink=*/true,
    /*bluetoothReadsTableStruct=*/true,
    /*acknowledgesNewRecordRead=*/true,
};
}  // namespace ovx
