#include "standalone/api/api_state.h"

namespace ovx {

std::atomic<int32_t> gIsEnroll{0};

}  // namespace ovx
