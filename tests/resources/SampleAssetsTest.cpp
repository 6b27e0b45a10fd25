// The sample scene's assets as committed in game/: the catalogue names each of them once with its
// kind and cache file, every mesh and texture loads with data that looks as the scene needs it,
// and a start and an end of the resource manager leave the tracked catalogue unchanged.
#include <GL/glew.h>
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "resources/CatalogueFixture.h"
#include "resources/Font.h"
#include "resources/Mesh.h"
#include "resources/MeshData.h"
#include "resources/ResourceManager.h"
#include "resources/Texture.h"
#include "support/CaptureStdout.h"

namespace {

// Runs each fixture test on a private copy of the game folder, which SetUp makes before the base
// fixture's own set-up. A test then either reads the catalogue's text or builds a ResourceManager
// and asks it for assets by name. What comes back is compared with fixed expectations: kAssets for
// kinds and paths, small case tables for boxes and sizes. Pixels are read back from GL by
// ReadTexels and, for the sky, averaged by MeanOfRows, so a current GL context is needed. Mesh
// arrays are read a second time from the cache file.
class SampleAssetsTest : public resource_tests::CatalogueTest {
protected:
    void SetUp() override {
        m_Dir.CopyGameFolder();
        CatalogueTest::SetUp();
    }
};

// The checkout is found from the program's own build: without ZARNITH_SOURCE_DIR, and from inside
// the fresh folder a test works in.
TEST(SampleAssetsFolder, IsFoundWithoutTheEnvironmentFromAnyWorkingDirectory) {
    // The variable belongs to the whole process, so it has to be put back at the end. Its value is
    // copied into a string because the pointer from getenv need not outlive the unsetenv.
    const char* set = std::getenv("ZARNITH_SOURCE_DIR");
    const std::string saved = set ? set : "";
    ::unsetenv("ZARNITH_SOURCE_DIR");
    {
        testing_support::TempWorkDir dir;
        // The checks in this block are EXPECT and not ASSERT: a failed ASSERT would return from
        // the test and skip the line that restores the variable.
        EXPECT_NO_THROW(dir.CopyGameFolder());
        EXPECT_TRUE(dir.Exists("Resources/Resource.xml"));
        EXPECT_TRUE(dir.Exists("Shaders/BasicTransform.vert"));
        // This folder is looked up in the checkout and not in the copy, so it tests the path that
        // was found rather than what was copied.
        EXPECT_TRUE(std::filesystem::is_directory(testing_support::SourceDir() / "fuzz" / "regressions"));
    }
    // A variable that was not set stays unset; setting it to the empty string would be a different
    // state for getenv.
    if (set) ::setenv("ZARNITH_SOURCE_DIR", saved.c_str(), 1);
}

struct Kind {
    const char* element;
    const char* path;
};

// Keys must match the catalogue's names exactly, blanks and capitals included. The sky is entered
// by a single file, although the texture made from it is read below as a cube map of six faces.
const std::map<std::string, Kind> kAssets = {
    {"Ground", {"Mesh", "Resources/Models/Ground.mesh"}},
    {"Cube", {"Mesh", "Resources/Models/Cube.mesh"}},
    {"Sphere", {"Mesh", "Resources/Models/Sphere.mesh"}},
    {"Column", {"Mesh", "Resources/Models/Column.mesh"}},
    {"Ground_Tiles", {"Texture", "Resources/Texture/Ground_Tiles.dds"}},
    {"Crate_Diffuse", {"Texture", "Resources/Texture/Crate_Diffuse.dds"}},
    {"Crate_Normal", {"Texture", "Resources/Texture/Crate_Normal.dds"}},
    {"Sphere_Diffuse", {"Texture", "Resources/Texture/Sphere_Diffuse.dds"}},
    {"Column_Diffuse", {"Texture", "Resources/Texture/Column_Diffuse.dds"}},
    {"Column_Emissive", {"Texture", "Resources/Texture/Column_Emissive.dds"}},
    {"Daylight Box", {"Texture", "Resources/Texture/DaylightBox_PX.dds"}},
    {"Default_Particle", {"Texture", "Resources/Texture/Default_Particle.dds"}},
    {"arial", {"Font", "Resources/Fonts/arial.ttf"}},
};

// RGBA8 texels of level 0, every face of a cube map one after the other (+X, -X, +Y, -Y, +Z, -Z).
std::vector<std::uint8_t> ReadTexels(GLuint texture, int width, int height, int faces) {
    // Four bytes a texel: one 256 x 256 picture takes 262144 bytes, the six 128 x 128 faces of the
    // sky 393216.
    std::vector<std::uint8_t> texels(static_cast<std::size_t>(width * height * 4 * faces));
    // Alignment 1 lets rows follow each other without padding, which the index (y * size + x) * 4
    // used by the readers relies on. The setting stays in the context after the call.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // For a cube map this one call returns all six faces. The buffer size is passed along, so GL
    // raises an error instead of writing past the vector when the texture is larger than asked;
    // the texels then stay zero.
    glGetTextureImage(texture, 0, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(texels.size()), texels.data());
    return texels;
}

struct Mean {
    float r = 0, g = 0, b = 0;
};

// The mean colour of rows [firstRow, lastRow) of one face.
Mean MeanOfRows(const std::vector<std::uint8_t>& texels, int size, int face, int firstRow, int lastRow) {
    // The channel sums start at zero and run in float. The largest one here, 128 * 128 texels of
    // 255, is 4177920 and so below 2^24, which means no sum is rounded.
    Mean m;
    // Skips the faces in front of this one: face 3 of size 128 starts at byte 3 * 65536 = 196608.
    const std::size_t base = static_cast<std::size_t>(face) * size * size * 4;
    for (int y = firstRow; y < lastRow; ++y) {
        for (int x = 0; x < size; ++x) {
            const std::uint8_t* p = &texels[base + static_cast<std::size_t>((y * size + x) * 4)];
            m.r += p[0];
            m.g += p[1];
            m.b += p[2];
        }
    }
    // The number of texels summed, 16 * 128 = 2048 for a strip of 16 rows. The row range must not
    // be empty, or the means become 0 / 0.
    const float n = static_cast<float>((lastRow - firstRow) * size);
    return {m.r / n, m.g / n, m.b / n};
}

TEST_F(SampleAssetsTest, TheCatalogueNamesEachAssetOnceWithItsKindAndCache) {
    // Counts by name, so that one pass over the entries can show both faults afterwards: a
    // repeated name has a count of 2, an absent one has no key.
    std::map<std::string, int> seen;
    for (const auto& [kind, guid, name, path] : resource_tests::ReadEntries(ReadCatalogue())) {
        ++seen[name];
        const auto it = kAssets.find(name);
        if (it == kAssets.end()) continue;  // the scene may hold more
        EXPECT_EQ(kind, it->second.element) << name;
        EXPECT_EQ(path, it->second.path) << name;
        EXPECT_NE(guid, "0") << name;
        EXPECT_TRUE(m_Dir.Exists(path)) << path;
    }
    // This goes over the names found, so an asset that kAssets does not know has to be unique too.
    for (const auto& [name, count] : seen) EXPECT_EQ(count, 1) << name << " is catalogued more than once";
    for (const auto& [name, kind] : kAssets) EXPECT_EQ(seen.count(name), 1u) << name << " is not catalogued";
}

TEST_F(SampleAssetsTest, AStartAndAnEndLeaveTheTrackedCatalogueByteForByte) {
    const std::string committed = ReadCatalogue();
    {
        // The inner scope ends the manager before the catalogue is read again below. Stop is
        // called while the manager still lives, so the silence check covers the start and the
        // reload but not the end.
        testing_support::CaptureStdout out;
        ResourceManager manager;
        manager.ReloadAll();  // as the Application does
        EXPECT_EQ(out.Stop(), "") << "every asset loads without a message";
    }
    EXPECT_EQ(ReadCatalogue(), committed);
}

TEST_F(SampleAssetsTest, MeshesLieInTheirBoxesFaceOutwardsAndCarryATangentFrame) {
    struct Case {
        const char* name;
        TVector3<float> low, high;
    };
    // The ground is flat, with 0 as both its lowest and highest y. The column stands on y = 0 and
    // rises to 1, while the cube and the sphere are centred on the origin.
    const Case cases[] = {{"Ground", {-0.5f, 0.0f, -0.5f}, {0.5f, 0.0f, 0.5f}},
                          {"Cube", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
                          {"Sphere", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
                          {"Column", {-0.5f, 0.0f, -0.5f}, {0.5f, 1.0f, 0.5f}}};
    ResourceManager manager;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Mesh* mesh = manager.GetResource<Mesh>(c.name).GetResource();
        // A failed ASSERT ends the whole test, so the meshes after this one in the table are then
        // not looked at.
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->GetLoadState(), 2);
        ASSERT_FALSE(mesh->GetSubMeshes().empty());
        for (const auto& [got, want] : {std::pair{mesh->GetBoundingBox().m_Min, c.low},
                                        std::pair{mesh->GetBoundingBox().m_Max, c.high}}) {
            EXPECT_NEAR(got.x, want.x, 1e-3f);
            EXPECT_NEAR(got.y, want.y, 1e-3f);
            EXPECT_NEAR(got.z, want.z, 1e-3f);
        }

        // The cache's own arrays: the loaded mesh keeps only its buffers.
        MeshData data;
        ASSERT_TRUE(mesh_file::ReadFile(mesh->GetFilePath(), data));
        ASSERT_FALSE(data.m_Positions.empty());
        // The loop below reads indices in threes; a leftover index would make i + 1 or i + 2 run
        // past the end.
        ASSERT_EQ(data.m_Indices.size() % 3, 0u);
        int inward = 0, badFrames = 0;
        for (std::size_t i = 0; i < data.m_Indices.size(); i += 3) {
            const std::uint32_t a = data.m_Indices[i], b = data.m_Indices[i + 1], d = data.m_Indices[i + 2];
            // The cross product of two edges points to the side from which the triangle is wound
            // counter-clockwise. For a = (0,0,0), b = (0,0,1), d = (1,0,0) it is (0,1,0), which
            // agrees with normals that point up.
            const TVector3<float> winding =
                (data.m_Positions[b] - data.m_Positions[a]).Cross(data.m_Positions[d] - data.m_Positions[a]);
            const TVector3<float> normals = data.m_Normals[a] + data.m_Normals[b] + data.m_Normals[d];
            // Only the sign matters, so neither vector is normalised. A triangle without area has
            // a zero cross product and is counted as well.
            if (winding.Dot(normals) <= 0.0f) ++inward;
        }
        for (std::size_t v = 0; v < data.m_Positions.size(); ++v) {
            // A right-handed frame of unit vectors: tangent x bitangent along the normal.
            const TVector3<float>& n = data.m_Normals[v];
            // This triple product is 1 for an exact right-handed frame and -1 for a mirrored one;
            // 0.9 leaves room for small deviations. Tangents and bitangents are read at the
            // vertex's own index, so the file needs one of each per position.
            const float frame = data.m_Tangents[v].Cross(data.m_Bitangents[v]).Dot(n);
            if (std::fabs(n.Length() - 1.0f) > 1e-3f || frame < 0.9f) ++badFrames;
        }
        EXPECT_EQ(inward, 0) << "triangles wound against their normals are culled";
        EXPECT_EQ(badFrames, 0) << "vertices whose tangent frame would turn the normal map";
    }
}

TEST_F(SampleAssetsTest, TexturesLoadAtTheirSizesWithPictures) {
    struct Case {
        const char* name;
        int size;
    };
    const Case cases[] = {{"Ground_Tiles", 256},   {"Crate_Diffuse", 256},   {"Crate_Normal", 256},
                          {"Sphere_Diffuse", 256}, {"Column_Diffuse", 256},  {"Column_Emissive", 256},
                          {"Default_Particle", 64}};
    ResourceManager manager;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Texture* texture = manager.GetResource<Texture>(c.name).GetResource();
        ASSERT_NE(texture, nullptr);
        // Zero is kept if a GL query fails, so the comparisons below fail instead of reading an
        // undefined value.
        GLint target = 0, width = 0, height = 0;
        glGetTextureParameteriv(texture->GetTextureName(), GL_TEXTURE_TARGET, &target);
        glGetTextureLevelParameteriv(texture->GetTextureName(), 0, GL_TEXTURE_WIDTH, &width);
        glGetTextureLevelParameteriv(texture->GetTextureName(), 0, GL_TEXTURE_HEIGHT, &height);
        EXPECT_EQ(target, GL_TEXTURE_2D);
        ASSERT_EQ(width, c.size);
        ASSERT_EQ(height, c.size);
        const std::vector<std::uint8_t> texels = ReadTexels(texture->GetTextureName(), width, height, 1);
        // Both start at the opposite end of the range, so the first texel replaces them or equals
        // them.
        int darkest = 255, brightest = 0;
        for (std::size_t i = 0; i < texels.size(); i += 4) {
            const int grey = (texels[i] + texels[i + 1] + texels[i + 2]) / 3;
            darkest = std::min(darkest, grey);
            brightest = std::max(brightest, grey);
        }
        // The particle spot is white all over: its picture is in the alpha.
        if (c.size != 64) {
            EXPECT_GT(brightest - darkest, 40) << "a flat picture";
        }
    }
}

