// Texture: DDS files written by the test (read back through GL), images decoded by stb, and the
// conversion of images and cube faces into DDS files through the driver's compressor.
#include <gtest/gtest.h>

#include <GL/glew.h>
#include <stb_image_write.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "resources/DdsFile.h"
#include "resources/Texture.h"
#include "support/CaptureStdout.h"
#include "support/TempWorkDir.h"

namespace fs = std::filesystem;

namespace {

using testing_support::CaptureStdout;

// One DXT1 block: colour 0 red, colour 1 blue, every texel colour 0.
const std::array<std::uint8_t, 8> kRedBlock = {0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0};

// Builds a whole DDS file in memory. The header comes from the project's own writer, then two
// fields are overwritten so that tests can describe files that writer would not make. The array
// reference of five takes a literal of four characters and its terminator.
std::string DdsBytes(std::uint32_t width, std::uint32_t height, std::uint32_t mips, std::uint32_t caps,
                     const std::string& data, const char (&fourCC)[5] = "DXT1") {
    auto header = dds::WriteHeader(width, height, static_cast<std::uint32_t>(data.size()), dds::FourCC(fourCC), false);
    // Stores the value with its lowest byte first, as DDS does: 0x1008 at 108 becomes the bytes 08
    // 10 00 00.
    auto put = [&](int at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) header[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    // The mip count is at byte 28 and the caps at byte 108; the conversion tests read the same
    // offsets back with Word.
    put(28, mips);
    put(108, caps);
    return std::string(reinterpret_cast<const char*>(header.data()), header.size()) + data;
}

// A DXT1 block covers 4 x 4 texels in 8 bytes, so each block is one complete level of a 4 x 4, 2 x
// 2 or 1 x 1 image.
std::string Blocks(int count) {
    std::string data;
    for (int i = 0; i < count; ++i) data.append(reinterpret_cast<const char*>(kRedBlock.data()), kRedBlock.size());
    return data;
}

// The width of level 0 of a face or 2D target, binding the texture to its kind first.
GLint Level0Width(GLuint name, GLenum kind, GLenum target) {
    // A cube map is bound as a whole but queried by face, hence the two enums. The texture stays
    // bound afterwards, and binding it to another kind than its first is a GL error.
    glBindTexture(kind, name);
    // GL answers 0 for a level without an image, so -1 tells a failed query from an empty level.
    GLint width = -1;
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_WIDTH, &width);
    return width;
}

GLint TextureKind(GLuint name) {
    GLint kind = 0;
    glGetTextureParameteriv(name, GL_TEXTURE_TARGET, &kind);
    // The loop empties GL's error queue, so an error from the query above is not taken for one of
    // a later call.
    while (glGetError() != GL_NO_ERROR) {}  // a texture never bound has no kind yet
    return kind;
}

GLint InternalFormat(GLenum target) {
    // Asks about whatever is bound, so the caller binds the texture first.
    GLint format = 0;
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    return format;
}

std::vector<std::uint8_t> ReadPixels(GLuint name, GLenum format, int width, int height, int channels) {
    // The channel count must agree with the format, 3 for GL_RGB and 4 for GL_RGBA, as the size is
    // computed from it.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height * channels));
    // Matters for RGB: a row of 5 texels is 15 bytes, which the default alignment of 4 would pad
    // to 16, and the image would no longer fit the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTextureImage(name, 0, format, GL_UNSIGNED_BYTE, static_cast<GLsizei>(pixels.size()), pixels.data());
    return pixels;
}

std::string CompressedFace(GLuint name, GLenum target) {
    glBindTexture(GL_TEXTURE_CUBE_MAP, name);
    // Stays 0 if the query fails, as it does for a face without a compressed image. The result is
    // then an empty string, which equals no block.
    GLint size = 0;
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &size);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (size > 0) glGetCompressedTexImage(target, 0, bytes.data());
    return bytes;
}

// Copies the four bytes in the machine's own order, which matches the file on little-endian
// machines. The range is not checked, so callers assert the file's size first.
std::uint32_t Word(const std::string& file, std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, file.data() + at, 4);
    return v;
}

void WritePng(const std::string& path, int width, int height, int channels, const std::vector<std::uint8_t>& pixels) {
    // A fatal assertion in a helper returns from the helper only; the test is marked as failed but
    // goes on. The stride of width * channels means rows without padding, the top row first.
    ASSERT_TRUE(stbi_write_png(path.c_str(), width, height, channels, pixels.data(), width * channels)) << path;
}

