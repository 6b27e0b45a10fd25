// The Texture resource. For now the least class the resource catalogue needs: its catalogue
// element "Texture" and a Load that does nothing yet; the Texture's own work fills it in.
#pragma once

#include "resources/ResourceBase.h"

class Texture : public ResourceBase {
public:
    static constexpr const char* TypeName = "class Texture";
    static constexpr const char* ElementName = "Texture";

    Texture(std::string name, std::filesystem::path filePath);

    void ToXML(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* parent) override;
    void FromXML(const tinyxml2::XMLElement* element) override;
    void Load() override {}
};
