// The sound resource (AudioResource). For now the least class the resource catalogue needs: its catalogue
// element "Audio", its three switches and a Load that does nothing yet; the audio work fills it in.
#pragma once

#include "resources/ResourceBase.h"

class AudioResource : public ResourceBase {
public:
    static constexpr const char* TypeName = "class AudioResource";
    static constexpr const char* ElementName = "Audio";

    AudioResource(std::string name, std::filesystem::path filePath);

    // Set at creation and never changed; the catalogue does not store them.
    bool m_Is3D = true;
    bool m_IsLoop = false;
    bool m_IsStream = false;

    void ToXML(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* parent) override;
    void FromXML(const tinyxml2::XMLElement* element) override;
    void Load() override {}
};
