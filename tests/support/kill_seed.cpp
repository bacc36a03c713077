#include "support/kill_seed.h"

#include <charconv>
#include <cstdlib>
#include <random>
#include <string>

namespace zentris::test {

std::optional<unsigned> KillSeed() {
  const char* given = std::getenv("ZENTRIS_KILL_SEED");
  if (!given || !*given) return std::random_device{}();
  unsigned seed = 0;
  const char* end = given + std::char_traits<char>::length(given);
  auto [at, error] = std::from_chars(given, end, seed);
  if (error != std::errc() || at != end) return std::nullopt;
  return seed;
}

}  // namespace zentris::test