TEST_F(SampleAssetsTest, TheParticleSpotFadesToNothingAtItsEdge) {
    ResourceManager manager;
    const Texture* spot = manager.GetResource<Texture>("Default_Particle").GetResource();
    ASSERT_NE(spot, nullptr);
    const std::vector<std::uint8_t> texels = ReadTexels(spot->GetTextureName(), 64, 64, 1);
    // The fourth byte of a texel: (32, 32) lies at (32 * 64 + 32) * 4 + 3 = 8323.
    auto alpha = [&](int x, int y) { return texels[static_cast<std::size_t>((y * 64 + x) * 4 + 3)]; };
    EXPECT_GT(alpha(32, 32), 230);
    // Column 16 is half way from the centre to the left edge and column 24 a quarter, so the alpha
    // has to fall on the way out.
    EXPECT_GT(alpha(16, 32), 80);
    EXPECT_LT(alpha(16, 32), alpha(24, 32));
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{63, 0}, std::pair{0, 63}, std::pair{63, 63},
                               std::pair{0, 32}, std::pair{32, 0}}) {
        EXPECT_LT(alpha(x, y), 8) << x << "," << y;
    }
    EXPECT_EQ(texels[static_cast<std::size_t>((32 * 64 + 32) * 4)], 255) << "white";
}

