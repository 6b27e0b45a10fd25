// Font: the atlas and glyph table built from a TrueType file.
#include "resources/Font.h"

#include "platform/GLAvailable.h"

#include <GL/glew.h>
#include <stb_truetype.h>

#include <iostream>
#include <string>

#include "core/RegularFile.h"
#include "resources/TrueTypeCheck.h"
#include "resources/ResourceKinds.h"

Font::Font(std::string name, std::filesystem::path filePath)
    : ResourceBase(std::move(name), std::move(filePath)) {}

Font::~Font() { DeleteAtlas(); }

void Font::ToXML(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* parent) {
    ToCatalogueXML(document, parent, ElementName);
}

void Font::FromXML(const tinyxml2::XMLElement* element) { FromCatalogueXML(element); }

void Font::DeleteAtlas() {
    if (m_AtlasTexture != 0) {
        const GLuint texture = m_AtlasTexture;
        glDeleteTextures(1, &texture);
        m_AtlasTexture = 0;
    }
}

void Font::Load() {
    std::string bytes;
    ReadRegularFile(m_FilePath, bytes);  // a pipe or a folder reads as nothing
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    // stb_truetype trusts every offset in the file: the checks bound what it will read.
    stbtt_fontinfo font{};
    const bool readable =
        !bytes.empty() &&
        truetype_check::Check(data, bytes.size(), font_glyphs::kPixelHeight, font_glyphs::kPadding,
                              font_glyphs::kAtlasSize)
            .ok &&
        stbtt_InitFont(&font, data, 0);
    if (!readable) {
        // The path as a quoted stream output writes it.
        std::cout << "Failed to initialize font resource " << m_FilePath << std::endl;
        return;
    }

    DeleteAtlas();
    // Without loaded GL entry points (a program without a window) the glyph table is built and
    // nothing is uploaded.
    if (!platform::GLAvailable()) {
        font_glyphs::BuildGlyphs(font, m_Glyphs, [](int, int, int, int, const unsigned char*) {});
        return;
    }
    GLuint atlas = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &atlas);
    glTextureStorage2D(atlas, 1, GL_R8, font_glyphs::kAtlasSize, font_glyphs::kAtlasSize);
    glTextureParameteri(atlas, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTextureParameteri(atlas, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Left so for the process.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    m_AtlasTexture = atlas;

    font_glyphs::BuildGlyphs(font, m_Glyphs, [atlas](int x, int y, int w, int h, const unsigned char* texels) {
        glTextureSubImage2D(atlas, 0, x, y, w, h, GL_RED, GL_UNSIGNED_BYTE, texels);
    });
}

void Font::Unload() { DeleteAtlas(); }

namespace {

// The catalogue makes one of these for each element of its name.
const ResourceKindRegistration<Font> kFontKind;

}  // namespace
