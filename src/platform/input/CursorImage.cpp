// Readers of cursor images. A cursor file starts with a 6-byte directory header (reserved 0,
// type 2, image count) followed by 16-byte entries (width, height, colour count, reserved,
// hotspot x and y, image size, image offset); each image is a PNG or a device-independent bitmap
// whose height counts the colour rows and the 1-bit transparency mask rows together.
#include "platform/input/CursorImage.h"

#include <stb_image.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace platform {
namespace {

constexpr std::size_t kDirectoryHeaderSize = 6;
constexpr std::size_t kEntrySize = 16;
constexpr std::size_t kBitmapHeaderSize = 40;
// Cursor images are at most 256 pixels a side (an entry's size byte of 0 means 256).
constexpr int kMaxBitmapSide = 256;
constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t U32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Any image stb_image decodes, as 8-bit RGBA, top row first.
bool DecodeImage(const std::uint8_t* data, std::size_t size, CursorImage& out) {
    if (size == 0 || size > static_cast<std::size_t>(INT32_MAX)) return false;
    stbi_set_flip_vertically_on_load(0);
    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(data, static_cast<int>(size), &width, &height, &channels, 4);
    if (pixels == nullptr) return false;
    out.width = width;
    out.height = height;
    out.rgba.assign(pixels, pixels + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    stbi_image_free(pixels);
    return width > 0 && height > 0;
}

// An uncompressed bitmap of 1, 4, 8, 24 or 32 bits per pixel followed by its AND mask.
bool DecodeBitmap(const std::uint8_t* data, std::size_t size, CursorImage& out) {
    if (size < kBitmapHeaderSize) return false;
    const std::uint32_t headerSize = U32(data);
    const auto width = static_cast<std::int32_t>(U32(data + 4));
    const auto doubledHeight = static_cast<std::int32_t>(U32(data + 8));
    const std::uint16_t planes = U16(data + 12);
    const std::uint16_t bitCount = U16(data + 14);
    const std::uint32_t compression = U32(data + 16);
    const std::uint32_t coloursUsed = U32(data + 32);
    if (headerSize < kBitmapHeaderSize || headerSize > size || planes != 1 || compression != 0) return false;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32) return false;
    // Rows run bottom-up for a positive height, top-down for a negative one.
    const bool bottomUp = doubledHeight > 0;
    const std::int64_t rows = bottomUp ? std::int64_t{doubledHeight} : -std::int64_t{doubledHeight};
    if (width <= 0 || width > kMaxBitmapSide || rows < 2 || rows % 2 != 0 || rows / 2 > kMaxBitmapSide) return false;
    const int height = static_cast<int>(rows / 2);

    std::size_t offset = headerSize;
    std::size_t paletteCount = 0;
    if (bitCount <= 8) {
        const std::size_t full = std::size_t{1} << bitCount;
        paletteCount = coloursUsed == 0 ? full : std::min<std::size_t>(coloursUsed, full);
    }
    const std::uint8_t* palette = data + offset;
    if (paletteCount * 4 > size - offset) return false;
    offset += paletteCount * 4;

    const std::size_t colourStride = (static_cast<std::size_t>(width) * bitCount + 31) / 32 * 4;
    const std::size_t maskStride = (static_cast<std::size_t>(width) + 31) / 32 * 4;
    const std::size_t colourBytes = colourStride * static_cast<std::size_t>(height);
    const std::size_t maskBytes = maskStride * static_cast<std::size_t>(height);
    if (colourBytes > size - offset) return false;
    const std::uint8_t* colours = data + offset;
    offset += colourBytes;
    // A 32-bit image carries its own alpha and may leave the mask out.
    const bool hasMask = maskBytes <= size - offset;
    if (!hasMask && bitCount != 32) return false;
    const std::uint8_t* mask = hasMask ? data + offset : nullptr;

    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    bool anyAlpha = false;
    for (int y = 0; y < height; ++y) {
        const std::size_t row = bottomUp ? static_cast<std::size_t>(height - 1 - y) : static_cast<std::size_t>(y);
        const std::uint8_t* src = colours + row * colourStride;
        for (int x = 0; x < width; ++x) {
            std::uint8_t b = 0, g = 0, r = 0, a = 255;
            if (bitCount == 32 || bitCount == 24) {
                const std::uint8_t* p = src + static_cast<std::size_t>(x) * (bitCount / 8);
                b = p[0];
                g = p[1];
                r = p[2];
                if (bitCount == 32) {
                    a = p[3];
                    anyAlpha = anyAlpha || a != 0;
                }
            } else {
                const std::size_t bit = static_cast<std::size_t>(x) * bitCount;
                const unsigned shift = 8 - bitCount - static_cast<unsigned>(bit % 8);
                const std::size_t index = (src[bit / 8] >> shift) & ((1u << bitCount) - 1);
                // An index past a short palette reads as black.
                if (index < paletteCount) {
                    b = palette[index * 4];
                    g = palette[index * 4 + 1];
                    r = palette[index * 4 + 2];
                }
            }
            std::uint8_t* dst = &rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x) * 4];
            dst[0] = r;
            dst[1] = g;
            dst[2] = b;
            dst[3] = a;
        }
    }
    // The mask decides the transparency unless a 32-bit image has an alpha channel of its own.
    if (mask != nullptr && !(bitCount == 32 && anyAlpha)) {
        for (int y = 0; y < height; ++y) {
            const std::size_t row = bottomUp ? static_cast<std::size_t>(height - 1 - y) : static_cast<std::size_t>(y);
            const std::uint8_t* src = mask + row * maskStride;
            for (int x = 0; x < width; ++x) {
                const bool transparent = (src[x / 8] >> (7 - x % 8)) & 1;
                rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x) * 4 + 3] = transparent ? 0 : 255;
            }
        }
    }
    out.width = width;
    out.height = height;
    out.rgba = std::move(rgba);
    return true;
}

}  // namespace

