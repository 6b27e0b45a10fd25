// Which engine objects a script's reference userdata may still reach. A script keeps plain
// pointers to components, game objects and layers; each such userdata also carries the key of
// the storage it relies on and that key's generation at the time it was made. Components are
// their own keys (entered at construction, retired at deletion); a pooled game object relies on
// its layer, which is entered at construction and retired when its scene goes (or when it is
// deleted on its own); an object outside any layer is its own key. A retired key, or one entered
// again later at the same address with a new generation, makes the userdata dead.
#pragma once

#include <cstdint>

class LiveReferences {
public:
    // Enters the address with a fresh generation (never 0) and returns it; an address already
    // live gets a fresh generation too.
    static std::uint64_t Register(const void* address);
    // Harmless for an address that is not live.
    static void Retire(const void* address);
    // The address's current generation; 0 when it is not live.
    static std::uint64_t Generation(const void* address);
    // How many addresses have been retired so far. A reader that saw the same count before knows
    // that nothing it checked then has died since (frame-by-frame checks of many keys use it).
    static std::uint64_t RetiredCount();
    static bool IsLive(const void* address, std::uint64_t generation) {
        return generation != 0 && Generation(address) == generation;
    }
};
