// The bloom pass on a small float image (32 x 32): off changes nothing; on, the bright part of the
// image comes back blurred once across and once down and added with weight 1; two cameras keep
// their bloom inside their own rectangles; a resize remakes the textures.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "rendering/Camera.h"
#include "rendering/PostProcessPass.h"
#include "rendering/Renderer.h"
#include "resources/ResourceManager.h"
#include "resources/ResourcePaths.h"
#include "resources/Shader.h"
#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/Scene.h"
#include "support/CaptureStdout.h"
#include "support/TempWorkDir.h"

namespace {

// Compares the bloom pass on the GPU with the same arithmetic done on the CPU. The fixture
// attaches one float texture to a framebuffer, Upload fills that texture and returns the CPU copy,
// Render runs the pass with it as both input and target, and Read fetches the result. BrightPart
// and Blur build the expected halo from the uploaded copy. The pass is handed no rectangle, so a
// test sets the GL scissor box before Render to say where a camera draws. GL state outlives a
// test, so SetUp sets what the tests rely on.
constexpr int kSize = 32;

// "GaussianBlur.frag"'s taps, and "BloomPrePass.frag"'s threshold and knee.
constexpr float kWeights[5] = {0.227027f, 0.1945946f, 0.1216216f, 0.054054f, 0.016216f};
// With a knee of 0.5 the soft ramp runs from brightness 0.5 to 1.5; above that the plain
// difference from the threshold takes over.
constexpr float kThreshold = 1.0f;
constexpr float kKnee = 0.5f;

struct Image {
    // Four floats per pixel, row after row, starting at zero so that Blur can add into a fresh
    // image.
    std::vector<float> v = std::vector<float>(kSize * kSize * 4, 0.0f);
    // Pixel (20, 8) starts at float (8 * 32 + 20) * 4 = 1104. There is no range check, so callers
    // must keep x and y in 0..31.
    float* At(int x, int y) { return &v[(static_cast<std::size_t>(y) * kSize + x) * 4]; }
    const float* At(int x, int y) const { return &v[(static_cast<std::size_t>(y) * kSize + x) * 4]; }
};

// The part of a colour that blooms: 0 at and below threshold - knee.
void BrightPart(const float* c, float* out) {
    const float b = std::max({c[0], c[1], c[2]});
    // The clamp gives 0..1 and the next line squares it. Brightness 1 gives 0.5, then 0.125;
    // brightness 1.5 gives 1, then 0.5, which equals b - threshold, so the two curves meet without
    // a step.
    float soft = std::clamp(b - kThreshold + kKnee, 0.0f, 2.0f * kKnee);
    soft = soft * soft / (4.0f * kKnee);
    // A share of the colour, so the hue is kept: (10, 5, 2) has b = 10 and part 9 / 10, giving (9,
    // 4.5, 1.8). The lower bound of 1e-5 keeps a black pixel from dividing by zero.
    const float part = std::max(soft, b - kThreshold) / std::max(b, 1e-5f);
    for (int k = 0; k < 3; ++k) out[k] = c[k] * part;
    // Zero alpha means that adding the halo leaves the image's alpha as it was.
    out[3] = 0.0f;
}

// One direction of the blur with the edges clamped.
Image Blur(const Image& in, int dx, int dy) {
    Image out;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            for (int t = -4; t <= 4; ++t) {
                // Taps beyond the border repeat the border pixel: at x = 0 the five taps from -4
                // to 0 all read column 0.
                const float* s = in.At(std::clamp(x + t * dx, 0, kSize - 1), std::clamp(y + t * dy, 0, kSize - 1));
                // The weights are mirrored around the centre tap, and the nine of them sum to
                // about 1, so a flat area keeps its level.
                for (int k = 0; k < 4; ++k) out.At(x, y)[k] += s[k] * kWeights[std::abs(t)];
            }
    return out;
}

class BloomTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetResourcePaths();
        m_Resources = std::make_unique<ResourceManager>();
        m_Pass = std::make_unique<PostProcessPass>(TVector2<int>{kSize, kSize});
        GameObject* o = m_Layer->Create("Eye");
        m_Camera = o->AddComponent<Camera>();
        m_Camera->m_EnableBloom = true;