TEST_F(SampleAssetsTest, TheSkyIsBlueAboveAndGroundColouredBelowOnEveryFace) {
    ResourceManager manager;
    const Texture* sky = manager.GetResource<Texture>("Daylight Box").GetResource();
    ASSERT_NE(sky, nullptr);
    GLint target = 0;
    glGetTextureParameteriv(sky->GetTextureName(), GL_TEXTURE_TARGET, &target);
    // Checked before the read, which sizes its buffer for six faces.
    ASSERT_EQ(target, GL_TEXTURE_CUBE_MAP);
    constexpr int kSize = 128;
    const std::vector<std::uint8_t> texels = ReadTexels(sky->GetTextureName(), kSize, kSize, 6);
    // The margins are on the 0 to 255 scale. A mean of (100, 150, 200) passes as blue since 200 >
    // 160, and a neutral grey passes neither test.
    auto blue = [](const Mean& m) { return m.b > m.r + 60.0f; };
    auto ground = [](const Mean& m) { return m.r > m.b + 20.0f; };
    // +Y looks up, -Y down; on the four sides a face's first row is towards +Y.
    EXPECT_TRUE(blue(MeanOfRows(texels, kSize, 2, 0, kSize)));
    EXPECT_TRUE(ground(MeanOfRows(texels, kSize, 3, 0, kSize)));
    // The sides +X, -X, +Z and -Z; faces 2 and 3 were checked whole above.
    for (const int side : {0, 1, 4, 5}) {
        SCOPED_TRACE(side);
        // Only the outer eighth at the top and bottom is averaged, so the rows around the horizon
        // may have any colour.
        EXPECT_TRUE(blue(MeanOfRows(texels, kSize, side, 0, 16)));
        EXPECT_TRUE(ground(MeanOfRows(texels, kSize, side, kSize - 16, kSize)));
    }
}

TEST_F(SampleAssetsTest, TheFontBuildsItsAtlas) {
    ResourceManager manager;
    const Font* font = manager.GetResource<Font>("arial").GetResource();
    ASSERT_NE(font, nullptr);
    // GL never gives out 0 as a texture name, so a value other than 0 shows that a texture was
    // made.
    EXPECT_NE(font->GetAtlasTexture(), 0u);
    EXPECT_GT(font->GetGlyph('Z').width, 0.0f);
    EXPECT_GT(font->GetGlyph('Z').advance, 0.0f);
}

}  // namespace
