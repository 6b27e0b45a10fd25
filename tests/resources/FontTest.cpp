// Font: the atlas and glyph table built from DejaVuSans, the failure line, unloading, and the
// checks that keep malformed TrueType files away from stb_truetype.
#include <gtest/gtest.h>

#include <GL/glew.h>
#include <stb_truetype.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "resources/Font.h"
#include "resources/TrueTypeCheck.h"
#include "support/CaptureStdout.h"
#include "support/TempWorkDir.h"

namespace fs = std::filesystem;

namespace {

using testing_support::CaptureStdout;

const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A file that cannot be opened gives an empty vector and no error, so the caller finds out from
// the size or from what it does with the bytes.
std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class FontTest : public ::testing::Test {
protected:
    // m_Dir is constructed before SetUp runs, so the relative target path lies in the temporary
    // directory. If the assertion fails, the test body is not run.
    void SetUp() override {
        ASSERT_TRUE(fs::exists(kDejaVu)) << "fonts-dejavu-core is needed";
        fs::copy_file(kDejaVu, "Resources/Fonts/DejaVuSans.ttf");
    }
    testing_support::TempWorkDir m_Dir;
};

TEST_F(FontTest, BuildsTheCellTableAndTheMetricsFromStb) {
    Font font("arial", "Resources/Fonts/DejaVuSans.ttf");
    EXPECT_EQ(font.GetAtlasTexture(), 0u);
    // Capturing starts just before Load, so the empty string below means that a successful load
    // prints nothing.
    CaptureStdout out;
    font.Load();
    EXPECT_EQ(out.Stop(), "");
    ASSERT_NE(font.GetAtlasTexture(), 0u);
    EXPECT_EQ(font.GetLoadState(), 0) << "a font's load does not change the load state";
    EXPECT_EQ(font.GetCellStep(), 64);
    EXPECT_EQ(font.GetAtlasSize(), 1024);
    EXPECT_EQ(font.GetOnEdgeValue(), 180);
    // Load leaves the unpack alignment at 1. This is context-wide GL state, so later texture
    // uploads from client memory inherit it.
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 1);

    // Cells start at code 32 and run 16 to a row, 64 texels apart. With n = code - 32, x is (n %
    // 16) x 64 and y is (n / 16) x 64: code 65 gives n = 33, so column 1, row 2, at (64, 128), and
    // code 127 gives n = 95, so (960, 320).
    struct Cell {
        int code, x, y;
    } cells[] = {{32, 0, 0}, {47, 960, 0}, {48, 0, 64}, {127, 960, 320}, {65, 64 * 1, 64 * 2}};
    for (const Cell& c : cells) {
        const FontGlyph& g = font.GetGlyph(c.code);
        // Texture coordinates are fractions of the atlas, so times 1024 they are texels. The right
        // and bottom edges follow the glyph's own bitmap size and not the 64-texel cell.
        EXPECT_FLOAT_EQ(g.u0 * 1024, c.x) << c.code;
        EXPECT_FLOAT_EQ(g.v0 * 1024, c.y) << c.code;
        EXPECT_FLOAT_EQ(g.u1 * 1024, c.x + g.width) << c.code;
        EXPECT_FLOAT_EQ(g.v1 * 1024, c.y + g.height) << c.code;
        EXPECT_EQ(g.yAdvance, 0.0f);
    }
    // A space has no outline and so no bitmap, but it must still move the pen forward.
    const FontGlyph& space = font.GetGlyph(' ');
    EXPECT_EQ(space.width, 0.0f);
    EXPECT_EQ(space.height, 0.0f);
    EXPECT_EQ(space.xOffset, 0.0f);
    EXPECT_EQ(space.yOffset, 0.0f);
    EXPECT_GT(space.advance, 0.0f);
    // Codes below 32 have no cell. Their table entries can still be looked up and must stay all
    // zero.
    const FontGlyph zero{};
    for (int code = 0; code < 32; ++code)
        EXPECT_EQ(std::memcmp(&font.GetGlyph(code), &zero, sizeof zero), 0) << "code " << code;

