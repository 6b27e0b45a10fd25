// The animation set resource. For now the least class the resource catalogue needs: its catalogue
// element "AnimationSet" and a Load that does nothing yet; the animation work fills it in.
#pragma once

#include "resources/ResourceBase.h"

class AnimationSet : public ResourceBase {
public:
    static constexpr const char* TypeName = "class AnimationSet";
    static constexpr const char* ElementName = "AnimationSet";

    AnimationSet(std::string name, std::filesystem::path filePath);

    void ToXML(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* parent) override;
    void FromXML(const tinyxml2::XMLElement* element) override;
    void Load() override {}
};
