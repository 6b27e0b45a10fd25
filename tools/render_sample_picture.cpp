// Renders the sample scene through the engine, as the picture check draws it, and writes the frame
// as a PNG: the picture at the top of the README. Run it from the source tree's root:
//     xvfb-run -a build/release/render_sample_picture docs/sample-scene.png [width height]
// The game folder is copied into a temporary working directory first, so game/ is left as it
// is. It fails, writing nothing, when the catalogue or the level prints a line while loading,
// since the picture would then not be what the game shows.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/Window.h"
#include "resources/ResourcePaths.h"
#include "support/GameFolderCopy.h"
#include "support/SampleScene.h"

// The image writer's code, compiled once here (the header above includes its declarations only).
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace fs = std::filesystem;

namespace {

constexpr int kDefaultWidth = 1280;
constexpr int kDefaultHeight = 720;
// Frames drawn after the warm-up before the composite is read, as the picture check does.
constexpr int kCaptureFrames = 2;

// The picture is kept small with a palette of this many colours, chosen by median cut over the
// frame's own colours (a photograph-like frame of 1280 x 720 in full colour takes over a megabyte).
constexpr int kPaletteSize = 256;
// Colours are counted and mapped at this many bits a channel.
constexpr int kBits = 6;
constexpr int kLevels = 1 << kBits;

using Rgb = std::array<std::uint8_t, 3>;

int Bin(const Rgb& c) {
    return (c[0] >> (8 - kBits)) << (2 * kBits) | (c[1] >> (8 - kBits)) << kBits | (c[2] >> (8 - kBits));
}
int BinCentre(int bin, int channel) {
    const int level = (bin >> ((2 - channel) * kBits)) & (kLevels - 1);
    return (level << (8 - kBits)) + (1 << (7 - kBits));
}

// Median cut: a box is split at the pixel-weighted median of its widest channel until there are
// kPaletteSize boxes; each colour is its box's mean.
std::vector<Rgb> MedianCut(const std::vector<std::uint32_t>& counts) {
    struct Box {
        std::vector<int> bins;
        std::uint64_t pixels = 0;
        int channel = 0;
        int spread = 0;
    };
    auto measure = [&](Box& box) {
        box.pixels = 0;
        int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
        for (int b : box.bins) {
            box.pixels += counts[b];
            for (int c = 0; c < 3; ++c) {
                lo[c] = std::min(lo[c], BinCentre(b, c));
                hi[c] = std::max(hi[c], BinCentre(b, c));
            }
        }
        box.spread = 0;
        for (int c = 0; c < 3; ++c) {
            if (hi[c] - lo[c] > box.spread) {
                box.spread = hi[c] - lo[c];
                box.channel = c;
            }
        }
    };
    std::vector<Box> boxes(1);
    for (int b = 0; b < static_cast<int>(counts.size()); ++b)
        if (counts[b] != 0) boxes[0].bins.push_back(b);
    measure(boxes[0]);
    while (static_cast<int>(boxes.size()) < kPaletteSize) {
        // The first half of the palette goes to the colours that cover the most, the rest to
        // the widest boxes, so that small bright objects keep their own colours.
        const bool byPixels = static_cast<int>(boxes.size()) < kPaletteSize / 2;
        auto widest = std::max_element(boxes.begin(), boxes.end(), [byPixels](const Box& a, const Box& b) {
            const std::uint64_t wa = (byPixels ? a.pixels : 1) * static_cast<std::uint64_t>(a.spread);
            const std::uint64_t wb = (byPixels ? b.pixels : 1) * static_cast<std::uint64_t>(b.spread);
            return wa < wb;
        });
        if (widest->spread == 0 || widest->bins.size() < 2) break;
        Box& box = *widest;
        const int channel = box.channel;
        std::sort(box.bins.begin(), box.bins.end(),
                  [&](int a, int b) { return BinCentre(a, channel) < BinCentre(b, channel); });
        std::uint64_t seen = 0;
        std::size_t cut = 1;
        for (; cut < box.bins.size(); ++cut) {
            seen += counts[box.bins[cut - 1]];
            if (seen * 2 >= box.pixels) break;
        }
        cut = std::min(cut, box.bins.size() - 1);
        Box upper;
        upper.bins.assign(box.bins.begin() + static_cast<std::ptrdiff_t>(cut), box.bins.end());
        box.bins.resize(cut);
        measure(box);
        measure(upper);
        boxes.push_back(std::move(upper));
    }
    std::vector<Rgb> palette;
    for (const Box& box : boxes) {
        double sum[3] = {0, 0, 0};
        for (int b : box.bins)
            for (int c = 0; c < 3; ++c) sum[c] += static_cast<double>(counts[b]) * BinCentre(b, c);
        Rgb colour{};
        for (int c = 0; c < 3; ++c)
            colour[c] = static_cast<std::uint8_t>(std::clamp(sum[c] / std::max<double>(1.0, static_cast<double>(box.pixels)) + 0.5, 0.0, 255.0));
        palette.push_back(colour);
    }
    return palette;
}

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void PutChunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
    PutU32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutU32(out, Crc32(&out[start], out.size() - start));
}