bool ReadCursorFile(const std::uint8_t* data, std::size_t size, CursorImage& out) {
    if (data == nullptr || size < kDirectoryHeaderSize) return false;
    if (U16(data) != 0 || U16(data + 2) != 2) return false;
    const std::uint16_t count = U16(data + 4);
    if (count == 0 || kEntrySize > size - kDirectoryHeaderSize) return false;

    // The first image stands for the cursor.
    const std::uint8_t* entry = data + kDirectoryHeaderSize;
    const std::uint16_t hotX = U16(entry + 4);
    const std::uint16_t hotY = U16(entry + 6);
    const std::uint32_t imageSize = U32(entry + 8);
    const std::uint32_t imageOffset = U32(entry + 12);
    if (imageOffset > size || imageSize == 0 || imageSize > size - imageOffset) return false;
    const std::uint8_t* image = data + imageOffset;

    CursorImage decoded;
    const bool png = imageSize >= sizeof kPngSignature && std::memcmp(image, kPngSignature, sizeof kPngSignature) == 0;
    if (!(png ? DecodeImage(image, imageSize, decoded) : DecodeBitmap(image, imageSize, decoded))) return false;
    // A hotspot outside the image points from its nearest edge.
    decoded.hotX = std::min<int>(hotX, decoded.width - 1);
    decoded.hotY = std::min<int>(hotY, decoded.height - 1);
    out = std::move(decoded);
    return true;
}

bool LoadCursorImage(const std::filesystem::path& path, CursorImage& out) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) return false;
    if (ReadCursorFile(bytes.data(), bytes.size(), out)) return true;
    CursorImage decoded;
    if (!DecodeImage(bytes.data(), bytes.size(), decoded)) return false;
    decoded.hotX = 0;
    decoded.hotY = 0;
    out = std::move(decoded);
    return true;
}

}  // namespace platform
