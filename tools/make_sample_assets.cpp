// Writes the sample scene's assets under Resources/ and enters them in the resource catalogue
// Resources/Resource.xml, through the engine's own import roads:
//   - the meshes "Ground", "Cube", "Sphere" and "Column" are built in code as assimp scenes,
//     written as COLLADA sources (Resources/Models/<Name>.dae), read back with the importer and
//     converted with Mesh::ImportFromScene, which writes the ".mesh" cache beside the source;
//   - the textures are drawn in code, written as PNG (Resources/Texture/<Name>.png) and converted
//     with Texture::ConvertToDDS; the six faces of the sky "Daylight Box" go through
//     Texture::ConvertCubeMapToDDS into Resources/Texture/DaylightBox_PX.dds;
//   - the font "arial" is a copy of DejaVu Sans (package fonts-dejavu-core), with its licence
//     beside it.
// Names already in the catalogue keep their GUIDs (levels refer to resources by GUID); other
// entries of the catalogue are kept as they are.
//
// Run it from the game folder, with an X display (the driver compresses the textures):
//   cmake --build --preset release --target make_sample_assets
//   cd game && xvfb-run -a ../build/release/make_sample_assets
#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "core/SafeFile.h"
#include "platform/Window.h"
#include "resources/Font.h"
#include "resources/Mesh.h"
#include "resources/MeshImport.h"
#include "resources/ResourceManager.h"
#include "resources/ResourcePaths.h"
#include "resources/Texture.h"

namespace fs = std::filesystem;

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr const char* kFontSource = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// The font's licence asks for its notices to go along with every copy.
constexpr const char* kFontNotice = "/usr/share/doc/fonts-dejavu-core/copyright";

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "make_sample_assets: %s\n", what.c_str());
    std::exit(1);
}

// ---------------------------------------------------------------------------------------------
// Noise for the procedural images: value noise on an integer lattice that wraps with the given
// periods, so that images made of it tile.

float Hash(int x, int y, int seed) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u +
                      static_cast<std::uint32_t>(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return static_cast<float>(h & 0xffffffu) / static_cast<float>(0x1000000);
}

int Wrap(int value, int period) { return ((value % period) + period) % period; }

float Smooth(float t) { return t * t * (3.0f - 2.0f * t); }

float Mix(float a, float b, float t) { return a + (b - a) * t; }

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

float SmoothStep(float edge0, float edge1, float x) { return Smooth(Clamp01((x - edge0) / (edge1 - edge0))); }

// x, y in lattice cells; the lattice repeats every px by py cells.
float ValueNoise(float x, float y, int px, int py, int seed) {
    const int x0 = static_cast<int>(std::floor(x));
    const int y0 = static_cast<int>(std::floor(y));
    const float fx = Smooth(x - static_cast<float>(x0));
    const float fy = Smooth(y - static_cast<float>(y0));
    auto at = [&](int dx, int dy) { return Hash(Wrap(x0 + dx, px), Wrap(y0 + dy, py), seed); };
    return Mix(Mix(at(0, 0), at(1, 0), fx), Mix(at(0, 1), at(1, 1), fx), fy);
}

// Octaves of value noise over u, v in [0, 1) that tile; the first octave has px by py cells.
float Fbm(float u, float v, int px, int py, int octaves, int seed) {
    float sum = 0.0f, weight = 0.5f, total = 0.0f;
    for (int o = 0; o < octaves; ++o) {
        sum += weight * ValueNoise(u * static_cast<float>(px), v * static_cast<float>(py), px, py, seed + o);
        total += weight;
        weight *= 0.5f;
        px *= 2;
        py *= 2;
    }
    return sum / total;
}

// ---------------------------------------------------------------------------------------------
// Images: rows from the top, as PNG stores them (the texture load flips them, so the top row is
// v = 1).

struct Colour {
    float r, g, b;
};

Colour Lerp(const Colour& a, const Colour& b, float t) {
    return {Mix(a.r, b.r, t), Mix(a.g, b.g, t), Mix(a.b, b.b, t)};
}

Colour Scale(const Colour& c, float k) { return {c.r * k, c.g * k, c.b * k}; }

