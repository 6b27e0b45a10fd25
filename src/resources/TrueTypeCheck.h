// Checks a TrueType file before stb_truetype sees it: stb reads wherever the file's offsets point,
// so every byte it would read to build the glyphs of codes 32 to 127 (the table directory; the
// cmap, head, hhea, hmtx, maxp, loca and glyf tables; the cmap subtable stb picks and its arrays;
// each reached glyph's loca range, header and outline, composite parts included) must lie inside
// the file. Also refused: fonts without a glyf table (CFF outlines); composites nested deeper than
// kMaxCompositeDepth or that contain themselves; outlines of more than kMaxGlyphVertices points or
// parts; contour ends that go back; parts whose transformed points leave the 16-bit range; an
// ascent not above the descent; and glyph bitmaps larger than the caller allows.
#pragma once

#include <cstddef>
#include <cstdint>

namespace truetype_check {

inline constexpr int kMaxCompositeDepth = 8;
inline constexpr std::uint64_t kMaxGlyphVertices = 1u << 18;

struct Result {
    bool ok = false;
    // The distance-field work stb will do: the sum over the glyphs of bitmap texels x outline
    // points.
    std::uint64_t distanceFieldWork = 0;
};

// The glyphs are those of codes 32 to 127 at stb's scale for a pixel height of pixelHeight, with
// padding texels around each bitmap; no bitmap side may pass maxBitmapSide.
Result Check(const std::uint8_t* data, std::size_t size, float pixelHeight, int padding, int maxBitmapSide);

}  // namespace truetype_check
