// AudioResource: catalogue form (least class; loading comes with the audio work).
#include "audio/AudioResource.h"

AudioResource::AudioResource(std::string name, std::filesystem::path filePath)
    : ResourceBase(std::move(name), std::move(filePath)) {}

void AudioResource::ToXML(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* parent) {
    ToCatalogueXML(document, parent, ElementName);
}

void AudioResource::FromXML(const tinyxml2::XMLElement* element) { FromCatalogueXML(element); }
