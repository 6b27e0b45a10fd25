// Mesh: catalogue form (least class; loading comes with the Mesh's own work).
#include "resources/Mesh.h"

Mesh::Mesh(std::string name, std::filesystem::path filePath)
    : ResourceBase(std::move(name), std::move(filePath)) {}

void Mesh::ToXML(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* parent) {
    ToCatalogueXML(document, parent, ElementName);
}

void Mesh::FromXML(const tinyxml2::XMLElement* element) { FromCatalogueXML(element); }
