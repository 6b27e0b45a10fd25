// The Font resource. For now the least class the resource catalogue needs: its catalogue
// element "Font" and a Load that does nothing yet; the Font's own work fills it in.
#pragma once

#include "resources/ResourceBase.h"

class Font : public ResourceBase {
public:
    static constexpr const char* TypeName = "class Font";
    static constexpr const char* ElementName = "Font";

    Font(std::string name, std::filesystem::path filePath);

    void ToXML(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* parent) override;
    void FromXML(const tinyxml2::XMLElement* element) override;
    void Load() override {}
};
