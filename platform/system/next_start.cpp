#include "platform/system/next_start.h"

namespace velt {
void RunBootQueueIfNewBoot() {}
}  // namespace velt
