// The Shader resource. For now the least class the resource catalogue needs: shaders live in the
// catalogue's slots and maps but have no file path and no catalogue element, so they keep the base
// XML forms and are never written to the catalogue file.
#pragma once

#include "resources/ResourceBase.h"

class Shader : public ResourceBase {
public:
    static constexpr const char* TypeName = "class Shader";

    Shader(std::string name, std::filesystem::path filePath)
        : ResourceBase(std::move(name), std::move(filePath)) {}
};
