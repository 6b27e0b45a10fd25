// Feeds arbitrary bytes to the sound decoder: open, decode whole (as an in-memory sound is), and
// decode in stream-sized pieces with a rewind (as a looping stream does), both as stereo and as
// a mono point.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/sound/SoundDecoder.h"

using namespace platform::sound;

// libsndfile (1.2.0) leaks the Vorbis stream information it set up when it then refuses a
// malformed Ogg Vorbis file; that leak is the library's, not the decoder's, whose own
// allocations stay checked.
extern "C" const char* __lsan_default_suppressions() { return "leak:vorbis_info_init\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (bool toMono : {false, true}) {
        SoundDecoder decoder;
        if (decoder.OpenMemory(data, size, toMono) != SoundResult::Ok) continue;
        std::vector<int16_t> pcm;
        DecodeAll(decoder, pcm);
        if (!decoder.Rewind()) continue;
        std::vector<int16_t> chunk(static_cast<size_t>(1024 * decoder.Channels()));
        for (int i = 0; i < 64 && decoder.Read(chunk.data(), 1024) > 0; ++i) {
        }
    }
    return 0;
}
