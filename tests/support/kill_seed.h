// The seed of a test that kills runs at random moments: ZENTRIS_KILL_SEED=N
// replays the kills of seed N; without it each run draws a new seed, which
// the test prints.
#pragma once

#include <optional>

namespace zentris::test {

// The seed from ZENTRIS_KILL_SEED, else a new one; nothing when the variable
// holds no number.
std::optional<unsigned> KillSeed();

}  // namespace zentris::test