// Writes the frame (RGBA floats, bottom row first) as an 8-bit indexed PNG; false on failure.
bool WritePalettePng(const float* rgba, int width, int height, const fs::path& path) {
    std::vector<Rgb> pixels(static_cast<std::size_t>(width) * height);
    std::vector<std::uint32_t> counts(static_cast<std::size_t>(1) << (3 * kBits), 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float* p = &rgba[(static_cast<std::size_t>(height - 1 - y) * width + x) * 4];  // PNG rows run top down
            Rgb& c = pixels[static_cast<std::size_t>(y) * width + x];
            for (int i = 0; i < 3; ++i) c[i] = static_cast<std::uint8_t>(std::clamp(p[i], 0.0f, 1.0f) * 255.0f + 0.5f);
            ++counts[Bin(c)];
        }
    }
    const std::vector<Rgb> palette = MedianCut(counts);
    // The nearest palette colour of every bin in use.
    std::vector<std::uint8_t> nearest(counts.size(), 0);
    for (std::size_t b = 0; b < counts.size(); ++b) {
        if (counts[b] == 0) continue;
        int best = 0, bestDistance = 1 << 30;
        for (std::size_t i = 0; i < palette.size(); ++i) {
            int d = 0;
            for (int c = 0; c < 3; ++c) {
                const int e = BinCentre(static_cast<int>(b), c) - palette[i][c];
                d += e * e;
            }
            if (d < bestDistance) {
                bestDistance = d;
                best = static_cast<int>(i);
            }
        }
        nearest[b] = static_cast<std::uint8_t>(best);
    }
    // Rows of indices, each after its filter byte (none).
    std::vector<std::uint8_t> rows;
    rows.reserve(static_cast<std::size_t>(width + 1) * height);
    for (int y = 0; y < height; ++y) {
        rows.push_back(0);
        for (int x = 0; x < width; ++x) rows.push_back(nearest[Bin(pixels[static_cast<std::size_t>(y) * width + x])]);
    }
    int packedSize = 0;
    unsigned char* packed = stbi_zlib_compress(rows.data(), static_cast<int>(rows.size()), &packedSize, 9);
    if (packed == nullptr) return false;
    const std::vector<std::uint8_t> idat(packed, packed + packedSize);
    STBIW_FREE(packed);

    std::vector<std::uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    PutU32(header, static_cast<std::uint32_t>(width));
    PutU32(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {8, 3, 0, 0, 0});  // 8 bits, indexed colour, deflate, no filter set, no interlace
    PutChunk(file, "IHDR", header);
    std::vector<std::uint8_t> plte;
    for (const Rgb& c : palette) plte.insert(plte.end(), c.begin(), c.end());
    PutChunk(file, "PLTE", plte);
    PutChunk(file, "IDAT", idat);
    PutChunk(file, "IEND", {});

    const fs::path temporary = path.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        if (!out) {
            std::error_code ec;
            fs::remove(temporary, ec);
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temporary, path, ec);
    return !ec;
}

int Usage() {
    std::fprintf(stderr, "usage: render_sample_picture OUTPUT.png [WIDTH HEIGHT] (run it in the source tree's root)\n");
    return 2;
}

bool ParseSize(const char* text, int& value) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < 16 || v > 8192) return false;
    value = static_cast<int>(v);
    return true;
}

// A fresh temporary working directory with a copy of the game folder, removed at the end.
class GameCopy {
public:
    explicit GameCopy(const fs::path& game) {
        char pattern[] = "/tmp/zarnith-picture-XXXXXX";
        if (mkdtemp(pattern) == nullptr) return;
        m_Path = pattern;
        testing_support::CopyGameCheckout(game, m_Path);
        m_Previous = fs::current_path();
        fs::current_path(m_Path);
        ResetResourcePaths();
    }
    ~GameCopy() {
        if (m_Path.empty()) return;
        std::error_code ec;
        fs::current_path(m_Previous, ec);
        fs::remove_all(m_Path, ec);
    }
    bool Ready() const { return !m_Path.empty(); }

private:
    fs::path m_Path;
    fs::path m_Previous;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) return Usage();
    int width = kDefaultWidth, height = kDefaultHeight;
    if (argc == 4 && (!ParseSize(argv[2], width) || !ParseSize(argv[3], height))) return Usage();
    const fs::path output = fs::absolute(argv[1]);
    const fs::path game = fs::absolute("game");
    if (!fs::is_regular_file(game / "Resources" / "Level_MorvaneLogo.xml")) {
        std::fprintf(stderr, "render_sample_picture: no game/Resources/Level_MorvaneLogo.xml here; run it in the source tree's root\n");
        return 2;
    }

    platform::WindowDesc desc;
    desc.title = "Zarnith picture";
    desc.width = 320;
    desc.height = 240;
    desc.hidden = true;
    auto window = platform::Window::Create(desc);
    auto context = window ? platform::GLContext::Create(*window) : nullptr;
    if (!context || !platform::InitGlew()) {
        std::fprintf(stderr, "render_sample_picture needs an X display: run it under xvfb-run -a\n");
        return 1;
    }

    GameCopy copy(game);
    if (!copy.Ready()) {
        std::fprintf(stderr, "render_sample_picture: cannot make a temporary working directory\n");
        return 1;
    }
    std::vector<float> rgba(static_cast<std::size_t>(width) * height * 4);
    {
        testing_support::SampleScene sample(width, height);
        if (!sample.ResourceOutput().empty() || sample.LoadOutput() != testing_support::SampleScene::CleanLoadOutput()) {
            std::fprintf(stderr, "render_sample_picture: the sample scene did not load cleanly:\n%s%s",
                         sample.ResourceOutput().c_str(), sample.LoadOutput().c_str());
            return 1;
        }
        sample.Warm();
        sample.Capture(kCaptureFrames, rgba.data(), rgba.size() / 4);
    }
    if (!WritePalettePng(rgba.data(), width, height, output)) {
        std::fprintf(stderr, "render_sample_picture: %s could not be written\n", output.string().c_str());
        return 1;
    }
    std::printf("Wrote %s (%d x %d)\n", output.string().c_str(), width, height);
    return 0;
}
