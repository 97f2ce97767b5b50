// How many processors this process may run on, for sizing pools of worker threads.
#pragma once

namespace vellumark {

// The processors of the affinity mask (taskset, cgroup cpusets), which can be fewer than the
// processors online; at least 1.
unsigned usable_processors() noexcept;

}  // namespace vellumark