// The texel's length sets the channel count: Solid(4, 4, {0, 255, 0}) gives 48 bytes of RGB.
std::vector<std::uint8_t> Solid(int width, int height, std::vector<std::uint8_t> texel) {
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < width * height; ++i) pixels.insert(pixels.end(), texel.begin(), texel.end());
    return pixels;
}

class TextureTest : public ::testing::Test {
protected:
    // Made anew with the fixture for every test, so files from one test are not seen by another.
    testing_support::TempWorkDir m_Dir;
};

TEST_F(TextureTest, A2DFileUploadsItsLevel0BlocksAsTheyAre) {
    // Three levels of 4 x 4, 2 x 2 and 1 x 1 take one block each, so the data matches the header's
    // mip count and only the use of level 0 is in question.
    m_Dir.WriteFile("Resources/Texture/red.dds", DdsBytes(4, 4, 3, 0x1000, Blocks(3)));
    Texture texture("red", "Resources/Texture/red.dds");
    // The GL name exists from construction, before anything is loaded.
    ASSERT_NE(texture.GetTextureName(), 0u);
    CaptureStdout out;
    texture.Load();
    EXPECT_EQ(out.Stop(), "");
    EXPECT_EQ(texture.GetLoadState(), 2);
    EXPECT_EQ(TextureKind(texture.GetTextureName()), GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture.GetTextureName());
    EXPECT_EQ(InternalFormat(GL_TEXTURE_2D), static_cast<GLint>(dds::kFormatDXT1));
    // Zeroed first, so a read that fails cannot pass for the red block.
    std::array<std::uint8_t, 8> back{};
    glGetCompressedTexImage(GL_TEXTURE_2D, 0, back.data());
    EXPECT_EQ(back, kRedBlock);
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
    EXPECT_EQ(value, GL_LINEAR);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &value);
    EXPECT_EQ(value, GL_LINEAR);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &value);
    EXPECT_EQ(value, GL_CLAMP_TO_EDGE);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &value);
    EXPECT_EQ(value, GL_CLAMP_TO_EDGE);
    // A level that was never uploaded reports a width of 0.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &value);
    EXPECT_EQ(value, 0) << "further levels of a 2D file are not used";
}

TEST_F(TextureTest, BadFilesArePrintedAndLeaveNoImage) {
    std::string wrongMagic = DdsBytes(4, 4, 1, 0x1000, Blocks(1));
    // Breaks the last of the four magic bytes and leaves the rest of the file valid.
    wrongMagic[3] = 'X';
    // Each file breaks one rule. The 8 x 8 image needs four blocks and has three. The 0x7FFFFFFF
    // square needs 2^29 blocks each way, 2^61 bytes in all, which would wrap to 0 in 32 bits and
    // seem to fit. A 4 x 4 image can have three mip levels at most, far below 0xFFFFFFFF.
    struct Case {
        const char* file;
        std::string contents;  // empty: no file
        std::string printed;   // after "ERROR: Failed to load texture - Resources/Texture/<file> "
    } cases[] = {
        {"missing.dds", "", "could not be opened."},
        {"magic.dds", wrongMagic, "is not a valid DDS file."},
        {"header.dds", DdsBytes(4, 4, 1, 0x1000, "").substr(0, 100), "is not a valid DDS file."},
        {"short.dds", DdsBytes(8, 8, 1, 0x1000, Blocks(3)), "holds less data than its header describes.\n"},
        {"wide.dds", DdsBytes(0x7FFFFFFF, 0x7FFFFFFF, 1, 0x1000, Blocks(8)), "holds less data than its header describes.\n"},
        {"empty.dds", DdsBytes(0, 4, 1, 0x1000, Blocks(1)), "has a width or height of 0 or past 2147483647.\n"},
        {"mips.dds", DdsBytes(4, 4, 0xFFFFFFFF, 0x1008, Blocks(6)), "has more mip levels than its size allows.\n"},
    };
    for (const Case& c : cases) {
        const std::string path = std::string("Resources/Texture/") + c.file;
        // With empty contents nothing is written, so the path leads to no file.
        if (!c.contents.empty()) m_Dir.WriteFile(path, c.contents);
        Texture texture("t", path);
        CaptureStdout out;
        texture.Load();
        // The whole output is compared, including whether it ends in a newline.
        EXPECT_EQ(out.Stop(), "ERROR: Failed to load texture - " + path + " " + c.printed);
        // The state is 2 after a failed load just as after a good one, so it cannot tell them
        // apart. The width of 0 below does.
        EXPECT_EQ(texture.GetLoadState(), 2) << c.file;
        EXPECT_EQ(Level0Width(texture.GetTextureName(), GL_TEXTURE_2D, GL_TEXTURE_2D), 0) << c.file;
    }
}

