// Feeds arbitrary bytes to the animation cache reader. A refused input must leave the set empty;
// an accepted one must write a cache that reads back to the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "animation/AnimationSet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    AnimationSet set("Fuzz", "Fuzz.anim");
    if (!set.Deserialize(bytes)) {
        if (!set.m_Animations.empty() || !set.m_AnimationIndex.empty() || !set.m_Names.empty()) {
            std::fprintf(stderr, "a refused cache left data in the set\n");
            abort();
        }
        return 0;
    }
    // Sample every track once, at a time inside and outside the keys.
    for (const Animation& animation : set.m_Animations) {
        for (const AnimationChannel& channel : animation.m_Channels) {
            (void)channel.SamplePosition(0.5f);
            (void)channel.SampleScale(-1.0f);
            (void)channel.SampleRotation(animation.m_Duration);
        }
    }
    const std::string written = set.Serialize();
    AnimationSet again("Again", "Again.anim");
    if (!again.Deserialize(written) || again.Serialize() != written) {
        std::fprintf(stderr, "a cache the set wrote does not read back\n");
        abort();
    }
    return 0;
}
