// The Texture resource: one OpenGL texture object, a 2D image or a cube map, loaded from a DDS file
// of DXT blocks (the engine's texture cache) or from any image stb_image decodes. An imported image
// is converted instead: the driver compresses it and the blocks are written as a DDS file beside
// the source, which the texture's path then names. Every load and conversion sets LINEAR filters
// and CLAMP_TO_EDGE on S and T; no mipmaps are made.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "resources/ResourceBase.h"

class Texture : public ResourceBase {
public:
    static constexpr const char* TypeName = "class Texture";
    static constexpr const char* ElementName = "Texture";

    // Reserves the GL texture name: a GL context must be current.
    Texture(std::string name, std::filesystem::path filePath);
    ~Texture() override;

    void ToXML(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* parent) override;
    void FromXML(const tinyxml2::XMLElement* element) override;
    // A path whose extension is exactly ".dds" goes to LoadDDS, anything else to the image
    // decoder (flipped, so the first row is the bottom one). The load state becomes 2 whatever
    // happens; a file that cannot be read leaves the texture without an image.
    void Load() override;
    // Reads the DDS file the path names: level 0 of a 2D file, or every face and level of a cube
    // map (caps bit 0x8). A refused or short file is reported in one line.
    void LoadDDS();
    // Decodes the image, lets the driver compress it (DXT1 for 3 channels, DXT5 for 4), keeps the
    // result as the live texture and writes it as "<source folder>/<stem>.dds", which becomes the
    // path. When the file cannot be written the path stays as it was, with one line printed.
    void ConvertToDDS(const std::filesystem::path& source);
    // The same for six face images (+X, -X, +Y, -Y, +Z, -Z) that become one cube map, decoded
    // without the flip; the path's extension becomes ".dds". Faces whose size or channel count
    // differ from the first are refused as a whole.
    void ConvertCubeMapToDDS(const std::vector<std::filesystem::path>& faces);

    // The GL texture name the passes bind; it names an object even when no image was loaded.
    std::uint32_t GetTextureName() const { return m_TextureName; }

private:
    std::uint32_t m_TextureName = 0;
};