        glCreateTextures(GL_TEXTURE_2D, 1, &m_Lit);
        // Half floats hold values above 1, which bloom needs. The uploaded values 0.125, 0.375, 2,
        // 5 and 10 are exact in this format, so untouched pixels can be compared with EXPECT_EQ.
        glTextureStorage2D(m_Lit, 1, GL_RGBA16F, kSize, kSize);
        glTextureParameteri(m_Lit, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTextureParameteri(m_Lit, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glCreateFramebuffers(1, &m_Framebuffer);
        glNamedFramebufferTexture(m_Framebuffer, GL_COLOR_ATTACHMENT0, m_Lit, 0);
        glNamedFramebufferDrawBuffer(m_Framebuffer, GL_COLOR_ATTACHMENT0);
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        glClearColor(0, 0, 0, 0);
        glViewport(0, 0, kSize, kSize);
        // The scissor test starts enabled over the whole image; tests with several cameras narrow
        // it.
        Scissor(0, 0, kSize, kSize);
    }
    void TearDown() override {
        glDisable(GL_SCISSOR_TEST);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &m_Framebuffer);
        glDeleteTextures(1, &m_Lit);
        // The pass holds shader handles, so it is destroyed before the resource manager.
        m_Pass.reset();
        m_Resources.reset();
        ResetResourcePaths();
    }

    static void Scissor(int x, int y, int w, int h) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(x, y, w, h);
    }
    // A dark image (0.125, and 0.375 at one pixel: both below the knee) with bright pixels.
    Image Upload(const std::vector<std::pair<int, int>>& bright) {
        Image image;
        for (float& c : image.v) c = 0.125f;
        // Only the three colour channels are raised; alpha stays 0.125.
        std::fill_n(image.At(20, 8), 3, 0.375f);
        for (const auto& [x, y] : bright) {
            image.At(x, y)[0] = 10.0f;
            image.At(x, y)[1] = 5.0f;
            image.At(x, y)[2] = 2.0f;
        }
        // Replaces every texel whatever the scissor box is, so nothing of an earlier render is
        // left in the image.
        glTextureSubImage2D(m_Lit, 0, 0, 0, kSize, kSize, GL_RGBA, GL_FLOAT, image.v.data());
        return image;
    }
    Image Read(GLuint texture) const {
        Image image;
        // The size passed is in bytes: 32 * 32 * 4 floats of 4 bytes, 16384 in all.
        glGetTextureImage(texture, 0, GL_RGBA, GL_FLOAT, static_cast<GLsizei>(image.v.size() * sizeof(float)),
                          image.v.data());
        return image;
    }
    void Render() {
        // Bound beforehand because the weight test expects this framebuffer to be the bound one
        // after the pass as well.
        glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
        m_Pass->Render(*m_Camera, m_Lit, m_Framebuffer);
    }

    testing_support::TempWorkDir m_Dir;
    std::unique_ptr<ResourceManager> m_Resources;
    std::unique_ptr<PostProcessPass> m_Pass;
    Scene m_Scene{"S"};
    // Initialised from m_Scene, so it must stay declared after it.
    Layer* m_Layer = m_Scene.CreateLayer("L", false);
    Camera* m_Camera = nullptr;
    GLuint m_Lit = 0, m_Framebuffer = 0;
};

