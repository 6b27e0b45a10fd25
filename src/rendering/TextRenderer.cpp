// TextRenderer: the layout of the glyph quads, their buffers and the render-layer registration.
#include "rendering/TextRenderer.h"

#include <GL/glew.h>

#include <algorithm>

#include "platform/GLAvailable.h"
#include "rendering/RenderLayer.h"
#include "resources/Font.h"
#include "resources/ResourceManager.h"
#include "scene/ComponentRegistration.h"
#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/Transform.h"

// Turns a component's text into textured quads, one per byte, held in GPU buffers behind a vertex
// array. RebuildIfChanged is the entry point: it compares the text's hash, the anchor and the font
// with what was last built and, on a difference, has BuildQuads run LayOut and replace both
// buffers. LayOut works only on its arguments and touches no GL state. Separately, activation
// lists the component in the render layer of its owner's layer, and deactivation or destruction
// takes it out. Without GL, the layout and the list still work, but no GL object is made.
ZARNITH_REFLECT_COMPONENT(TextRenderer, IComponent, ZARNITH_PROPERTY(m_Text), ZARNITH_PROPERTY(m_Font),
                          ZARNITH_PROPERTY(m_FontSize), ZARNITH_PROPERTY(m_FontColor),
                          ZARNITH_PROPERTY(m_OutlineEnabled), ZARNITH_PROPERTY(m_OutlineWidth),
                          ZARNITH_PROPERTY(m_OutlineColor), ZARNITH_PROPERTY(m_AnchorPoint),
                          ZARNITH_PROPERTY(m_FaceCamera));

namespace {

constexpr const char* kDefaultText = "abcdefghijklmnopqrstuvwxyz\nABCDEFGHIJKLMNOPQRSTUVWXYZ\n0123456789";
constexpr char kLineBreak = '\n';

// The glyph of a byte; bytes outside the 7-bit table have no area and no advance.
const FontGlyph& GlyphOf(const FontGlyph (&glyphs)[font_glyphs::kGlyphCount], char c) {
    // Static because the function returns a reference, which has to outlive the call.
    static const FontGlyph kNone{};
    // Plain char may be signed: byte 0xE9 would index as -23, while the cast makes it 233, which
    // fails the range check and yields the empty glyph.
    const unsigned char code = static_cast<unsigned char>(c);
    return code < font_glyphs::kGlyphCount ? glyphs[code] : kNone;
}

}  // namespace

TextRenderer::TextRenderer(GameObject* owner) : IComponent("TextRenderer", owner) {
    m_BuiltAnchor = m_AnchorPoint;
    m_Transform = owner != nullptr ? owner->GetComponent<Transform>() : nullptr;
    m_Text = kDefaultText;
    if (const ResourceManager* resources = ResourceManager::Instance()) m_Font = resources->GetResource<Font>("arial");
    // The vertex format below is set once here; BuildQuads later only swaps the buffers attached
    // to binding 0.
    if (!platform::GLAvailable()) return;
    glCreateVertexArrays(1, &m_VertexArray);
    glEnableVertexArrayAttrib(m_VertexArray, 0);
    glVertexArrayAttribFormat(m_VertexArray, 0, 3, GL_FLOAT, GL_FALSE, 0);
    glVertexArrayAttribBinding(m_VertexArray, 0, 0);
    glEnableVertexArrayAttrib(m_VertexArray, 1);
    // Texture coordinates start at byte 12, after the three position floats.
    glVertexArrayAttribFormat(m_VertexArray, 1, 2, GL_FLOAT, GL_FALSE, 12);
    glVertexArrayAttribBinding(m_VertexArray, 1, 0);
}

TextRenderer::~TextRenderer() {
    // Runs before the GL check, since the layer's list holds a raw pointer to this object that
    // would dangle even where there is no GL.
    Unregister();
    if (!platform::GLAvailable()) return;
    if (m_VertexArray != 0) glDeleteVertexArrays(1, &m_VertexArray);
    DeleteBuffers();
}