class Image {
public:
    Image(int width, int height, int channels)
        : m_Width(width), m_Height(height), m_Channels(channels),
          m_Pixels(static_cast<std::size_t>(width * height * channels), 0) {}

    int Width() const { return m_Width; }
    int Height() const { return m_Height; }

    void Set(int x, int y, const Colour& c, float alpha = 1.0f) {
        unsigned char* p = &m_Pixels[static_cast<std::size_t>((y * m_Width + x) * m_Channels)];
        const float values[4] = {c.r, c.g, c.b, alpha};
        for (int k = 0; k < m_Channels; ++k) {
            p[k] = static_cast<unsigned char>(std::lround(Clamp01(values[k]) * 255.0f));
        }
    }

    // Fills every pixel from its centre's u (0 left to 1 right) and v (1 top to 0 bottom).
    void Fill(const std::function<Colour(float u, float v)>& colour) {
        for (int y = 0; y < m_Height; ++y) {
            for (int x = 0; x < m_Width; ++x) {
                const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(m_Width);
                const float v = 1.0f - (static_cast<float>(y) + 0.5f) / static_cast<float>(m_Height);
                Set(x, y, colour(u, v));
            }
        }
    }

    // The PNG file's bytes.
    std::string EncodePng() const {
        std::string out;
        auto append = [](void* context, void* data, int size) {
            static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
        };
        if (!stbi_write_png_to_func(append, &out, m_Width, m_Height, m_Channels, m_Pixels.data(),
                                    m_Width * m_Channels)) {
            Fail("cannot encode a PNG image");
        }
        return out;
    }

private:
    int m_Width;
    int m_Height;
    int m_Channels;
    std::vector<unsigned char> m_Pixels;
};

constexpr int kTextureSize = 256;
constexpr int kSkyFaceSize = 128;
constexpr int kParticleSize = 64;

// Stone tiles, 4 x 4 to the texture, with grout along the texture's edges split between the
// opposite sides so that the image tiles.
Image GroundTiles() {
    Image image(kTextureSize, kTextureSize, 3);
    constexpr int kTiles = 4;
    const Colour stone{0.58f, 0.55f, 0.50f};
    const Colour grout{0.24f, 0.23f, 0.22f};
    image.Fill([&](float u, float v) {
        const float tu = u * kTiles, tv = v * kTiles;
        const int cu = static_cast<int>(tu), cv = static_cast<int>(tv);
        // Distance to the nearest tile edge, in tile units.
        const float edge = std::min({tu - static_cast<float>(cu), 1.0f - (tu - static_cast<float>(cu)),
                                     tv - static_cast<float>(cv), 1.0f - (tv - static_cast<float>(cv))});
        const float tone = 0.85f + 0.3f * Hash(cu, cv, 7);
        const float speckle = Fbm(u, v, 16, 16, 4, 11);
        Colour c = Scale(stone, tone * (0.8f + 0.4f * speckle));
        c = Lerp(c, Scale(c, 0.75f), 1.0f - SmoothStep(0.02f, 0.08f, edge));  // worn rims
        return Lerp(grout, c, SmoothStep(0.012f, 0.025f, edge));
    });
    return image;
}

// The crate's relief, 0 (deep) to 1 (high) over u, v: a raised frame around planks laid across.
float CrateHeight(float u, float v) {
    constexpr float kFrame = 0.1f;
    const float border = std::min({u, 1.0f - u, v, 1.0f - v});
    const float frame = SmoothStep(kFrame - 0.012f, kFrame + 0.004f, border);  // 0 on the frame
    constexpr int kPlanks = 4;
    const float inner = Clamp01((v - kFrame) / (1.0f - 2.0f * kFrame)) * kPlanks;
    const float gap = std::min(inner - std::floor(inner), 1.0f - (inner - std::floor(inner)));
    const float plank = 0.35f + 0.4f * SmoothStep(0.02f, 0.1f, gap);
    const float outerBevel = SmoothStep(0.0f, 0.02f, border);
    return Mix(1.0f, plank, frame) * (0.6f + 0.4f * outerBevel);
}

