// Fuzzes the font checks with stb_truetype's glyph walk behind them: every input is a TrueType
// file; what passes the checks is set up by stb and walked for the metrics and distance fields of
// codes 32 to 127, as the font loader does, without the upload. Each bitmap is read whole.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <stb_truetype.h>

#include "resources/FontGlyphs.h"
#include "resources/TrueTypeCheck.h"

namespace {

// The distance fields cost texels x outline points; the checks bound both, and a run keeps to a
// budget so that the fuzzer spends its time on the parsing.
constexpr std::uint64_t kWorkBudget = 4u << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of exactly the input's size, so that a read past the file is caught.
    std::unique_ptr<std::uint8_t[]> file(new std::uint8_t[size ? size : 1]);
    if (size) std::memcpy(file.get(), data, size);
    const truetype_check::Result result =
        truetype_check::Check(file.get(), size, font_glyphs::kPixelHeight, font_glyphs::kPadding,
                              font_glyphs::kAtlasSize);
    if (!result.ok || result.distanceFieldWork > kWorkBudget) return 0;
    stbtt_fontinfo font{};
    if (!stbtt_InitFont(&font, file.get(), 0)) return 0;
    static FontGlyph glyphs[font_glyphs::kGlyphCount];
    unsigned sum = 0;
    font_glyphs::BuildGlyphs(font, glyphs, [&](int, int, int w, int h, const unsigned char* texels) {
        if (w <= 0 || h <= 0 || w > font_glyphs::kAtlasSize || h > font_glyphs::kAtlasSize) std::abort();
        for (int i = 0; i < w * h; ++i) sum += texels[i];
    });
    return static_cast<int>(sum & 0);
}
