// Texture: catalogue form (least class; loading comes with the Texture's own work).
#include "resources/Texture.h"

Texture::Texture(std::string name, std::filesystem::path filePath)
    : ResourceBase(std::move(name), std::move(filePath)) {}

void Texture::ToXML(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* parent) {
    ToCatalogueXML(document, parent, ElementName);
}

void Texture::FromXML(const tinyxml2::XMLElement* element) { FromCatalogueXML(element); }