Image CrateDiffuse() {
    Image image(kTextureSize, kTextureSize, 3);
    const Colour light{0.68f, 0.48f, 0.26f};
    const Colour dark{0.40f, 0.25f, 0.12f};
    image.Fill([&](float u, float v) {
        const float h = CrateHeight(u, v);
        const bool onFrame = std::min({u, 1.0f - u, v, 1.0f - v}) < 0.1f;
        // Grain runs along the frame's bars and along the planks.
        const bool vertical = onFrame && std::min(u, 1.0f - u) < std::min(v, 1.0f - v);
        const float along = vertical ? v : u, across = vertical ? u : v;
        const float grain = Fbm(along, across, 2, 24, 4, onFrame ? 3 : 5);
        const float rings = 0.5f + 0.5f * std::sin((across * 60.0f + grain * 6.0f) * kPi);
        Colour c = Lerp(dark, light, 0.35f + 0.45f * rings * grain + 0.2f * grain);
        return Scale(c, 0.55f + 0.45f * h);
    });
    return image;
}

// A tangent-space normal map of a height function over u, v: x along +u, y along +v, z out of
// the surface, each stored as 0.5 + 0.5 n. The differences wrap around the edges.
Image NormalMap(const std::function<float(float, float)>& height, float strength) {
    Image image(kTextureSize, kTextureSize, 3);
    const int n = kTextureSize;
    std::vector<float> h(static_cast<std::size_t>(n * n));
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(n);
            const float v = 1.0f - (static_cast<float>(y) + 0.5f) / static_cast<float>(n);
            h[static_cast<std::size_t>(y * n + x)] = height(u, v);
        }
    }
    auto at = [&](int x, int y) { return h[static_cast<std::size_t>(Wrap(y, n) * n + Wrap(x, n))]; };
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            // v grows upwards, rows downwards.
            const float dhdu = (at(x + 1, y) - at(x - 1, y)) * 0.5f * strength;
            const float dhdv = (at(x, y - 1) - at(x, y + 1)) * 0.5f * strength;
            const float length = std::sqrt(dhdu * dhdu + dhdv * dhdv + 1.0f);
            const Colour normal{-dhdu / length, -dhdv / length, 1.0f / length};
            image.Set(x, y, {0.5f + 0.5f * normal.r, 0.5f + 0.5f * normal.g, 0.5f + 0.5f * normal.b});
        }
    }
    return image;
}

// White marble with grey veins; wraps along u, the sphere's longitude.
Image SphereDiffuse() {
    Image image(kTextureSize, kTextureSize, 3);
    const Colour white{0.93f, 0.91f, 0.87f};
    const Colour vein{0.38f, 0.40f, 0.45f};
    image.Fill([&](float u, float v) {
        const float turbulence = Fbm(u, v, 4, 4, 5, 21);
        const float wave = std::sin((u * 6.0f + v * 3.0f + turbulence * 5.0f) * kPi);
        const float veins = std::pow(1.0f - std::fabs(wave), 6.0f);
        const float cloud = Fbm(u, v, 8, 8, 3, 31);
        return Lerp(Scale(white, 0.9f + 0.1f * cloud), vein, 0.8f * veins);
    });
    return image;
}

// The column's bands over its height (v) and its flutes around it (u), which wrap.
float ColumnBand(float v) { return 0.5f + 0.5f * std::cos(v * 10.0f * kPi); }

Image ColumnDiffuse() {
    Image image(kTextureSize, kTextureSize, 3);
    const Colour sand{0.80f, 0.72f, 0.58f};
    const Colour deep{0.55f, 0.46f, 0.36f};
    image.Fill([&](float u, float v) {
        const float flute = 0.94f + 0.06f * std::cos(u * 24.0f * kPi);
        const float grain = Fbm(u, v, 8, 8, 4, 41);
        const Colour c = Lerp(deep, sand, 0.4f + 0.6f * SmoothStep(0.2f, 0.6f, ColumnBand(v)));
        return Scale(c, flute * (0.85f + 0.3f * grain));
    });
    return image;
}

// Glowing rings where the diffuse bands are deepest, black elsewhere.
Image ColumnEmissive() {
    Image image(kTextureSize, kTextureSize, 3);
    const Colour glow{1.0f, 0.95f, 0.85f};
    image.Fill([&](float, float v) {
        const float ring = 1.0f - SmoothStep(0.0f, 0.12f, ColumnBand(v));
        return Scale(glow, ring);
    });
    return image;
}