TEST_F(BloomTest, ItsShadersBuildWithoutALog) {
    for (const ResourceHandle<Shader>* s : {&m_Pass->m_CompositeShader, &m_Pass->m_BrightShader, &m_Pass->m_BlurShader}) {
        Shader* shader = s->GetResource();
        ASSERT_NE(shader, nullptr);
        SCOPED_TRACE(shader->GetName());
        testing_support::CaptureStdout capture;
        // Compiling again inside the capture puts any shader log into the captured text, even if
        // the shader was already built before.
        shader->Compile();
        EXPECT_NE(shader->GetProgram(), 0u);
        EXPECT_EQ(capture.Stop(), "");
    }
    EXPECT_EQ(m_Pass->m_BrightShader.GetResource()->GetName(), "BloomPrePassShader");
}

TEST_F(BloomTest, OffChangesNeitherTheImageNorTheState) {
    const Image before = Upload({{12, 14}});
    m_Camera->m_EnableBloom = false;
    // This and the next lines set a state unlike the one the other tests use, so that any binding
    // or blend change made by the disabled pass shows up in the queries.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ZERO);
    glBlendEquation(GL_FUNC_SUBTRACT);
    glUseProgram(0);
    m_Pass->Render(*m_Camera, m_Lit, m_Framebuffer);
    // Framebuffer and program start at -1 because 0 is the expected answer; a query that wrote
    // nothing would otherwise pass.
    GLint framebuffer = -1, src = 0, dst = 0, equation = 0, program = -1;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    glGetIntegerv(GL_BLEND_SRC_RGB, &src);
    glGetIntegerv(GL_BLEND_DST_RGB, &dst);
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &equation);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(framebuffer, 0);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(src, GL_SRC_ALPHA);
    EXPECT_EQ(dst, GL_ZERO);
    EXPECT_EQ(equation, GL_FUNC_SUBTRACT);
    EXPECT_EQ(program, 0);
    // SetUp turns blending off but does not set the equation, so subtraction would carry over into
    // later tests.
    glBlendEquation(GL_FUNC_ADD);
    glDisable(GL_BLEND);
    EXPECT_EQ(Read(m_Lit).v, before.v);
}

TEST_F(BloomTest, TheBrightPartComesBackBlurredAcrossAndDownWithWeightOne) {
    const Image lit = Upload({{12, 14}});
    Render();
    const Image after = Read(m_Lit);

    Image bright;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) BrightPart(lit.At(x, y), bright.At(x, y));
    // The order matches the pass: across, then down. One bright pixel with red 9 leaves 9 *
    // 0.227027 * 0.227027, about 0.46, at its own place.
    const Image halo = Blur(Blur(bright, 1, 0), 0, 1);
    int spread = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            for (int k = 0; k < 4; ++k) {
                const float expected = lit.At(x, y)[k] + halo.At(x, y)[k];
                // The relative part allows for half-float rounding, about 0.02 at a value of 10;
                // the absolute part covers values near zero.
                ASSERT_NEAR(after.At(x, y)[k], expected, 2e-3f * std::fabs(expected) + 1e-4f)
                    << x << "," << y << " channel " << k;
                // Counts each pixel once, by its red channel. The dark pixels add nothing, being
                // below 0.5, so only the bright pixel's reach of 4 on each side counts.
                spread += k == 0 && halo.At(x, y)[0] > 0.0f;
            }
    EXPECT_EQ(spread, 81) << "a 9 x 9 halo";
    // This pixel is 8 columns and 6 rows from the bright one, outside the halo, so it must match
    // exactly.
    EXPECT_EQ(after.At(20, 8)[0], lit.At(20, 8)[0]) << "below the threshold nothing is added";
    EXPECT_EQ(after.At(2, 2)[0], lit.At(2, 2)[0]);

    GLint framebuffer = -1;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    EXPECT_EQ(framebuffer, static_cast<GLint>(m_Framebuffer));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

