// The resource manager: owns every catalogued resource in a fixed table of 65,536 slots, finds
// them by name and by GUID, and reads and rewrites the catalogue "Resources/Resource.xml".
#pragma once

#include <tinyxml2.h>

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/ISystem.h"
#include "resources/ResourceBase.h"
#include "resources/ResourceHandle.h"
#include "resources/ResourceKinds.h"

namespace platform {
class Window;
}
struct aiScene;

class ResourceManager : public ISystem<ResourceManager> {
public:
    static constexpr std::size_t MaxResources = 65536;
    using Slot = std::uint16_t;

    // Creates the missing resource folders, reads (or creates) the catalogue, creates and loads
    // every catalogued resource, then has the preference store load. Becomes the instance.
    ResourceManager();
    // Writes the catalogue, then the preference file, then unloads every resource.
    ~ResourceManager() override;

    ResourceManager(const ResourceManager&) = delete;
    ResourceManager& operator=(const ResourceManager&) = delete;

    // Unloads everything, creates the resources anew from the catalogue kept in memory and loads
    // each of them. The file is not read again.
    void ReloadAll();
    // Creates one resource per known element under Resources; loads no data.
    void LoadResourceList();
    // Rewrites the children of Resources from the live resources that have a file path, in the
    // order of their slots, and saves the document (through a temporary file renamed over the
    // catalogue). Elements whose GUID a later element took stay first; elements that got no slot
    // follow the resources, unchanged. A catalogue this
    // wrote, read and saved again, comes out byte for byte the same.
    void SaveResourceList();
    // Unloads and deletes every resource, empties the maps and refills the free list.
    void UnloadAll();

    // Adds a new resource of kind T under a free name (see MakeUniqueName); loads nothing. When
    // every slot is taken it prints a line and returns a handle with GUID 0.
    template <typename T>
    ResourceHandle<T> Create(const std::string& name, const std::filesystem::path& filePath);

    // The same for the kind that joined the catalogue under that element name (ResourceKinds);
    // null when no kind joined under it or no slot was free.
    ResourceBase* CreateOfKind(const char* elementName, const std::string& name, const std::filesystem::path& filePath);

    // The handle of the resource with that name when it is a T; otherwise prints a line and
    // returns a handle with GUID 0.
    template <typename T>
    ResourceHandle<T> GetResource(const std::string& name) const;

    ResourceBase* FindResource(const ResourceHandleBase& handle) const { return FindByGUID(handle.m_GUID); }
    ResourceBase* FindByGUID(std::uint64_t guid) const;

    bool HasResourceName(const std::string& name) const { return m_NameMap.count(name) != 0; }
    // The name itself when free, else name(k) for the smallest k = 1, 2, ... that is free.
    std::string MakeUniqueName(const std::string& name) const;

    // The first element of that name: top-level elements first, then inside each in turn, where
    // an element's direct children are all compared before any of them is searched.
    static tinyxml2::XMLElement* FindElement(tinyxml2::XMLDocument& document, const char* name);

    // Import of dropped files (ResourceImport.cpp).
    //
    // The kind of a file by its extension, exactly as written: 0 audio, 1 texture, 2 model,
    // 3 font, 4 anything else or no extension.
    int GetResourceType(const std::filesystem::path& path) const;
    // Copies one file into its kind's folder and replaces path by the copy's path; false when the
    // file is refused (no or an unknown extension, a '\' in its name, an overwrite declined, a
    // failed copy, not a regular file). When a file of the same name is there the user is asked
    // first, in a box owned by the window, whether to overwrite it; `replaced` (when given) tells
    // whether one was there.
    bool ImportFile(std::filesystem::path& path, platform::Window* owner, bool* replaced = nullptr);
    // One path: a 2D texture, loaded when it is a ".dds" file and converted otherwise. Several:
    // one cube map, each path taking the face whose name part it holds first.
    void ImportTexture(const std::vector<std::filesystem::path>& paths);
    // A mesh when the model has meshes, an animation set when it has animations. False, with one
    // printed line, when the importer cannot read the file or it holds neither.
    bool ImportModel(const std::filesystem::path& path);
    // The resources ImportModel makes of a scene once it is read, named after the path's stem.
    // False, with one printed line, when the scene holds no mesh and no animation.
    bool ImportModelScene(const std::filesystem::path& path, const aiScene* scene);
    // The import of one drop: every path through ImportFile in drop order; then, once it is known
    // whether the accepted files make one cube map or a resource each, the user is asked about
    // each existing cache file that the import will write (a file whose own name was asked about
    // covers its caches): No refuses the file (all six faces, for the cube's cache) and removes
    // its new copy. Then the accepted files become resources, and the refused and the added files
    // are shown in two boxes.
    void ImportDroppedFiles(const std::vector<std::filesystem::path>& paths, platform::Window* owner);

