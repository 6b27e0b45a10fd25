// AnimationSet: catalogue form (least class; loading comes with the AnimationSet's own work).
#include "animation/AnimationSet.h"

AnimationSet::AnimationSet(std::string name, std::filesystem::path filePath)
    : ResourceBase(std::move(name), std::move(filePath)) {}

void AnimationSet::ToXML(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* parent) {
    ToCatalogueXML(document, parent, ElementName);
}

void AnimationSet::FromXML(const tinyxml2::XMLElement* element) { FromCatalogueXML(element); }
