// The Font resource, made from a TrueType file: a signed-distance-field atlas of the characters 32
// to 127 in one single-channel 1024 x 1024 texture, and the table of glyph records that the text
// renderer lays its quads out from. Texels above the on-edge value 180 lie inside a glyph.
#pragma once

#include <cstdint>

#include "resources/FontGlyphs.h"
#include "resources/ResourceBase.h"

class Font : public ResourceBase {
public:
    static constexpr const char* TypeName = "class Font";
    static constexpr const char* ElementName = "Font";

    // Zeroes the glyph table; no GL call.
    Font(std::string name, std::filesystem::path filePath);
    ~Font() override;

    void ToXML(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* parent) override;
    void FromXML(const tinyxml2::XMLElement* element) override;
    // Builds the atlas and the glyph table from the file. A file that cannot be opened, fails the
    // checks or that stb cannot parse prints "Failed to initialize font resource " and the quoted
    // path, and leaves the font without an atlas. Leaves GL's unpack alignment at 1.
    void Load() override;
    // Frees the atlas; the glyph table stays readable.
    void Unload() override;

    const FontGlyph& GetGlyph(int code) const { return m_Glyphs[code]; }
    const FontGlyph (&GetGlyphs() const)[font_glyphs::kGlyphCount] { return m_Glyphs; }
    std::uint32_t GetAtlasTexture() const { return m_AtlasTexture; }
    int GetAtlasSize() const { return m_AtlasSize; }
    int GetCellStep() const { return m_CellStep; }
    int GetOnEdgeValue() const { return m_OnEdgeValue; }

private:
    void DeleteAtlas();

    FontGlyph m_Glyphs[font_glyphs::kGlyphCount] = {};
    std::uint32_t m_AtlasTexture = 0;
    int m_AtlasSize = font_glyphs::kAtlasSize;
    int m_CellStep = font_glyphs::kCellStep;
    int m_OnEdgeValue = font_glyphs::kOnEdge;
};
