// The engine's one pseudo-random sequence, shared by particle emission and the script globals
// that draw random numbers. It behaves as the runtime library generator the engine was first
// written against: values 0 to 32767, x = x * 214013 + 2531011 in 32-bit unsigned arithmetic,
// each result (x >> 16) & 0x7FFF, starting from seed 1. The engine never reseeds it, so every
// run draws the same sequence.
#pragma once

#include <cstdint>

namespace Random {

inline constexpr int kMax = 32767;

// The next value of the sequence, 0 to kMax.
int Next();

// Starts the sequence again from the seed; the program starts at seed 1. For tests.
void Reset(std::uint32_t seed = 1);

}  // namespace Random
