// Writes the water pass's two built-in maps into a folder (default "game/EngineResources"):
//   WaterDUDV_T.png  the distortion map: red and green hold the slope of a height field as signed
//                    offsets around 128, blue is 128;
//   WaterDUDV_N.png  the normal map of the same field: red x, green z, blue up, each 128 + 127 n.
// Both are 256 x 256, three channels, and tile: the height field is a sum of waves whose
// frequencies are whole numbers of cycles across the map, drawn from a fixed seed, so every run
// writes the same files.
//
// Build and run from the repository's root:
//   g++ -std=c++20 -O2 -I/usr/include/stb tools/water_maps.cpp -o /tmp/water_maps && /tmp/water_maps
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace {

constexpr int kSize = 256;
constexpr int kWaves = 48;
constexpr std::uint32_t kSeed = 0x5eedu;
constexpr double kPi = 3.14159265358979323846;

// A small fixed generator (xorshift32), so that the maps do not depend on the library's.
struct Random {
    std::uint32_t state;
    std::uint32_t Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    double Unit() { return static_cast<double>(Next()) / 4294967296.0; }
};

struct Wave {
    int fx, fy;
    double amplitude, phase;
};

unsigned char Byte(double signedValue) {
    const double v = std::round(128.0 + 127.0 * signedValue);
    return static_cast<unsigned char>(v < 0.0 ? 0.0 : (v > 255.0 ? 255.0 : v));
}

}  // namespace

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : "game/EngineResources";
    Random random{kSeed};
    std::vector<Wave> waves;
    while (static_cast<int>(waves.size()) < kWaves) {
        const int fx = static_cast<int>(random.Next() % 13) - 6;
        const int fy = static_cast<int>(random.Next() % 13) - 6;
        if (fx == 0 && fy == 0) continue;
        const double length = std::sqrt(static_cast<double>(fx * fx + fy * fy));
        // Longer waves carry more height, as on open water.
        waves.push_back({fx, fy, (0.5 + random.Unit()) / (length * length), random.Unit() * 2.0 * kPi});
    }

    // The field's slope at every texel, analytically; the largest slope sets the scale.
    std::vector<double> dx(kSize * kSize), dy(kSize * kSize);
    double largest = 0.0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            double sx = 0.0, sy = 0.0;
            for (const Wave& w : waves) {
                const double a = 2.0 * kPi * (w.fx * x + w.fy * y) / kSize + w.phase;
                const double c = std::cos(a) * w.amplitude * 2.0 * kPi;
                sx += c * w.fx;
                sy += c * w.fy;
            }
            dx[y * kSize + x] = sx;
            dy[y * kSize + x] = sy;
            largest = std::fmax(largest, std::fmax(std::fabs(sx), std::fabs(sy)));
        }

    std::vector<unsigned char> distortion(kSize * kSize * 3), normals(kSize * kSize * 3);
    for (int i = 0; i < kSize * kSize; ++i) {
        const double sx = dx[i] / largest, sy = dy[i] / largest;
        distortion[i * 3 + 0] = Byte(sx);
        distortion[i * 3 + 1] = Byte(sy);
        distortion[i * 3 + 2] = 128;
        // The surface y = h(x, z) has the normal (-dh/dx, 1, -dh/dz); its slopes are kept gentle.
        const double nx = -sx * 0.5, nz = -sy * 0.5, length = std::sqrt(nx * nx + nz * nz + 1.0);
        normals[i * 3 + 0] = Byte(nx / length);
        normals[i * 3 + 1] = Byte(nz / length);
        normals[i * 3 + 2] = Byte(1.0 / length);
    }

    const std::string t = folder + "/WaterDUDV_T.png", n = folder + "/WaterDUDV_N.png";
    if (!stbi_write_png(t.c_str(), kSize, kSize, 3, distortion.data(), kSize * 3) ||
        !stbi_write_png(n.c_str(), kSize, kSize, 3, normals.data(), kSize * 3)) {
        std::fprintf(stderr, "could not write the maps into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
