// Font: catalogue form (least class; loading comes with the Font's own work).
#include "resources/Font.h"

Font::Font(std::string name, std::filesystem::path filePath)
    : ResourceBase(std::move(name), std::move(filePath)) {}

void Font::ToXML(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* parent) {
    ToCatalogueXML(document, parent, ElementName);
}

void Font::FromXML(const tinyxml2::XMLElement* element) { FromCatalogueXML(element); }
