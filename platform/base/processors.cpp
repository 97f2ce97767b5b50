// Processor count from the affinity mask.
#include "platform/base/processors.hpp"

#include <sched.h>

#include <thread>

namespace vellumark {

// Starts from the standard library's count and takes the affinity mask's count instead when that
// is nonzero and smaller, or when the first is 0 (unknown).
unsigned usable_processors() noexcept {
  unsigned count = std::thread::hardware_concurrency();
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0) {
    const unsigned usable = static_cast<unsigned>(CPU_COUNT(&allowed));
    if (usable > 0 && (count == 0 || usable < count)) count = usable;
  }
  return count == 0 ? 1 : count;
}

}  // namespace vellumark