TEST_F(BloomTest, EachCameraBloomsOnlyInsideItsOwnRectangle) {
    // Two cameras sharing an edge, each with a bright pixel; the first one's lies next to the
    // edge, so its halo reaches it. The second camera's blur reads across the edge too, and must
    // find nothing of the first camera's bloom there.
    struct Case {
        const char* what;
        // Side by side, the first rectangle covers columns 0 to 13 and the second 14 to 31. The
        // halo around column 12 would span 8 to 16 and is cut at 13; the blur at column 14 reads
        // back to column 10.
        int first[4], second[4];  // x, y, width, height
        std::pair<int, int> firstBright, secondBright, firstEdge;
    };
    const Case cases[] = {{"side by side", {0, 0, 14, kSize}, {14, 0, 18, kSize}, {12, 16}, {24, 16}, {13, 16}},
                          {"one above the other", {0, 0, kSize, 14}, {0, 14, kSize, 18}, {16, 12}, {16, 24}, {16, 13}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Image lit = Upload({c.firstBright, c.secondBright});
        // The upper bounds are exclusive: with width 14, x = 13 is inside and x = 14 is outside.
        auto inFirst = [&](int x, int y) {
            return x >= c.first[0] && x < c.first[0] + c.first[2] && y >= c.first[1] && y < c.first[1] + c.first[3];
        };
        Scissor(c.first[0], c.first[1], c.first[2], c.first[3]);
        Render();
        const Image afterFirst = Read(m_Lit);
        Scissor(c.second[0], c.second[1], c.second[2], c.second[3]);
        // Runs on top of the first camera's result without a new upload, so both halos are in the
        // image afterwards.
        Render();
        const Image afterSecond = Read(m_Lit);

        // Each camera's result is its own image's bloom alone: the halo of its bright pixel, with
        // black beyond its rectangle.
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                if (!inFirst(x, y)) {
                    ASSERT_EQ(afterFirst.At(x, y)[0], lit.At(x, y)[0]) << x << "," << y << " outside the first";
                    const auto [bx, by] = c.secondBright;
                    // Further than 4 pixels along either axis the second halo cannot reach. A
                    // change there would be the first camera's bloom leaking across the edge.
                    if (std::abs(x - bx) > 4 || std::abs(y - by) > 4) {
                        ASSERT_EQ(afterSecond.At(x, y)[0], lit.At(x, y)[0]) << x << "," << y << " in the second";
                    }
                } else {
                    ASSERT_EQ(afterSecond.At(x, y)[0], afterFirst.At(x, y)[0]) << x << "," << y << " in the first";
                }
            }
        const auto [ex, ey] = c.firstEdge;
        // One pixel from the bright one the halo adds 9 * 0.1945946 * 0.227027, about 0.40.
        EXPECT_GT(afterFirst.At(ex, ey)[0], lit.At(ex, ey)[0] + 0.3f) << "the halo reaches the edge";
        const auto [bx, by] = c.secondBright;
        // Three pixels away the halo adds 9 * 0.054054 * 0.227027, about 0.11, so 0.05 is a clear
        // margin. The next line checks the same distance downwards, which needs the second blur
        // direction.
        EXPECT_GT(afterSecond.At(bx - 3, by)[0], lit.At(bx - 3, by)[0] + 0.05f);
        EXPECT_GT(afterSecond.At(bx, by - 3)[0], lit.At(bx, by - 3)[0] + 0.05f);
        Scissor(0, 0, kSize, kSize);
    }
}

TEST_F(BloomTest, AResizeRemakesTheTexturesAtTheNewSize) {
    Renderer renderer({kSize, kSize});
    // Width and height differ so that swapping them would fail.
    renderer.Resize({40, 20});
    // The texture names are read after the resize, since remaking the textures may change them.
    for (GLuint texture : {renderer.m_PostProcessPass.m_BloomA, renderer.m_PostProcessPass.m_BloomB}) {
        GLint w = 0, h = 0;
        glGetTextureLevelParameteriv(texture, 0, GL_TEXTURE_WIDTH, &w);
        glGetTextureLevelParameteriv(texture, 0, GL_TEXTURE_HEIGHT, &h);
        EXPECT_EQ(w, 40);
        EXPECT_EQ(h, 20);
    }
}

}  // namespace