    // The advance is (advance width + left side bearing) x scale, from stb's own metrics.
    const std::vector<std::uint8_t> bytes = ReadBytes(kDejaVu);
    // stbtt_fontinfo keeps a pointer into the font data and no copy, so bytes has to outlive info.
    stbtt_fontinfo info{};
    ASSERT_TRUE(stbtt_InitFont(&info, bytes.data(), 0));
    // stb's scale is the pixel height divided by ascent minus descent. This is why a font in which
    // the two are equal has to be refused further down.
    const float scale = stbtt_ScaleForPixelHeight(&info, 56.0f);
    for (int code : {'A', 'j', 'W', '~'}) {
        int advance = 0, bearing = 0;
        stbtt_GetGlyphHMetrics(&info, stbtt_FindGlyphIndex(&info, code), &advance, &bearing);
        EXPECT_FLOAT_EQ(font.GetGlyph(code).advance, (advance + bearing) * scale) << static_cast<char>(code);
        EXPECT_GT(font.GetGlyph(code).width, 8.0f) << static_cast<char>(code);
    }
}

TEST_F(FontTest, TheAtlasHoldsEachDistanceFieldInItsCell) {
    Font font("arial", "Resources/Fonts/DejaVuSans.ttf");
    font.Load();
    ASSERT_NE(font.GetAtlasTexture(), 0u);
    GLint format = 0, width = 0;
    glGetTextureLevelParameteriv(font.GetAtlasTexture(), 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    glGetTextureLevelParameteriv(font.GetAtlasTexture(), 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(format, GL_R8);
    EXPECT_EQ(width, 1024);
    std::vector<std::uint8_t> atlas(1024 * 1024);
    // Pack alignment governs reads back from GL. At 1 the rows arrive without padding, which is
    // what the index in texel assumes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTextureImage(font.GetAtlasTexture(), 0, GL_RED, GL_UNSIGNED_BYTE, static_cast<GLsizei>(atlas.size()),
                      atlas.data());
    auto texel = [&](int x, int y) { return atlas[static_cast<std::size_t>(y) * 1024 + x]; };
    // The middle of the stem of 'I' lies inside the outline; the bitmap's corner, in the padding,
    // lies outside.
    const FontGlyph& i = font.GetGlyph('I');
    // Multiplying by 1024 recovers whole texels. 'I' is code 73, so n = 41, which puts its cell at
    // column 9, row 2, or (576, 128).
    const int x = static_cast<int>(i.u0 * 1024), y = static_cast<int>(i.v0 * 1024);
    const int w = static_cast<int>(i.width), h = static_cast<int>(i.height);
    // 180 is the font's on-edge value: texels above it lie inside the outline and those below it
    // outside.
    EXPECT_GT(texel(x + w / 2, y + h / 2), 180);
    EXPECT_LT(texel(x, y), 180);
    EXPECT_LT(texel(x + w - 1, y + h - 1), 180);
}

TEST_F(FontTest, UnreadableFilesPrintTheFailureLineAndLeaveNoAtlas) {
    m_Dir.WriteFile("Resources/Fonts/garbage.ttf", "\x00\x01\x00\x00garbage bytes");
    // The table directory sits at the front of the file and survives the cut, so it still
    // describes tables whose data is gone.
    std::vector<std::uint8_t> half = ReadBytes(kDejaVu);
    half.resize(half.size() / 2);
    m_Dir.WriteFile("Resources/Fonts/half.ttf", std::string(half.begin(), half.end()));
    m_Dir.WriteFile("Resources/Fonts/empty.ttf", "");
    struct Case {
        const char* path;
        const char* printed;
    } cases[] = {
        {"Resources/Fonts/garbage.ttf", "Failed to initialize font resource \"Resources/Fonts/garbage.ttf\"\n"},
        {"Resources/Fonts/half.ttf", "Failed to initialize font resource \"Resources/Fonts/half.ttf\"\n"},
        {"Resources/Fonts/empty.ttf", "Failed to initialize font resource \"Resources/Fonts/empty.ttf\"\n"},
        // A backslash in the path is doubled, as a quoted stream output writes it.
        {"Resources/Fonts/no\\such.ttf", "Failed to initialize font resource \"Resources/Fonts/no\\\\such.ttf\"\n"},
    };
    for (const Case& c : cases) {
        // Each case gets a new Font, so an atlas or a glyph left by another case cannot affect the
        // result.
        Font font("f", c.path);
        CaptureStdout out;
        font.Load();
        // The whole output is compared, newline included, so a second message or a message from a
        // lower layer would fail too.
        EXPECT_EQ(out.Stop(), c.printed);
        EXPECT_EQ(font.GetAtlasTexture(), 0u) << c.path;
        const FontGlyph zero{};
        EXPECT_EQ(std::memcmp(&font.GetGlyph('A'), &zero, sizeof zero), 0) << c.path;
    }
}

TEST_F(FontTest, AnUnloadFreesTheAtlasAndKeepsTheTable) {
    Font font("arial", "Resources/Fonts/DejaVuSans.ttf");
    font.Load();
    // The texture name is saved because the font reports 0 after unloading, and glIsTexture needs
    // the old name.
    const GLuint atlas = font.GetAtlasTexture();
    ASSERT_NE(atlas, 0u);
    // This is a copy and not a reference. A reference would compare the table with itself after
    // the unload and could never differ.
    const FontGlyph a = font.GetGlyph('A');
    font.Unload();
    EXPECT_EQ(font.GetAtlasTexture(), 0u);
    // This has to be checked before the second Load, since GL may hand out a freed name again.
    EXPECT_FALSE(glIsTexture(atlas));
    EXPECT_EQ(std::memcmp(&font.GetGlyph('A'), &a, sizeof a), 0);
    font.Unload();  // twice is harmless
    font.Load();
    EXPECT_NE(font.GetAtlasTexture(), 0u);
}

// ---- the checks, on DejaVuSans with one fault put in ----

class TrueTypeFile {
public:
    // Each object reads its own copy of the font, so a fault written into one never reaches
    // another.
    TrueTypeFile() : m_Bytes(ReadBytes(kDejaVu)) {}

    // TrueType numbers are big-endian, with the highest byte first. There is no bounds check here,
    // so the offset must leave four bytes in the file.
    std::uint32_t Get32(std::size_t at) const {
        return static_cast<std::uint32_t>(m_Bytes[at]) << 24 | m_Bytes[at + 1] << 16 | m_Bytes[at + 2] << 8 |
               m_Bytes[at + 3];
    }
    std::uint16_t Get16(std::size_t at) const { return static_cast<std::uint16_t>(m_Bytes[at] << 8 | m_Bytes[at + 1]); }
    void Put32(std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) m_Bytes[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    }
    void Put16(std::size_t at, std::uint16_t v) {
        m_Bytes[at] = static_cast<std::uint8_t>(v >> 8);
        m_Bytes[at + 1] = static_cast<std::uint8_t>(v);
    }
    // The directory entry of a table.
    std::size_t Entry(const char* tag) const {
        // The table count is at offset 4 and the 16-byte entries start at 12. An entry holds the
        // tag, a checksum, the offset at +8 and the length at +12.
        for (std::size_t i = 0; i < Get16(4); ++i)
            if (std::memcmp(&m_Bytes[12 + 16 * i], tag, 4) == 0) return 12 + 16 * i;
        // The search goes on with 0 after recording the failure, so the test is already marked as
        // failed whatever the caller then does with that offset.
        ADD_FAILURE() << "no table " << tag;
        return 0;
    }
    // Table offsets count from the start of the file, so the result can index m_Bytes directly.
    std::size_t Table(const char* tag) const { return Get32(Entry(tag) + 8); }
    // The loca entry of a glyph (DejaVuSans uses the long form).
    std::size_t LocaEntry(int glyph) const { return Table("loca") + 4 * static_cast<std::size_t>(glyph); }
    // loca values are relative to the glyf table. They are read from the current bytes, so a fault
    // that edits loca or the directory changes what this returns afterwards.
    std::size_t GlyphOffset(int glyph) const { return Table("glyf") + Get32(LocaEntry(glyph)); }
    // stb itself parses the current bytes here, so the lookup belongs before any edit to the
    // directory or the cmap table.
    int GlyphOf(int code) const {
        stbtt_fontinfo info{};
        stbtt_InitFont(&info, m_Bytes.data(), 0);
        return stbtt_FindGlyphIndex(&info, code);
    }
    bool Passes() const { return truetype_check::Check(m_Bytes.data(), m_Bytes.size(), 56.0f, 4, 1024).ok; }

    std::vector<std::uint8_t> m_Bytes;
};

// The untouched font has to pass first. Otherwise a check that refuses everything would satisfy
// all the cases below.
TEST(TrueTypeCheck, RefusesEveryFaultThatWouldLeadStbOutsideTheFile) {
    ASSERT_TRUE(TrueTypeFile().Passes());
    // LocaEntry steps 4 bytes per glyph, which holds only for the long form. Short entries take 2
    // bytes, and the faults would then land on the wrong glyph.
    ASSERT_EQ(TrueTypeFile().Get16(TrueTypeFile().Table("head") + 50), 1) << "the fixture expects long loca entries";
    struct Case {
        const char* what;
        // The lambdas capture nothing, which lets them convert to a plain function pointer.
        void (*fault)(TrueTypeFile&);
    } cases[] = {
        {"a file cut inside glyf", [](TrueTypeFile& f) { f.m_Bytes.resize(f.Table("glyf") + 100); }},
        {"a directory past the end", [](TrueTypeFile& f) { f.Put16(4, 0xFFFF); }},
        {"no glyf table (CFF outlines)", [](TrueTypeFile& f) { std::memcpy(&f.m_Bytes[f.Entry("glyf")], "CFF ", 4); }},
        {"no maxp table", [](TrueTypeFile& f) { std::memcpy(&f.m_Bytes[f.Entry("maxp")], "xxxx", 4); }},
        {"a loca table past the end", [](TrueTypeFile& f) { f.Put32(f.Entry("loca") + 8, 0x7FFFFFF0); }},
        {"a cmap subtable past the end",
         [](TrueTypeFile& f) {
             // The cmap header is 4 bytes and is followed by 8-byte records with the subtable
             // offset at +4. All of them are redirected, so no usable subtable is left to fall
             // back on.
             const std::size_t cmap = f.Table("cmap");
             for (std::size_t i = 0; i < f.Get16(cmap + 2); ++i) f.Put32(cmap + 4 + 8 * i + 4, 0x7FFFFFF0);
         }},
        {"no horizontal metrics", [](TrueTypeFile& f) { f.Put16(f.Table("hhea") + 34, 0); }},
        {"an ascent equal to the descent", [](TrueTypeFile& f) { f.Put16(f.Table("hhea") + 4, f.Get16(f.Table("hhea") + 6)); }},
        {"a glyph that ends past glyf",
         [](TrueTypeFile& f) { f.Put32(f.LocaEntry(f.GlyphOf('A') + 1), f.Get32(f.Entry("glyf") + 12) + 64); }},
        {"a glyph that starts after its end",
         [](TrueTypeFile& f) {
             // A glyph ends where the next loca entry begins, so a start 2 bytes past that entry
             // gives it a negative length.
             const int g = f.GlyphOf('A');
             f.Put32(f.LocaEntry(g), f.Get32(f.LocaEntry(g + 1)) + 2);
         }},
        {"an outline whose point data runs past its glyph",
         [](TrueTypeFile& f) {
             // A glyph has a 10-byte header that starts with its contour count, then one 16-bit
             // last-point index per contour. The final index sets the number of points, so 0x7FFF
             // claims 32768 of them, far more than the glyph's data holds.
             const std::size_t at = f.GlyphOffset(f.GlyphOf('A'));
             f.Put16(at + 10 + 2 * (f.Get16(at) - 1), 0x7FFF);  // the last contour's end
         }},
        {"a composite that contains itself",
         [](TrueTypeFile& f) {
             // A contour count of -1 marks a composite. Its first part has flags at +10, a glyph
             // index at +12 and the placement from +14. A part that names its own glyph would make
             // the recursion endless unless something bounds it.
             const int g = f.GlyphOf('A');
             const std::size_t at = f.GlyphOffset(g);
             f.Put16(at, 0xFFFF);         // a composite
             f.Put16(at + 10, 0x0002);    // byte offsets, no more parts
             f.Put16(at + 12, static_cast<std::uint16_t>(g));
             f.Put16(at + 14, 0);
         }},
        {"a composite part moved out of the 16-bit range",
         [](TrueTypeFile& f) {
             // 0x7FFF is 32767, the largest signed 16-bit value, so a point of the part with x
             // above 0 would end up beyond what a 16-bit coordinate can hold.
             const std::size_t at = f.GlyphOffset(f.GlyphOf('A'));
             f.Put16(at, 0xFFFF);
             f.Put16(at + 10, 0x0003);  // word offsets, no more parts
             f.Put16(at + 12, static_cast<std::uint16_t>(f.GlyphOf('B')));
             f.Put16(at + 14, 0x7FFF);
             f.Put16(at + 16, 0);
         }},
        {"a glyph box larger than the atlas",
         [](TrueTypeFile& f) {
             // The box's left edge is at +2 and its right edge at +6. Each value fits in 16 bits,
             // but the width between them, 60000 units, does not fit a signed 16-bit number.
             const std::size_t at = f.GlyphOffset(f.GlyphOf('A'));
             f.Put16(at + 2, static_cast<std::uint16_t>(-30000));
             f.Put16(at + 6, 30000);
         }},
    };
    for (const Case& c : cases) {
        TrueTypeFile file;
        c.fault(file);
        // The damaged bytes go to the check alone and no Font loads them, so a fault that slips
        // through shows as a failed expectation with its description.
        EXPECT_FALSE(file.Passes()) << c.what;
    }

    // Inputs that once led stb past its buffers, kept beside the font fuzz target.
    const fs::path regressions = testing_support::SourceDir() / "fuzz" / "regressions" / "font";
    // Iterating over a missing directory would throw, so the assertion turns that into an ordinary
    // failure.
    ASSERT_TRUE(fs::is_directory(regressions));
    for (const auto& entry : fs::directory_iterator(regressions)) {
        // The limits are the same as in Passes, so these files meet the same check as the cases
        // above.
        const std::vector<std::uint8_t> bytes = ReadBytes(entry.path());
        EXPECT_FALSE(truetype_check::Check(bytes.data(), bytes.size(), 56.0f, 4, 1024).ok) << entry.path();
    }

    // A composite that places another glyph, nested within the limit, passes.
    TrueTypeFile composite;
    // The offset is taken before the glyph is overwritten and is used for all the edits that
    // follow.
    const std::size_t at = composite.GlyphOffset(composite.GlyphOf('A'));
    composite.Put16(at, 0xFFFF);
    composite.Put16(at + 10, 0x0003);
    composite.Put16(at + 12, static_cast<std::uint16_t>(composite.GlyphOf('B')));
    // Apart from this x offset, 100 instead of 32767, the glyph is built like the refused one
    // above. It shows that composites are not refused as such, only those whose parts leave the
    // range.
    composite.Put16(at + 14, 100);
    composite.Put16(at + 16, 0);
    EXPECT_TRUE(composite.Passes());
}

}  // namespace