// A soft round white spot whose alpha falls to 0 at the edge of the image's circle.
Image DefaultParticle() {
    Image image(kParticleSize, kParticleSize, 4);
    for (int y = 0; y < kParticleSize; ++y) {
        for (int x = 0; x < kParticleSize; ++x) {
            const float half = 0.5f * static_cast<float>(kParticleSize);
            const float dx = (static_cast<float>(x) + 0.5f - half) / half;
            const float dy = (static_cast<float>(y) + 0.5f - half) / half;
            const float falloff = std::max(0.0f, 1.0f - (dx * dx + dy * dy));
            image.Set(x, y, {1.0f, 1.0f, 1.0f}, falloff * falloff);
        }
    }
    return image;
}

// The sky's colour along a direction: blue above, lighter towards the horizon, brownish ground
// below it.
Colour SkyColour(float dx, float dy, float dz) {
    const float e = dy / std::sqrt(dx * dx + dy * dy + dz * dz);
    const Colour zenith{0.16f, 0.36f, 0.78f};
    const Colour horizon{0.72f, 0.82f, 0.94f};
    const Colour ground{0.45f, 0.36f, 0.25f};
    const Colour nadir{0.28f, 0.22f, 0.15f};
    if (e >= 0.0f) return Lerp(horizon, zenith, std::pow(e, 0.45f));
    const Colour below = Lerp(ground, nadir, std::pow(-e, 0.6f));
    return Lerp(horizon, below, SmoothStep(0.0f, 0.06f, -e));
}

// The six faces +X, -X, +Y, -Y, +Z, -Z. A cube map is uploaded without the flip, so an image's
// first row is the face's t = 0; each texel's direction follows OpenGL's cube-map face table.
std::vector<Image> DaylightFaces() {
    std::vector<Image> faces;
    for (int face = 0; face < 6; ++face) {
        Image image(kSkyFaceSize, kSkyFaceSize, 3);
        for (int y = 0; y < kSkyFaceSize; ++y) {
            for (int x = 0; x < kSkyFaceSize; ++x) {
                const float s = 2.0f * (static_cast<float>(x) + 0.5f) / kSkyFaceSize - 1.0f;
                const float t = 2.0f * (static_cast<float>(y) + 0.5f) / kSkyFaceSize - 1.0f;
                float d[3];
                switch (face) {
                    case 0: d[0] = 1; d[1] = -t; d[2] = -s; break;
                    case 1: d[0] = -1; d[1] = -t; d[2] = s; break;
                    case 2: d[0] = s; d[1] = 1; d[2] = t; break;
                    case 3: d[0] = s; d[1] = -1; d[2] = -t; break;
                    case 4: d[0] = s; d[1] = -t; d[2] = 1; break;
                    default: d[0] = -s; d[1] = -t; d[2] = -1; break;
                }
                image.Set(x, y, SkyColour(d[0], d[1], d[2]));
            }
        }
        faces.push_back(std::move(image));
    }
    return faces;
}

// ---------------------------------------------------------------------------------------------
// Meshes: triangles wound counter-clockwise seen from outside, with unit normals, texture
// coordinates, tangents along +u and bitangents along +v (tangent x bitangent = normal).

struct Vertex {
    aiVector3D position, normal, tangent, bitangent;
    float u, v;
};

struct Geometry {
    std::vector<Vertex> vertices;
    std::vector<unsigned> indices;

    unsigned Add(const Vertex& vertex) {
        vertices.push_back(vertex);
        return static_cast<unsigned>(vertices.size() - 1);
    }
    void Triangle(unsigned a, unsigned b, unsigned c) { indices.insert(indices.end(), {a, b, c}); }
    // A flat quad of corners at (u, v) = (0, 0), (1, 0), (1, 1), (0, 1): centre + (u - 0.5) side
    // + (v - 0.5) up, facing side x up.
    void Quad(const aiVector3D& centre, const aiVector3D& side, const aiVector3D& up) {
        aiVector3D normal = side ^ up;
        normal.Normalize();
        aiVector3D t = side, b = up;
        t.Normalize();
        b.Normalize();
        const unsigned first = static_cast<unsigned>(vertices.size());
        const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (const auto& c : corners) {
            Add({centre + side * (c[0] - 0.5f) + up * (c[1] - 0.5f), normal, t, b, c[0], c[1]});
        }
        Triangle(first, first + 1, first + 2);
        Triangle(first, first + 2, first + 3);
    }
};