TEST_F(TextureTest, CubeFilesReadEveryCompleteFaceInOrder) {
    // With a mip count of 0 the faces are still 8 bytes each. The cut file has 27 bytes after its
    // header: three full faces, then 3 of the 8 bytes the fourth needs.
    struct Case {
        const char* what;
        std::string contents;
        int faces;  // faces that get an image
        bool printed;
    } cases[] = {
        // Another writer's 2D file with the 0x8 caps bit is read as a cube map.
        {"2D caps with bit 0x8", DdsBytes(4, 4, 1, 0x1008, Blocks(6)), 6, false},
        {"mip count 0", DdsBytes(4, 4, 0, 0x8, Blocks(6)), 6, false},
        {"cut inside the fourth face", DdsBytes(4, 4, 1, 0x8, Blocks(3) + "abc"), 3, true},
    };
    for (const Case& c : cases) {
        m_Dir.WriteFile("Resources/Texture/cube.dds", c.contents);
        Texture texture("cube", "Resources/Texture/cube.dds");
        CaptureStdout out;
        texture.Load();
        // Only whether something was printed is checked here, not the wording.
        EXPECT_EQ(out.Stop().empty(), !c.printed) << c.what;
        EXPECT_EQ(TextureKind(texture.GetTextureName()), GL_TEXTURE_CUBE_MAP) << c.what;
        for (int face = 0; face < 6; ++face) {
            // GL numbers the six face targets one after the other from +X, so the index can be
            // added.
            const GLenum target = GL_TEXTURE_CUBE_MAP_POSITIVE_X + face;
            // Faces read before the cut keep their image; the incomplete one and those after it
            // have none.
            EXPECT_EQ(Level0Width(texture.GetTextureName(), GL_TEXTURE_CUBE_MAP, target), face < c.faces ? 4 : 0)
                << c.what << " face " << face;
            if (face < c.faces) {
                EXPECT_EQ(CompressedFace(texture.GetTextureName(), target), Blocks(1));
            }
        }
    }
}

TEST_F(TextureTest, OnlyALowerCaseDdsExtensionGoesToTheDdsReader) {
    // The contents are a valid DDS file, so only the upper-case extension can keep it from
    // loading.
    m_Dir.WriteFile("Resources/Texture/red.DDS", DdsBytes(4, 4, 1, 0x1000, Blocks(1)));
    Texture texture("red", "Resources/Texture/red.DDS");
    CaptureStdout out;
    texture.Load();
    EXPECT_EQ(out.Stop(), "") << "the image decoder fails silently";
    EXPECT_EQ(texture.GetLoadState(), 2);
    EXPECT_EQ(Level0Width(texture.GetTextureName(), GL_TEXTURE_2D, GL_TEXTURE_2D), 0);
}

