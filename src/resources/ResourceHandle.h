// A 16-byte value naming a catalogued resource by GUID. It caches nothing: every use looks the
// GUID up in the ResourceManager, so a handle whose resource is gone yields null.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scene/Reflection.h"

class ResourceBase;
class Texture;
class Mesh;
class AnimationSet;
class Font;

class ResourceHandleBase {
public:
    ResourceHandleBase() = default;
    explicit ResourceHandleBase(std::uint64_t guid) : m_GUID(guid) {}

    // The resource holding this GUID, or null when the catalogue has none or its slot is empty.
    ResourceBase* GetResourceBase() const;

    std::uint64_t GetGUID() const { return m_GUID; }
    void SetGUID(std::uint64_t guid) { m_GUID = guid; }

    // Bytes 0 to 7 are read by nothing. A handle made by the engine starts with them zeroed so that
    // nothing uninitialised reaches a saved level; bytes copied in from a file stay as they are.
    std::uint8_t m_Reserved[8] = {};
    std::uint64_t m_GUID = 0;  // 0 names no resource
};

template <typename T>
class ResourceHandle : public ResourceHandleBase {
public:
    ResourceHandle() = default;
    explicit ResourceHandle(std::uint64_t guid) : ResourceHandleBase(guid) {}

    // The resource as a T, or null when it is missing or of another kind.
    T* GetResource() const { return dynamic_cast<T*>(GetResourceBase()); }
};

static_assert(sizeof(ResourceHandleBase) == 16, "level files store handles as 16 bytes");
static_assert(offsetof(ResourceHandleBase, m_GUID) == 8, "the GUID is the handle's second half");

// Components keep handles as reflected properties; level files store all 16 bytes.
ZARNITH_REFLECTED_TYPE(ResourceHandle<Texture>, type_names::kTextureHandle, 16);
ZARNITH_REFLECTED_TYPE(ResourceHandle<Mesh>, type_names::kMeshHandle, 16);
ZARNITH_REFLECTED_TYPE(ResourceHandle<AnimationSet>, type_names::kAnimationSetHandle, 16);
ZARNITH_REFLECTED_TYPE(ResourceHandle<Font>, type_names::kFontHandle, 16);
