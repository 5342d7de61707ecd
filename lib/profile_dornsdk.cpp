#include "runtime/lib_profile.h"

namespace ovx {
const LibProfile kLibProfile = {
    "libdornSDK",
    /*bluetoothConnectsSessionless=*/true,
    /*sessionlessFallbackReopensLink=*/false,
    /*bluetoothReadsTableStruct=*/false,
    /*acknowledgesNewRecordRead=*/false,
};
}  // namespace ovx
