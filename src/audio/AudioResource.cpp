// AudioResource: catalogue form, load and unload through the audio system.
#include "audio/AudioResource.h"

#include "audio/AudioSystem.h"
#include "resources/ResourceKinds.h"

AudioResource::AudioResource(std::string name, std::filesystem::path filePath)
    : ResourceBase(std::move(name), std::move(filePath)) {}

void AudioResource::ToXML(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* parent) {
    ToCatalogueXML(document, parent, ElementName);
}

void AudioResource::FromXML(const tinyxml2::XMLElement* element) { FromCatalogueXML(element); }

// Hands over m_Name, the key that Unload later looks up in sounds_. The state becomes 2 even when
// there is no audio system.
void AudioResource::Load() {
    if (AudioSystem* audio = AudioSystem::Instance())
        audio->CreateSound(m_Name, m_FilePath.string(), m_Is3D, m_IsLoop, m_IsStream);
    m_LoadState = 2;
}

void AudioResource::Unload() {
    if (AudioSystem* audio = AudioSystem::Instance()) {
        auto found = audio->sounds_.find(m_Name);
        if (found != audio->sounds_.end()) {
            // The release goes through the map entry, so it must come before the erase; an empty
            // entry is only erased. A name that is not in the map skips both, which makes a
            // repeated Unload harmless.
            if (found->second) found->second.Release();
            audio->sounds_.erase(found);
        }
    }
    m_LoadState = 0;
}

namespace {

// The catalogue makes one of these for each element of its name.
const ResourceKindRegistration<AudioResource> kAudioResourceKind;

}  // namespace