    // Read-only views, for the editor and tests.
    ResourceBase* GetResourceInSlot(std::size_t slot) const {
        return slot < m_Resources.size() ? m_Resources[slot].get() : nullptr;
    }
    const std::unordered_map<std::string, Slot>& GetNameMap() const { return m_NameMap; }
    const std::unordered_map<std::uint64_t, Slot>& GetGUIDMap() const { return m_GUIDMap; }
    const std::vector<Slot>& GetFreeList() const { return m_FreeList; }
    const std::set<std::string>& GetAudioExtensions() const { return m_AudioExtensions; }
    const std::set<std::string>& GetTextureExtensions() const { return m_TextureExtensions; }
    const std::set<std::string>& GetModelExtensions() const { return m_ModelExtensions; }
    const std::set<std::string>& GetFontExtensions() const { return m_FontExtensions; }
    tinyxml2::XMLDocument& GetCatalogueDocument() { return m_ResourceDocument; }

private:
    // Create's work for any kind: a fresh resource under a free name, entered in a free slot;
    // null, with one line, when no slot is free.
    ResourceBase* CreateWith(MakeResourceFunction make, const std::string& name, const std::filesystem::path& filePath);
    void CreateFolders();
    void ReadCatalogue();
    void LoadAllResources();
    // Takes a slot from the back of the free list and enters the resource in both maps; false
    // (with the resource deleted) when no slot is free.
    bool Insert(std::unique_ptr<ResourceBase> resource, Slot& slot);
    void EnterInMaps(Slot slot);
    std::uint64_t FreshGUID(ResourceBase& resource) const;
    static void PrintMiss(const char* typeName, const std::string& name);

    // Indexed by slot, up to the highest slot taken since the last UnloadAll (at most MaxResources).
    std::vector<std::unique_ptr<ResourceBase>> m_Resources;
    std::unordered_map<std::string, Slot> m_NameMap;
    std::unordered_map<std::uint64_t, Slot> m_GUIDMap;
    std::set<std::string> m_AudioExtensions;
    std::set<std::string> m_TextureExtensions;
    std::set<std::string> m_ModelExtensions;
    std::set<std::string> m_FontExtensions;
    // Taken from the back; refilled as MaxResources - 1 ... 0, so slot 0 is taken first.
    std::vector<Slot> m_FreeList;
    tinyxml2::XMLDocument m_ResourceDocument;

    // Catalogue elements that got no slot: kept in the document and written back at the save.
    std::unordered_set<const tinyxml2::XMLElement*> m_RefusedElements;
    // Catalogue elements whose GUID a later element took: kept and written back first.
    std::unordered_set<const tinyxml2::XMLElement*> m_ShadowedElements;
    // Those already reported in this run, so a reload does not say it again.
    std::unordered_set<const tinyxml2::XMLElement*> m_ReportedShadows;
    // False when a catalogue that could not be read could not be put aside either: the file is
    // then never overwritten.
    bool m_CanSaveCatalogue = true;
};

template <typename T>
ResourceHandle<T> ResourceManager::Create(const std::string& name, const std::filesystem::path& filePath) {
    const MakeResourceFunction make = [](const std::string& unique, const std::filesystem::path& path) {
        return std::unique_ptr<ResourceBase>(std::make_unique<T>(unique, path));
    };
    const ResourceBase* resource = CreateWith(make, name, filePath);
    return resource != nullptr ? ResourceHandle<T>(resource->GetGUID()) : ResourceHandle<T>();
}

template <typename T>
ResourceHandle<T> ResourceManager::GetResource(const std::string& name) const {
    const auto it = m_NameMap.find(name);
    if (it != m_NameMap.end()) {
        if (T* resource = dynamic_cast<T*>(m_Resources[it->second].get())) {
            return ResourceHandle<T>(resource->GetGUID());
        }
    }
    PrintMiss(T::TypeName, name);
    return ResourceHandle<T>();
}