Geometry GroundGeometry() {
    Geometry g;
    g.Quad({0, 0, 0}, {1, 0, 0}, {0, 0, -1});
    return g;
}

Geometry CubeGeometry() {
    Geometry g;
    // Each face: its outward normal and the direction of +u; +v is normal x u (up on the sides).
    const aiVector3D faces[6][2] = {{{1, 0, 0}, {0, 0, -1}}, {{-1, 0, 0}, {0, 0, 1}}, {{0, 1, 0}, {1, 0, 0}},
                                    {{0, -1, 0}, {1, 0, 0}}, {{0, 0, 1}, {1, 0, 0}},  {{0, 0, -1}, {-1, 0, 0}}};
    for (const auto& face : faces) g.Quad(face[0] * 0.5f, face[1], face[0] ^ face[1]);
    return g;
}

// Longitude phi runs with u, latitude from the top (v = 1) to the bottom (v = 0). The seam's
// vertices are doubled so that u runs 0 to 1 around it.
Geometry SphereGeometry() {
    constexpr int kSegments = 32, kRings = 16;
    Geometry g;
    for (int j = 0; j <= kRings; ++j) {
        const float theta = kPi * static_cast<float>(j) / kRings;
        for (int i = 0; i <= kSegments; ++i) {
            const float phi = 2.0f * kPi * static_cast<float>(i) / kSegments;
            const aiVector3D d(std::sin(theta) * std::cos(phi), std::cos(theta), -std::sin(theta) * std::sin(phi));
            const aiVector3D t(-std::sin(phi), 0.0f, -std::cos(phi));
            const aiVector3D b = d ^ t;  // so that t x b = d
            g.Add({d * 0.5f, d, t, b, static_cast<float>(i) / kSegments,
                   1.0f - static_cast<float>(j) / kRings});
        }
    }
    auto k = [](int i, int j) { return static_cast<unsigned>(j * (kSegments + 1) + i); };
    for (int j = 0; j < kRings; ++j) {
        for (int i = 0; i < kSegments; ++i) {
            // The two triangles touching a pole would be degenerate there.
            if (j != kRings - 1) g.Triangle(k(i, j + 1), k(i + 1, j + 1), k(i + 1, j));
            if (j != 0) g.Triangle(k(i, j + 1), k(i + 1, j), k(i, j));
        }
    }
    return g;
}

// A capped cylinder standing on y = 0; u runs around the side, v up it; the caps are mapped from
// above (top) and below (bottom).
Geometry ColumnGeometry() {
    constexpr int kSegments = 32;
    Geometry g;
    for (int i = 0; i <= kSegments; ++i) {
        const float phi = 2.0f * kPi * static_cast<float>(i) / kSegments;
        const aiVector3D d(std::cos(phi), 0.0f, -std::sin(phi));
        const aiVector3D t(-std::sin(phi), 0.0f, -std::cos(phi));
        const aiVector3D b(0, 1, 0);
        const float u = static_cast<float>(i) / kSegments;
        g.Add({d * 0.5f, d, t, b, u, 0.0f});
        g.Add({d * 0.5f + b, d, t, b, u, 1.0f});
    }
    for (unsigned i = 0; i < kSegments; ++i) {
        const unsigned bottom = 2 * i, top = 2 * i + 1, nextBottom = 2 * i + 2, nextTop = 2 * i + 3;
        g.Triangle(bottom, nextBottom, nextTop);
        g.Triangle(bottom, nextTop, top);
    }
    for (const float y : {1.0f, 0.0f}) {
        const bool top = y > 0.5f;
        const aiVector3D normal(0, top ? 1.0f : -1.0f, 0), t(1, 0, 0), b(0, 0, top ? -1.0f : 1.0f);
        const unsigned centre = g.Add({{0, y, 0}, normal, t, b, 0.5f, 0.5f});
        const unsigned first = static_cast<unsigned>(g.vertices.size());
        for (int i = 0; i < kSegments; ++i) {
            const float phi = 2.0f * kPi * static_cast<float>(i) / kSegments;
            const aiVector3D p(0.5f * std::cos(phi), y, -0.5f * std::sin(phi));
            g.Add({p, normal, t, b, 0.5f + p.x, 0.5f + (top ? -p.z : p.z)});
        }
        for (unsigned i = 0; i < kSegments; ++i) {
            const unsigned a = first + i, c = first + (i + 1) % kSegments;
            if (top) {
                g.Triangle(centre, a, c);
            } else {
                g.Triangle(centre, c, a);
            }
        }
    }
    return g;
}

