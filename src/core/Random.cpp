// The shared sequence. Its state is atomic so that a draw from a worker thread cannot tear it;
// the engine draws on the main thread.
#include "core/Random.h"

#include <atomic>

namespace Random {

namespace {

std::atomic<std::uint32_t> g_State{1};

std::uint32_t Step(std::uint32_t x) { return x * 214013u + 2531011u; }

}  // namespace

int Next() {
    std::uint32_t x = g_State.load(std::memory_order_relaxed);
    std::uint32_t next = Step(x);
    while (!g_State.compare_exchange_weak(x, next, std::memory_order_relaxed)) next = Step(x);
    return static_cast<int>((next >> 16) & 0x7FFFu);
}

void Reset(std::uint32_t seed) { g_State.store(seed, std::memory_order_relaxed); }

}  // namespace Random