TEST_F(TextureTest, DecodedImagesLoadWithTheirTexelsWhateverTheUnpackAlignment) {
    // 5 x 3 RGB: rows of 15 bytes, which a 4-byte alignment would shear.
    std::vector<std::uint8_t> rgb;
    // The values run from 0 to 220 in steps of 5, so no two bytes are alike and a shift by even
    // one byte shows.
    for (int i = 0; i < 5 * 3 * 3; ++i) rgb.push_back(static_cast<std::uint8_t>(i * 5));
    WritePng("rgb.png", 5, 3, 3, rgb);
    WritePng("grey.png", 3, 1, 1, {10, 128, 250});
    WritePng("greyalpha.png", 2, 1, 2, {40, 255, 90, 0});
    // Grey is spread over red, green and blue, and grey with alpha becomes RGBA with the second
    // byte as alpha. The first case's texels are filled in below.
    struct Case {
        const char* file;
        int width, height;
        GLenum format;
        std::vector<std::uint8_t> texels;  // bottom row first, as GL holds them
    } cases[] = {
        {"rgb.png", 5, 3, GL_RGB, {}},
        {"grey.png", 3, 1, GL_RGB, {10, 10, 10, 128, 128, 128, 250, 250, 250}},
        {"greyalpha.png", 2, 1, GL_RGBA, {40, 40, 40, 255, 90, 90, 90, 0}},
    };
    // The source's rows, flipped.
    for (int row = 2; row >= 0; --row)
        cases[0].texels.insert(cases[0].texels.end(), rgb.begin() + row * 15, rgb.begin() + row * 15 + 15);
    for (const Case& c : cases) {
        // Set on every pass, as a load may change it. Under this setting GL would step 16 bytes
        // from row to row through the 15-byte rows, unless the loader sets its own alignment.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);  // as GL starts, before any font has loaded
        Texture texture("t", c.file);
        texture.Load();
        EXPECT_EQ(texture.GetLoadState(), 2);
        glBindTexture(GL_TEXTURE_2D, texture.GetTextureName());
        EXPECT_EQ(InternalFormat(GL_TEXTURE_2D), static_cast<GLint>(c.format)) << c.file;
        // Reads back in the texture's own format, so that the number of channels is compared too.
        EXPECT_EQ(ReadPixels(texture.GetTextureName(), c.format, c.width, c.height, c.format == GL_RGB ? 3 : 4),
                  c.texels)
            << c.file;
    }
}

TEST_F(TextureTest, ConversionWritesTheDriversBlocksBottomRowFirstAndMovesThePath) {
    // Two rows, top red and bottom blue; with alpha the bottom row is transparent.
    WritePng("Resources/Texture/rows.png", 4, 2, 3, {255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0,  //
                                                      0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255});
    WritePng("Resources/Texture/alpha.png", 4, 2, 4,
             {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255,  //
              0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0});
    // A height of 2 still fills one whole block, so each file has a single block: 136 bytes in all
    // for DXT1 and 144 for DXT5.
    struct Case {
        const char* stem;
        const char* fourCC;
        std::uint32_t internalFormat;
        std::size_t blockBytes;
        std::uint8_t bottomAlpha;
    } cases[] = {
        {"rows", "DXT1", dds::kFormatDXT1, 8, 255},
        {"alpha", "DXT5", dds::kFormatDXT5, 16, 0},
    };
    for (const Case& c : cases) {
        const std::string folder = "Resources/Texture/";
        Texture texture(c.stem, folder + c.stem + ".png");
        CaptureStdout out;
        // Called without a Load before it, so the conversion must read the source itself.
        texture.ConvertToDDS(folder + c.stem + ".png");
        EXPECT_EQ(out.Stop(), "");
        // The texture now names the cache, so a later load would read the DDS file instead of the
        // source.
        EXPECT_EQ(texture.GetFilePath(), fs::path(folder + c.stem + ".dds"));
        EXPECT_EQ(texture.GetLoadState(), 2);
        const std::string file = m_Dir.ReadFile(folder + c.stem + ".dds");
        // Fatal, because the reads below index into the file. 128 is the magic and the header
        // together.
        ASSERT_EQ(file.size(), 128 + c.blockBytes) << c.stem;
        EXPECT_EQ(file.substr(0, 4), "DDS ");
        // The height comes before the width in the header: 2 at byte 12, then 4 at byte 16.
        EXPECT_EQ(Word(file, 12), 2u);
        EXPECT_EQ(Word(file, 16), 4u);
        EXPECT_EQ(Word(file, 20), c.blockBytes) << "the linear size is the driver's compressed size";
        EXPECT_EQ(Word(file, 28), 1u);
        EXPECT_EQ(file.substr(84, 4), c.fourCC);
        EXPECT_EQ(Word(file, 108), 0x1000u);

        // The live texture holds the driver's image at once; a reload from the file looks the same.
        Texture reloaded("again", folder + c.stem + ".dds");
        reloaded.Load();
        glBindTexture(GL_TEXTURE_2D, reloaded.GetTextureName());
        EXPECT_EQ(InternalFormat(GL_TEXTURE_2D), static_cast<GLint>(c.internalFormat));
        // Both go through the same checks, which ties the texture held since the conversion to
        // what the file gives.
        for (const Texture* t : {&texture, &reloaded}) {
            const std::vector<std::uint8_t> rgba = ReadPixels(t->GetTextureName(), GL_RGBA, 4, 2, 4);
            // GL's first row is the file's first row: the picture's bottom row.
            for (int x = 0; x < 4; ++x) {
                // A row is 4 texels of 4 bytes, so the second row, the picture's top, starts at
                // byte 16.
                const std::uint8_t* bottom = &rgba[x * 4];
                const std::uint8_t* top = &rgba[16 + x * 4];
                // The compression is lossy, so colours may be off by 8 of 255. Alpha is 0 or 255
                // here and must come back exactly.
                EXPECT_LE(bottom[0], 8);
                EXPECT_GE(bottom[2], 247);
                EXPECT_EQ(bottom[3], c.bottomAlpha) << c.stem;
                EXPECT_GE(top[0], 247);
                EXPECT_LE(top[2], 8);
                EXPECT_EQ(top[3], 255);
            }
        }
    }
}