// One mesh with one material under the root node.
std::unique_ptr<aiScene> BuildScene(const std::string& name, const Geometry& g) {
    auto* mesh = new aiMesh;
    mesh->mName = aiString(name);
    mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    mesh->mMaterialIndex = 0;
    const unsigned n = static_cast<unsigned>(g.vertices.size());
    mesh->mNumVertices = n;
    mesh->mVertices = new aiVector3D[n];
    mesh->mNormals = new aiVector3D[n];
    mesh->mTangents = new aiVector3D[n];
    mesh->mBitangents = new aiVector3D[n];
    mesh->mTextureCoords[0] = new aiVector3D[n];
    mesh->mNumUVComponents[0] = 2;
    for (unsigned k = 0; k < n; ++k) {
        const Vertex& v = g.vertices[k];
        mesh->mVertices[k] = v.position;
        mesh->mNormals[k] = v.normal;
        mesh->mTangents[k] = v.tangent;
        mesh->mBitangents[k] = v.bitangent;
        mesh->mTextureCoords[0][k] = aiVector3D(v.u, v.v, 0.0f);
    }
    const unsigned faces = static_cast<unsigned>(g.indices.size() / 3);
    mesh->mNumFaces = faces;
    mesh->mFaces = new aiFace[faces];
    for (unsigned f = 0; f < faces; ++f) {
        mesh->mFaces[f].mNumIndices = 3;
        mesh->mFaces[f].mIndices = new unsigned[3]{g.indices[3 * f], g.indices[3 * f + 1], g.indices[3 * f + 2]};
    }

    auto* material = new aiMaterial;
    const aiString materialName(name + "_Material");
    material->AddProperty(&materialName, AI_MATKEY_NAME);
    const aiColor3D white(1.0f, 1.0f, 1.0f);
    material->AddProperty(&white, 1, AI_MATKEY_COLOR_DIFFUSE);

    auto scene = std::make_unique<aiScene>();
    scene->mNumMeshes = 1;
    scene->mMeshes = new aiMesh*[1]{mesh};
    scene->mNumMaterials = 1;
    scene->mMaterials = new aiMaterial*[1]{material};
    scene->mRootNode = new aiNode("RootNode");
    aiNode* node = new aiNode(name);
    node->mNumMeshes = 1;
    node->mMeshes = new unsigned[1]{0};
    scene->mRootNode->addChildren(1, &node);
    return scene;
}

