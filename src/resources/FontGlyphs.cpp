// The glyph walk: metrics and distance fields from stb_truetype, one atlas cell a code.
#include "resources/FontGlyphs.h"

#include <stb_truetype.h>

namespace font_glyphs {

void BuildGlyphs(const stbtt_fontinfo& font, FontGlyph (&glyphs)[kGlyphCount], const BitmapSink& sink) {
    const float scale = stbtt_ScaleForPixelHeight(&font, kPixelHeight);
    int cellX = 0;
    int cellY = 0;
    for (int code = kFirstCode; code <= kLastCode; ++code) {
        const int glyph = stbtt_FindGlyphIndex(&font, code);
        int advanceWidth = 0;
        int leftSideBearing = 0;
        stbtt_GetGlyphHMetrics(&font, glyph, &advanceWidth, &leftSideBearing);
        // stb leaves these unwritten for a glyph without an outline, such as the space.
        int w = 0, h = 0, xoff = 0, yoff = 0;
        unsigned char* bitmap = stbtt_GetGlyphSDF(&font, scale, glyph, kPadding, static_cast<unsigned char>(kOnEdge),
                                                  kPixelDistanceScale, &w, &h, &xoff, &yoff);
        FontGlyph& record = glyphs[code];
        record.width = static_cast<float>(w);
        record.height = static_cast<float>(h);
        record.xOffset = static_cast<float>(xoff);
        record.yOffset = static_cast<float>(-yoff);
        record.u0 = static_cast<float>(cellX) / kAtlasSize;
        record.v0 = static_cast<float>(cellY) / kAtlasSize;
        record.u1 = static_cast<float>(cellX + w) / kAtlasSize;
        record.v1 = static_cast<float>(cellY + h) / kAtlasSize;
        // The sum of the two, as the text layout expects it.
        record.advance = static_cast<float>(advanceWidth + leftSideBearing) * scale;
        record.yAdvance = 0;
        if (bitmap) {
            if (sink) sink(cellX, cellY, w, h, bitmap);
            stbtt_FreeSDF(bitmap, nullptr);
        }
        if (cellX + kCellStep < kAtlasSize) {
            cellX += kCellStep;
        } else {
            cellX = 0;
            cellY += kCellStep;
        }
    }
}

}  // namespace font_glyphs