TEST_F(TextureTest, AConversionThatCannotFinishKeepsThePathOnTheSource) {
    WritePng("Resources/Texture/pic.png", 4, 4, 3, Solid(4, 4, {0, 255, 0}));
    m_Dir.WriteFile("Resources/Texture/junk.png", "not an image");
    // The two sources fail at different points: pic decodes but its file cannot be written, while
    // junk fails in the decoder before there is anything to write.
    fs::create_directories("Resources/Texture/pic.dds");  // a folder in the way: the cache cannot be written
    for (const char* stem : {"pic", "junk"}) {
        const fs::path source = std::string("Resources/Texture/") + stem + ".png";
        Texture texture(stem, source);
        CaptureStdout out;
        texture.ConvertToDDS(source);
        const std::string printed = out.Stop();
        // One line that names the asset is required, whichever step failed.
        EXPECT_NE(printed.find(stem), std::string::npos) << printed;
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
        // The path must not move to a cache that was not written, or the next load would look for
        // a missing file.
        EXPECT_EQ(texture.GetFilePath(), source);
    }
    // The folder in the way is left alone, and the failed decode leaves no half-made file.
    EXPECT_TRUE(fs::is_directory("Resources/Texture/pic.dds"));
    EXPECT_FALSE(fs::exists("Resources/Texture/junk.dds"));
}

class CubeConversionTest : public TextureTest {
protected:
    void SetUp() override {
        for (int i = 0; i < 6; ++i) {
            // Gives each face its own colour: face 0 is (0, 255, 0) and face 5 is (200, 55, 0).
            // The largest level is 200, so nothing overflows a byte.
            const std::uint8_t level = static_cast<std::uint8_t>(40 * i);
            WritePng(Face(i), 4, 4, 3, Solid(4, 4, {level, static_cast<std::uint8_t>(255 - level), 0}));
        }
    }
    static std::string Face(int i) {
        // The position in this list is the face's index in the cube map, counted from +X. The
        // first name also gives the DDS file its name, sky_ft.dds.
        static const char* const suffixes[] = {"ft", "bk", "up", "dn", "rt", "lf"};
        return std::string("Resources/Texture/sky_") + suffixes[i] + ".png";
    }
    static std::vector<fs::path> Faces() {
        std::vector<fs::path> faces;
        for (int i = 0; i < 6; ++i) faces.emplace_back(Face(i));
        return faces;
    }
};

TEST_F(CubeConversionTest, SixFacesBecomeOneFileThatReadsBackAsTheSameCubeMap) {
    Texture texture("sky", Face(0));
    CaptureStdout out;
    texture.ConvertCubeMapToDDS(Faces());
    EXPECT_EQ(out.Stop(), "");
    EXPECT_EQ(texture.GetFilePath(), fs::path("Resources/Texture/sky_ft.dds"));
    EXPECT_EQ(texture.GetLoadState(), 2);
    const std::string file = m_Dir.ReadFile("Resources/Texture/sky_ft.dds");
    // Six faces of one DXT1 block each: 128 + 48 = 176 bytes.
    ASSERT_EQ(file.size(), 128u + 6 * 8);
    EXPECT_EQ(Word(file, 108), 0x8u);
    EXPECT_EQ(Word(file, 28), 1u);
    // The linear size is that of one face, not of all six.
    EXPECT_EQ(Word(file, 20), 8u);
    EXPECT_EQ(file.substr(84, 4), "DXT1");

    Texture reloaded("again", "Resources/Texture/sky_ft.dds");
    reloaded.Load();
    ASSERT_EQ(TextureKind(reloaded.GetTextureName()), GL_TEXTURE_CUBE_MAP);
    for (int i = 0; i < 6; ++i) {
        const GLenum target = GL_TEXTURE_CUBE_MAP_POSITIVE_X + i;
        // Face i starts at 128 + 8 * i, so the last one is at byte 168.
        const std::string blocks = file.substr(128 + 8 * i, 8);
        EXPECT_EQ(CompressedFace(reloaded.GetTextureName(), target), blocks) << "face " << i;
        // The converted texture has to hold the very blocks that went into the file, not only the
        // reloaded one.
        EXPECT_EQ(CompressedFace(texture.GetTextureName(), target), blocks) << "face " << i;
    }
    // Faces are stored as the images have them: no flip, so distinct faces stay distinct.
    EXPECT_NE(file.substr(128, 8), file.substr(136, 8));
}