// Every triangle of the read-back scene faces the way its vertex normals do, and every vertex
// lies in the box the model was built in.
void CheckReadBack(const std::string& name, const aiScene& scene, const aiVector3D& low, const aiVector3D& high) {
    if (scene.mNumMeshes == 0) Fail(name + ": the COLLADA file reads back without a mesh");
    for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
        const aiMesh& mesh = *scene.mMeshes[m];
        if (!mesh.mNormals || !mesh.mTangents || !mesh.mTextureCoords[0])
            Fail(name + ": normals, tangents or texture coordinates were lost on the way back");
        for (unsigned k = 0; k < mesh.mNumVertices; ++k) {
            const aiVector3D& p = mesh.mVertices[k];
            constexpr float e = 1e-4f;
            if (p.x < low.x - e || p.y < low.y - e || p.z < low.z - e || p.x > high.x + e || p.y > high.y + e ||
                p.z > high.z + e)
                Fail(name + ": a vertex reads back outside the model's box");
        }
        for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
            const aiFace& face = mesh.mFaces[f];
            if (face.mNumIndices != 3) Fail(name + ": a face reads back without three corners");
            const aiVector3D& a = mesh.mVertices[face.mIndices[0]];
            const aiVector3D winding = (mesh.mVertices[face.mIndices[1]] - a) ^ (mesh.mVertices[face.mIndices[2]] - a);
            const aiVector3D normals =
                mesh.mNormals[face.mIndices[0]] + mesh.mNormals[face.mIndices[1]] + mesh.mNormals[face.mIndices[2]];
            if (winding * normals <= 0.0f) Fail(name + ": a triangle reads back wound against its normals");
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Catalogue entries.

// The catalogued resource of that name when it is a T (its GUID kept), else a new one; the path
// becomes the given source either way.
template <typename T>
T& Entry(ResourceManager& manager, const std::string& name, const fs::path& source) {
    ResourceHandle<T> handle;
    if (manager.HasResourceName(name)) {
        handle = manager.GetResource<T>(name);
        if (handle.GetGUID() == 0) Fail("the catalogue holds \"" + name + "\" as another kind of resource");
    } else {
        handle = manager.Create<T>(name, source);
        if (handle.GetGUID() == 0) Fail("no free catalogue slot for \"" + name + "\"");
    }
    T* resource = handle.GetResource();
    if (!resource) Fail("\"" + name + "\" cannot be found by its GUID");
    resource->SetFilePath(source);
    return *resource;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    if (!ReplaceFileSafely(path, bytes)) Fail("cannot write " + path.generic_string());
}

std::string ReadWholeFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The COLLADA text without the dates of its asset element, which the exporter sets to the time
// of the export.
std::string WithoutDates(std::string text) {
    for (const std::string tag : {"created", "modified"}) {
        const std::size_t begin = text.find("<" + tag + ">");
        const std::size_t end = text.find("</" + tag + ">");
        if (begin != std::string::npos && end != std::string::npos && begin < end)
            text.erase(begin + tag.size() + 2, end - (begin + tag.size() + 2));
    }
    return text;
}

void MakeMesh(ResourceManager& manager, const std::string& name, const Geometry& geometry, const aiVector3D& low,
              const aiVector3D& high) {
    const fs::path source = ModelFolderPath / (name + ".dae");
    {
        const std::unique_ptr<aiScene> scene = BuildScene(name, geometry);
        Assimp::Exporter exporter;
        const aiExportDataBlob* blob = exporter.ExportToBlob(scene.get(), "collada");
        if (!blob) Fail("cannot export " + name + " as COLLADA: " + exporter.GetErrorString());
        const std::string text(static_cast<const char*>(blob->data), blob->size);
        // A source that differs only in its dates stays as it is, so that running again changes
        // no file.
        if (WithoutDates(ReadWholeFile(source)) != WithoutDates(text)) WriteFile(source, text);
    }
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(source.string(), kMeshImportFlags);
    if (!scene) Fail("cannot read " + source.generic_string() + " back: " + importer.GetErrorString());
    CheckReadBack(name, *scene, low, high);
    Mesh& mesh = Entry<Mesh>(manager, name, source);
    mesh.ImportFromScene(scene);
    if (mesh.GetFilePath().extension() != ".mesh") Fail(name + ": the mesh cache was not written");
    std::printf("%-17s %s (%zu vertices)\n", name.c_str(), mesh.GetFilePath().generic_string().c_str(),
                mesh.GetPositions().size());
}

void MakeTexture(ResourceManager& manager, const std::string& name, const Image& image) {
    const fs::path source = TextureFolderPath / (name + ".png");
    WriteFile(source, image.EncodePng());
    Texture& texture = Entry<Texture>(manager, name, source);
    texture.ConvertToDDS(source);
    if (texture.GetFilePath() != fs::path(source).replace_extension(".dds"))
        Fail(name + ": the DDS file was not written");
    std::printf("%-17s %s\n", name.c_str(), texture.GetFilePath().generic_string().c_str());
}

void MakeSky(ResourceManager& manager, const std::string& name) {
    const char* suffixes[6] = {"_PX", "_NX", "_PY", "_NY", "_PZ", "_NZ"};
    const std::vector<Image> images = DaylightFaces();
    std::vector<fs::path> faces;
    for (int face = 0; face < 6; ++face) {
        faces.push_back(TextureFolderPath / (std::string("DaylightBox") + suffixes[face] + ".png"));
        WriteFile(faces.back(), images[static_cast<std::size_t>(face)].EncodePng());
    }
    Texture& texture = Entry<Texture>(manager, name, faces[0]);
    texture.ConvertCubeMapToDDS(faces);
    const fs::path cache = fs::path(faces[0]).replace_extension(".dds");
    std::error_code ec;
    if (texture.GetFilePath() != cache || !fs::is_regular_file(cache, ec))
        Fail(name + ": the cube map's DDS file was not written");
    std::printf("%-17s %s\n", name.c_str(), texture.GetFilePath().generic_string().c_str());
}

void MakeFont(ResourceManager& manager, const std::string& name) {
    const std::string bytes = ReadWholeFile(kFontSource);
    if (bytes.empty()) Fail(std::string("cannot read ") + kFontSource + " (package fonts-dejavu-core)");
    const fs::path target = FontFolderPath / (name + ".ttf");
    WriteFile(target, bytes);
    const std::string notice = ReadWholeFile(kFontNotice);
    if (notice.empty()) Fail(std::string("cannot read ") + kFontNotice);
    WriteFile(FontFolderPath / "DejaVuSans-copyright.txt", notice);
    Font& font = Entry<Font>(manager, name, target);
    font.Load();
    if (font.GetAtlasTexture() == 0) Fail(name + ": the font does not load");
    std::printf("%-17s %s\n", name.c_str(), target.generic_string().c_str());
}

}  // namespace

