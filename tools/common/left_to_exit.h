// Objects a program's last command leaves to the process's exit: the exit
// gives their memory back at once, where their destructors would free it
// block by block (for the content of a big machine, a fifth of its diff).
#pragma once

#include <memory>
#include <mutex>
#include <vector>

namespace zentris {

// A new T that lives until the process exits. It stays reachable (a leak
// check does not count it), and its destructor never runs: give it nothing
// to do at its end beyond freeing memory.
template <typename T>
T& LeftToExit() {
  static std::mutex guard;
  static auto* kept = new std::vector<void*>;  // never freed, like what it holds
  auto* object = new T();
  std::lock_guard<std::mutex> lock(guard);
  kept->push_back(object);
  return *object;
}

}  // namespace zentris