TEST_F(CubeConversionTest, FacesThatDifferFromTheFirstRefuseTheWholeSet) {
    // Every case spoils one face. The expected result depends on what is wrong with it and on
    // whether it is the first, which sets the size and channels for the rest.
    struct Case {
        const char* what;
        int face;
        int width, channels;  // 0: the face file is removed
        bool refused;
    } cases[] = {
        {"a larger later face", 3, 8, 3, true},
        {"a later face with alpha", 5, 4, 4, true},
        {"an unreadable first face", 0, 0, 0, true},
        // A later face that cannot be opened goes up without pixels at the others' size.
        {"a missing later face", 2, 0, 0, false},
    };
    for (const Case& c : cases) {
        // Called again by hand because the case before has overwritten or removed a face; this
        // writes all six afresh.
        SetUp();
        // Removes a cache from an earlier pass, so its existence further down can only come from
        // this conversion.
        fs::remove("Resources/Texture/sky_ft.dds");
        if (c.width == 0) {
            fs::remove(Face(c.face));
        } else {
            // The value 7 has no meaning; only the size and the channel count matter.
            WritePng(Face(c.face), c.width, c.width, c.channels, Solid(c.width, c.width, std::vector<std::uint8_t>(c.channels, 7)));
        }
        Texture texture("sky", Face(0));
        CaptureStdout out;
        texture.ConvertCubeMapToDDS(Faces());
        const std::string printed = out.Stop();
        if (c.refused) {
            // The message must name the face that differs, not just the first file or the texture.
            EXPECT_NE(printed.find(Face(c.face)), std::string::npos) << c.what << ": " << printed;
            EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
            EXPECT_EQ(texture.GetFilePath(), fs::path(Face(0))) << c.what;
            EXPECT_FALSE(fs::exists("Resources/Texture/sky_ft.dds")) << c.what;
            // A refused set uploads nothing, not even the faces before the odd one.
            EXPECT_EQ(Level0Width(texture.GetTextureName(), GL_TEXTURE_CUBE_MAP, GL_TEXTURE_CUBE_MAP_POSITIVE_X), 0)
                << c.what;
        } else {
            EXPECT_EQ(printed, "") << c.what;
            // The file keeps its full size, so the missing face still takes up its block and the
            // later faces stay at their offsets.
            EXPECT_EQ(m_Dir.ReadFile("Resources/Texture/sky_ft.dds").size(), 128u + 6 * 8) << c.what;
        }
    }
}

TEST_F(CubeConversionTest, ACacheThatCannotBeWrittenStillNamesTheCubesDdsFile) {
    // A folder with the cache's name makes the write fail while all six sources stay readable.
    fs::create_directories("Resources/Texture/sky_ft.dds");
    Texture texture("sky", Face(0));
    CaptureStdout out;
    texture.ConvertCubeMapToDDS(Faces());
    const std::string printed = out.Stop();
    EXPECT_NE(printed.find("sky_ft.dds"), std::string::npos) << printed;
    // Unlike a single image, whose path stays on the source when the write fails, the cube map
    // moves to the DDS name anyway.
    EXPECT_EQ(texture.GetFilePath(), fs::path("Resources/Texture/sky_ft.dds"));
    // The upload does not depend on the file, so the texture is a cube map even though no cache
    // was written.
    EXPECT_EQ(TextureKind(texture.GetTextureName()), GL_TEXTURE_CUBE_MAP);
}

}  // namespace
