// Colour cursor images: a Windows cursor file (the icon container with a hotspot per image,
// whose image is a PNG or an uncompressed bitmap with its transparency mask), or any image that
// stb_image reads, with the hotspot at the top left. The readers check every count, size and
// offset against the bytes they were given before they read or allocate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace platform {

struct CursorImage {
    int width = 0;
    int height = 0;
    // The pixel the cursor points with, from the top left; always inside the image.
    int hotX = 0;
    int hotY = 0;
    // width x height pixels, top row first, 4 bytes each: red, green, blue, alpha.
    std::vector<std::uint8_t> rgba;
};

// The first image of a cursor file (".cur"). False, with `out` untouched, for anything else or
// for a file whose counts, offsets or sizes do not fit its bytes.
bool ReadCursorFile(const std::uint8_t* data, std::size_t size, CursorImage& out);

// Reads the file: a cursor file as above, or else an image with the hotspot at (0, 0). False when
// the file cannot be opened or read as either.
bool LoadCursorImage(const std::filesystem::path& path, CursorImage& out);

}  // namespace platform
