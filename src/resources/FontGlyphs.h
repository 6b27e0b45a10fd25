// The glyph walk of the font atlas, without GL: for codes 32 to 127, the glyph's metrics and its
// signed distance field at a pixel height of 56, laid out in 64-texel cells of a 1024-texel atlas.
#pragma once

#include <cstdint>
#include <functional>

struct stbtt_fontinfo;

struct FontGlyph {
    float width = 0;     // bitmap width in texels
    float height = 0;    // bitmap height in texels
    float xOffset = 0;   // from the pen to the bitmap's left edge
    float yOffset = 0;   // from the baseline up to the bitmap's top row
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;  // atlas coordinates of the bitmap
    float advance = 0;   // (advance width + left side bearing) x scale
    float yAdvance = 0;  // always 0
};

namespace font_glyphs {

inline constexpr int kGlyphCount = 128;
inline constexpr int kFirstCode = 32;
inline constexpr int kLastCode = 127;
inline constexpr int kAtlasSize = 1024;
inline constexpr int kCellStep = 64;
inline constexpr int kOnEdge = 180;
inline constexpr float kPixelHeight = 56.0f;
inline constexpr int kPadding = 4;
inline constexpr float kPixelDistanceScale = 180.0f / 5.0f;

// Called for each glyph that has a bitmap: its cell and its w x h texels, row by row.
using BitmapSink = std::function<void(int cellX, int cellY, int width, int height, const unsigned char* texels)>;

// Fills records 32 to 127 from a font stb has set up and hands every bitmap to the sink.
void BuildGlyphs(const stbtt_fontinfo& font, FontGlyph (&glyphs)[kGlyphCount], const BitmapSink& sink);

}  // namespace font_glyphs