int main() {
    std::error_code ec;
    if (!fs::is_directory("Resources", ec) || !fs::is_directory("Shaders", ec)) {
        std::fprintf(stderr, "make_sample_assets: run it in the game folder "
                             "(cd game && xvfb-run -a ../build/release/make_sample_assets)\n");
        return 2;
    }
    platform::WindowDesc desc;
    desc.title = "Zarnith asset generator";
    desc.width = 64;
    desc.height = 64;
    desc.hidden = true;
    auto window = platform::Window::Create(desc);
    auto context = window ? platform::GLContext::Create(*window) : nullptr;
    if (!context || !platform::InitGlew()) {
        std::fprintf(stderr, "make_sample_assets: needs an X display with OpenGL 4.5: run it under xvfb-run -a\n");
        return 1;
    }

    // The preference file is written at the manager's end; one this run made is taken away again.
    const fs::path preferences = ResourceFolderPath / "PlayerPref.xml";
    const bool hadPreferences = fs::exists(preferences, ec);
    {
        ResourceManager manager;
        // The catalogued resources come back empty: the meshes can then take an import.
        manager.UnloadAll();
        manager.LoadResourceList();

        MakeMesh(manager, "Ground", GroundGeometry(), {-0.5f, 0.0f, -0.5f}, {0.5f, 0.0f, 0.5f});
        MakeMesh(manager, "Cube", CubeGeometry(), {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f});
        MakeMesh(manager, "Sphere", SphereGeometry(), {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f});
        MakeMesh(manager, "Column", ColumnGeometry(), {-0.5f, 0.0f, -0.5f}, {0.5f, 1.0f, 0.5f});

        MakeTexture(manager, "Ground_Tiles", GroundTiles());
        MakeTexture(manager, "Crate_Diffuse", CrateDiffuse());
        MakeTexture(manager, "Crate_Normal", NormalMap(CrateHeight, 24.0f));
        MakeTexture(manager, "Sphere_Diffuse", SphereDiffuse());
        MakeTexture(manager, "Column_Diffuse", ColumnDiffuse());
        MakeTexture(manager, "Column_Emissive", ColumnEmissive());
        MakeSky(manager, "Daylight Box");
        MakeTexture(manager, "Default_Particle", DefaultParticle());
        MakeFont(manager, "arial");

        manager.SaveResourceList();
    }
    if (!hadPreferences) fs::remove(preferences, ec);
    std::printf("catalogue: %s\n", ResourceFilePath.generic_string().c_str());
    return 0;
}
