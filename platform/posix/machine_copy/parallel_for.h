// Work on the entries of a list by several threads at once: the copy's
// links, the reads of a comparison, the removal of a copy.
#pragma once

#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace platform::posix::machine_copy {

// Calls `each(at)` for every `at` below `count`, from up to `threads`
// threads (this one among them), each taking the next index not yet taken.
// When a call returns false, the indexes not yet taken are left out. `each`
// guards whatever its calls share.
template <typename Each>
void ParallelFor(std::size_t count, unsigned threads, Each each) {
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t at = next++; at < count; at = next++) {
      if (!each(at)) next = count;
    }
  };
  std::vector<std::thread> pool;
  for (unsigned i = 1; i < threads && i < count; ++i) pool.emplace_back(work);
  work();
  for (auto& thread : pool) thread.join();
}

}  // namespace platform::posix::machine_copy
