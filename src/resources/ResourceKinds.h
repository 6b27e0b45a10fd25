// The resource kinds the catalogue makes by element name. Each resource class joins from its own
// source file with one ResourceKindRegistration, so the catalogue knows the kinds of the folders
// above it (sounds, animation sets) without naming their classes.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "resources/ResourceBase.h"

struct aiScene;

using MakeResourceFunction = std::unique_ptr<ResourceBase> (*)(const std::string& name,
                                                               const std::filesystem::path& filePath);

class ResourceKinds {
public:
    // Adds the kind under its catalogue element name; a second class under one name is a
    // programmer error.
    static void Add(const char* elementName, MakeResourceFunction make);
    // The maker of that element name, or null for a name no class joined under.
    static MakeResourceFunction Find(const char* elementName);

    // What a model import does with a scene's animations, provided by the animation folder: the
    // element name of the kind it makes of them, the cache file extension that kind writes beside
    // the model, and the import itself (the resource may be null when no slot was free).
    struct AnimationImport {
        const char* elementName = nullptr;
        const char* cacheExtension = nullptr;
        void (*import)(ResourceBase* resource, const aiScene* scene) = nullptr;
    };
    static AnimationImport& SceneAnimations();
};

template <typename T>
struct ResourceKindRegistration {
    ResourceKindRegistration() {
        ResourceKinds::Add(T::ElementName, [](const std::string& name, const std::filesystem::path& filePath) {
            return std::unique_ptr<ResourceBase>(std::make_unique<T>(name, filePath));
        });
    }
};