void TextRenderer::DeleteBuffers() {
    if (m_VertexBuffer != 0) glDeleteBuffers(1, &m_VertexBuffer);
    if (m_IndexBuffer != 0) glDeleteBuffers(1, &m_IndexBuffer);
    m_VertexBuffer = 0;
    m_IndexBuffer = 0;
}

void TextRenderer::OnActive() {
    if (m_OwnerObject == nullptr || m_OwnerObject->m_Layer == nullptr) return;
    auto& list = m_OwnerObject->m_Layer->GetRenderLayer().m_TextRenderers;
    // A second activation (scripts may call it at any time) must not list or draw it twice.
    if (std::find(list.begin(), list.end(), this) != list.end()) return;
    list.push_back(this);
}

void TextRenderer::OnInactive() { Unregister(); }

// Looks up the layer at call time, so it has to run while the owner still has the layer that
// OnActive registered with. Calling it when not listed changes nothing.
void TextRenderer::Unregister() {
    if (m_OwnerObject == nullptr || m_OwnerObject->m_Layer == nullptr) return;
    auto& list = m_OwnerObject->m_Layer->GetRenderLayer().m_TextRenderers;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

Transform* TextRenderer::GetTransform() {
    // Repeats the constructor's lookup while the pointer is null, so a Transform added to the
    // owner later is still found.
    if (m_Transform == nullptr && m_OwnerObject != nullptr) m_Transform = m_OwnerObject->GetComponent<Transform>();
    return m_Transform;
}

std::uint64_t TextRenderer::Hash(const std::string& text) {
    std::uint64_t hash = kHashBasis;
    for (const char c : text) {
        // The cast keeps bytes above 127 from being sign-extended into the upper bits of the hash.
        hash ^= static_cast<unsigned char>(c);
        hash *= kHashPrime;
    }
    return hash;
}

// Returns the same vertex array name whether or not it rebuilt, because a rebuild replaces only
// the buffers attached to it.
std::uint32_t TextRenderer::RebuildIfChanged() {
    const std::uint64_t hash = Hash(m_Text);
    if (hash == m_TextHash && m_AnchorPoint == m_BuiltAnchor && m_Font.GetGUID() == m_BuiltFont.GetGUID())
        return m_VertexArray;
    m_TextHash = hash;
    m_BuiltFont = m_Font;
    m_BuiltAnchor = m_AnchorPoint;
    BuildQuads();
    return m_VertexArray;
}

TextQuads TextRenderer::LayOut(const std::string& text, const FontGlyph (&glyphs)[font_glyphs::kGlyphCount],
                               float cellStep, float size, TextAnchorPoint anchor) {
    const float L = cellStep;

    // 1. The widest line W and the block height H.
    float H = L;
    float W = 0.0f;
    float w = 0.0f;
    for (const char c : text) {
        // A break closes a line and adds one cell step to the height. With advances a=10, b=12,
        // c=8, "ab\nc" gives W=22 and H=2L; an empty text gives W=0 and H=L.
        if (c == kLineBreak) {
            W = std::max(W, w);
            H += L;
            w = 0.0f;
        } else {
            w += GlyphOf(glyphs, c).advance;
        }
    }
    // The last line has no break after it, so its width is compared here.
    W = std::max(W, w);

    // 2. The pen's start, and where X returns after a line break (kept where it is for values
    // outside the table).
    float X = 0.0f;
    float Y = 0.0f;
    bool returns = true;
    // Y points up and each line sits one L below the previous one. For Center with L=64, W=100 and
    // two lines, H is 128, so the pen starts at X=-50, Y=0 and the second line lies at Y=-64.
    switch (anchor) {
        case TextAnchorPoint::TopLeft: X = 0.0f; Y = -L; break;
        case TextAnchorPoint::Top: X = -W / 2.0f; Y = -L; break;
        case TextAnchorPoint::TopRight: X = -W; Y = -L; break;
        case TextAnchorPoint::Right: X = -W; Y = H / 2.0f - L; break;
        case TextAnchorPoint::BottomRight: X = -W; Y = H - L; break;
        case TextAnchorPoint::Bottom: X = -W / 2.0f; Y = H - L; break;
        case TextAnchorPoint::BottomLeft: X = 0.0f; Y = H - L; break;
        case TextAnchorPoint::Left: X = 0.0f; Y = H / 2.0f - L; break;
        case TextAnchorPoint::Center: X = -W / 2.0f; Y = H / 2.0f - L; break;
        default: returns = false; break;
    }
    const float lineStart = X;

    // 3. Four vertices and six indices per byte, line breaks included.
    TextQuads quads;
    quads.m_Vertices.reserve(text.size() * 4 * kFloatsPerVertex);
    quads.m_Indices.reserve(text.size() * 6);
    // Layout runs in the font's cell units and is scaled only when vertices are written: with size
    // 32 and L=64, k is 0.5 and a glyph 40 wide becomes 20.
    const float k = size / L;
    std::uint32_t base = 0;
    for (const char c : text) {
        // No continue here: the break still emits its own quad below, which keeps the count at
        // four vertices and six indices per byte.
        if (c == kLineBreak) {
            Y -= L;
            if (returns) X = lineStart;
        }
        const FontGlyph& g = GlyphOf(glyphs, c);
        const float left = (X + g.xOffset) * k;
        const float right = (X + g.xOffset + g.width) * k;
        const float top = (Y + g.yOffset) * k;
        const float bottom = (Y + g.yOffset - g.height) * k;
        // Corners run top left, bottom left, bottom right, top right, which is counter-clockwise
        // with Y up.
        const float v[4][kFloatsPerVertex] = {{left, top, 0.0f, g.u0, g.v0},
                                              {left, bottom, 0.0f, g.u0, g.v1},
                                              {right, bottom, 0.0f, g.u1, g.v1},
                                              {right, top, 0.0f, g.u1, g.v0}};
        for (const auto& vertex : v) quads.m_Vertices.insert(quads.m_Vertices.end(), vertex, vertex + kFloatsPerVertex);
        // Two triangles share the diagonal from corner 0 to corner 2; the second byte, with base
        // 4, gets 4, 5, 6, 6, 7, 4.
        for (const std::uint32_t i : {0u, 1u, 2u, 2u, 3u, 0u}) quads.m_Indices.push_back(base + i);
        base += 4;
        X += g.advance;
        Y += g.yAdvance;
    }
    return quads;
}

void TextRenderer::BuildQuads() {
    // Stands in when the font does not resolve: the quads then have no area, yet the index count
    // still follows the text length.
    static const FontGlyph kNoGlyphs[font_glyphs::kGlyphCount] = {};
    const Font* font = m_Font.GetResource();
    const float cellStep = static_cast<float>(font != nullptr ? font->GetCellStep() : font_glyphs::kCellStep);
    const TextQuads quads = LayOut(m_Text, font != nullptr ? font->GetGlyphs() : kNoGlyphs, cellStep, m_FontSize,
                                   m_AnchorPoint);

    // 4. The index count.
    m_IndexCount = static_cast<std::uint32_t>(quads.m_Indices.size());

    // 5. Both buffers made anew. GL refuses storage of size 0, so an empty text gets none.
    if (!platform::GLAvailable()) return;
    // Storage made by glNamedBufferStorage cannot be resized, so a text of another length needs
    // new buffer objects.
    DeleteBuffers();
    glCreateBuffers(1, &m_VertexBuffer);
    glCreateBuffers(1, &m_IndexBuffer);
    // One check covers both buffers, since vertices and indices are appended together.
    if (!quads.m_Vertices.empty()) {
        glNamedBufferStorage(m_VertexBuffer, static_cast<GLsizeiptr>(quads.m_Vertices.size() * sizeof(float)),
                             quads.m_Vertices.data(), 0);
        glNamedBufferStorage(m_IndexBuffer,
                             static_cast<GLsizeiptr>(quads.m_Indices.size() * sizeof(std::uint32_t)),
                             quads.m_Indices.data(), 0);
    }
    // Has to follow each rebuild, as the vertex array would otherwise still refer to the deleted
    // buffers.
    glVertexArrayVertexBuffer(m_VertexArray, 0, m_VertexBuffer, 0, kVertexStride);
    glVertexArrayElementBuffer(m_VertexArray, m_IndexBuffer);
}
