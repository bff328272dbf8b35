/*
 * Holds the single definition of the shared run counters, zero at start.
 */
#include "engine/progress.h"

namespace kelvane {

std::int32_t ProgressTotal = 0;
std::int32_t ProgressCurrent = 0;
std::int32_t VisitCount = 0;

}  // namespace kelvane
