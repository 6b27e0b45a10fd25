// The sound resource (AudioResource): the catalogue entry of one sound file. Loading registers the
// sound with the audio system under the resource's name, the name emitters and scripts play it by.
#pragma once

#include "resources/ResourceBase.h"

class AudioResource : public ResourceBase {
public:
    static constexpr const char* TypeName = "class AudioResource";
    static constexpr const char* ElementName = "Audio";

    AudioResource(std::string name, std::filesystem::path filePath);

    // Set at creation and never changed; the catalogue does not store them. Emitters loop a sound
    // through the channel's loop count.
    bool m_Is3D = true;
    bool m_IsLoop = false;
    bool m_IsStream = false;

    // The element "Audio" with the GUID attribute and the children Name and Filepath.
    void ToXML(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* parent) override;
    void FromXML(const tinyxml2::XMLElement* element) override;
    // Has the audio system create the sound under the resource's name; loaded (2) whatever the
    // result, since the failure has been reported.
    void Load() override;
    // Releases the sound and removes its name from the audio system; state 0.
    void Unload() override;
};
