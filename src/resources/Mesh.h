// The Mesh resource. For now the least class the resource catalogue needs: its catalogue
// element "Mesh" and a Load that does nothing yet; the Mesh's own work fills it in.
#pragma once

#include "core/Aabb.h"
#include "resources/ResourceBase.h"

class Mesh : public ResourceBase {
public:
    static constexpr const char* TypeName = "class Mesh";
    static constexpr const char* ElementName = "Mesh";

    Mesh(std::string name, std::filesystem::path filePath);

    void ToXML(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* parent) override;
    void FromXML(const tinyxml2::XMLElement* element) override;
    void Load() override {}

    // The box of the positions in the mesh's own space; empty (+max / -max float) until loaded.
    const Aabb& GetBoundingBox() const { return m_BoundingBox; }
    Aabb m_BoundingBox{{3.4028235e38f, 3.4028235e38f, 3.4028235e38f}, {-3.4028235e38f, -3.4028235e38f, -3.4028235e38f}};
};
