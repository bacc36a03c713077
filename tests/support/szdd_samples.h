// Deterministic sample inputs for the SZDD tests and benchmarks: the same
// seed gives the same bytes on every machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zentris::test {

std::vector<std::uint8_t> RandomBytes(std::size_t size, std::uint64_t seed);
// Words of a made-up language, with punctuation and line breaks.
std::vector<std::uint8_t> TextBytes(std::size_t size, std::uint64_t seed);
// A program-like mix: text, machine-code-like instruction streams, integer
// tables, UTF-16 strings, zero padding and incompressible stretches.
std::vector<std::uint8_t> MixedBytes(std::size_t size, std::uint64_t seed);

}  // namespace zentris::test
