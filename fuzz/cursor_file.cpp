// Fuzzes the cursor file reader: whatever it accepts must be a whole image with its hotspot
// inside, and whatever it refuses must leave the caller's image as it was.
#include <cstdint>
#include <cstdlib>

#include "platform/input/CursorImage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::CursorImage image;
    image.width = -1;
    if (!platform::ReadCursorFile(data, size, image)) {
        if (image.width != -1 || !image.rgba.empty()) std::abort();  // a refusal changed the output
        return 0;
    }
    if (image.width <= 0 || image.height <= 0) std::abort();
    if (image.rgba.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4) std::abort();
    if (image.hotX < 0 || image.hotX >= image.width || image.hotY < 0 || image.hotY >= image.height) std::abort();
    return 0;
}
