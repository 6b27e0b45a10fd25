// The component that shows a string in the world or on a UI camera with a distance-field font: one
// quad per byte of the text in a vertex array of its own, rebuilt only when the text, the anchor
// point or the font changed since the last build. While active it is listed in its layer's render
// layer, and the geometry pass draws it with the text shader after the meshes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Vector.h"
#include "resources/FontGlyphs.h"
#include "resources/ResourceHandle.h"
#include "scene/IComponent.h"

class Transform;
class Font;

// Stored as four bytes in level files.
enum class TextAnchorPoint : std::int32_t {
    TopLeft = 0,
    Top = 1,
    TopRight = 2,
    Right = 3,
    BottomRight = 4,
    Bottom = 5,
    BottomLeft = 6,
    Left = 7,
    Center = 8,
};
ZARNITH_REFLECTED_TYPE(TextAnchorPoint, type_names::kTextAnchorPoint, 4);

// The quads of a text: five floats per vertex (x, y, z, u, v), four vertices and six indices per
// byte of the text.
struct TextQuads {
    std::vector<float> m_Vertices;
    std::vector<std::uint32_t> m_Indices;
};

class TextRenderer : public IComponent {
public:
    static constexpr std::uint64_t kHashBasis = 0xcbf29ce484222325ull;
    static constexpr std::uint64_t kHashPrime = 0x100000001b3ull;
    static constexpr int kFloatsPerVertex = 5;
    static constexpr int kVertexStride = 20;

    // Keeps the owner's Transform (none is added), asks for the font "arial" and makes the vertex
    // array; the buffers come with the first build.
    explicit TextRenderer(GameObject* owner);
    // Leaves the render layer when still listed, then deletes the vertex array and both buffers.
    ~TextRenderer() override;

    // Joins the layer's text-renderer list, unless listed already.
    void OnActive() override;
    // Erases every entry of it from that list.
    void OnInactive() override;

    // Rebuilds the quads when the hash of the text, the anchor point or the font GUID differs from
    // the last build; returns the vertex array.
    std::uint32_t RebuildIfChanged();
    // Lays out the quads from the font's glyphs and replaces both buffers.
    void BuildQuads();

    // 64-bit FNV-1a of the bytes.
    static std::uint64_t Hash(const std::string& text);
    // The layout behind BuildQuads: pen positions in font pixels, divided by the cell step and
    // multiplied by the size. Bytes of 128 and above take the all-zero glyph.
    static TextQuads LayOut(const std::string& text, const FontGlyph (&glyphs)[font_glyphs::kGlyphCount],
                            float cellStep, float size, TextAnchorPoint anchor);

    std::uint64_t GetTextHash() const { return m_TextHash; }
    std::uint32_t GetVertexArray() const { return m_VertexArray; }
    std::uint32_t GetVertexBuffer() const { return m_VertexBuffer; }
    std::uint32_t GetIndexBuffer() const { return m_IndexBuffer; }
    std::uint32_t GetIndexCount() const { return m_IndexCount; }
    // The owner's Transform, looked up again while there is none.
    Transform* GetTransform();

    // Members in their fixed order.
    std::uint64_t m_TextHash = 0;
    std::uint32_t m_VertexArray = 0;
    std::uint32_t m_VertexBuffer = 0;
    std::uint32_t m_IndexBuffer = 0;
    std::uint32_t m_IndexCount = 0;
    TextAnchorPoint m_BuiltAnchor = TextAnchorPoint::TopLeft;
    Transform* m_Transform = nullptr;
    std::string m_Text;
    ResourceHandle<Font> m_Font;
    ResourceHandle<Font> m_BuiltFont;
    float m_FontSize = 1.0f;
    TVector4<float> m_FontColor{1.0f, 1.0f, 1.0f, 1.0f};
    bool m_OutlineEnabled = false;
    float m_OutlineWidth = 1.0f;
    TVector4<float> m_OutlineColor{0.0f, 0.0f, 0.0f, 1.0f};
    bool m_FaceCamera = false;
    TextAnchorPoint m_AnchorPoint = TextAnchorPoint::TopLeft;

private:
    void Unregister();
    void DeleteBuffers();
};
