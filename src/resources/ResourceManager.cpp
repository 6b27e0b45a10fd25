// ResourceManager: start-up and shutdown, the catalogue reader and writer, and the lookups.
#include "resources/ResourceManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "core/SafeFile.h"
#include "prefs/PlayerPref.h"
#include "resources/Font.h"
#include "resources/Mesh.h"
#include "resources/ResourceKinds.h"
#include "resources/ResourcePaths.h"
#include "resources/Texture.h"

namespace fs = std::filesystem;

namespace {

// A resource of the kind that joined under the element's name (sounds, animation sets, meshes,
// textures, fonts), or null for an element of no kind.
std::unique_ptr<ResourceBase> MakeResourceOfKind(const char* kind) {
    const MakeResourceFunction make = ResourceKinds::Find(kind);
    return make != nullptr ? make("", "") : nullptr;
}

tinyxml2::XMLElement* FindInside(tinyxml2::XMLElement* element, const char* name) {
    for (tinyxml2::XMLElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (std::strcmp(child->Name(), name) == 0) return child;
    }
    for (tinyxml2::XMLElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (tinyxml2::XMLElement* hit = FindInside(child, name)) return hit;
    }
    return nullptr;
}

// Appends the list's root, keeping whatever else the document holds (a declaration, comments).
void BuildEmptyCatalogue(tinyxml2::XMLDocument& document) {
    tinyxml2::XMLElement* root = document.NewElement("ResourceData");
    document.InsertEndChild(root);
    root->InsertNewChildElement("Confiq");
    root->InsertNewChildElement("Resources");
}

}  // namespace

ResourceManager::ResourceManager()
    : m_AudioExtensions{".ogg", ".OGG"},
      m_TextureExtensions{".dds", ".jpg", ".png", ".tga", ".bmp", ".DDS", ".JPG", ".PNG", ".TGA", ".BMP"},
      m_ModelExtensions{".fbx", ".dae", ".FBX", ".DAE"},
      m_FontExtensions{".ttf", ".TTF"} {
    SetInstance(this);
    CreateFolders();
    ReadCatalogue();
    UnloadAll();
    LoadResourceList();
    LoadAllResources();
    PlayerPref::Load();
}

ResourceManager::~ResourceManager() {
    SaveResourceList();
    PlayerPref::Save();
    UnloadAll();
    if (Instance() == this) SetInstance(nullptr);
}

void ResourceManager::CreateFolders() {
    for (const fs::path* folder : {&ResourceFolderPath, &AudioFolderPath, &ModelFolderPath, &TextureFolderPath,
                                   &FontFolderPath, &ScriptFolderPath}) {
        std::error_code ec;
        if (fs::exists(*folder, ec) || ec) continue;
        if (!fs::create_directory(*folder, ec) && ec) {
            std::cout << "RESOURCE MANAGER : FAIL - Cannot create folder " << folder->generic_string() << " ("
                      << ec.message() << ")" << std::endl;
        }
    }
}

void ResourceManager::ReadCatalogue() {
    std::error_code ec;
    const bool exists = fs::exists(ResourceFilePath, ec) || ec;
    const tinyxml2::XMLError result = exists ? m_ResourceDocument.LoadFile(ResourceFilePath.c_str())
                                             : tinyxml2::XML_ERROR_FILE_NOT_FOUND;
    // tinyxml2 takes text between top-level nodes when markup follows it (even a stray end tag,
    // which it drops); text left last would make the saved catalogue unreadable.
    while (m_ResourceDocument.LastChild() && m_ResourceDocument.LastChild()->ToText()) {
        m_ResourceDocument.DeleteChild(m_ResourceDocument.LastChild());
    }
    // A NUL byte ends tinyxml2's reading early, even after a complete root: what follows it would
    // be dropped unseen at the next save, so such a file is as unreadable as a malformed one.
    const bool holdsNul = exists && result != tinyxml2::XML_ERROR_FILE_NOT_FOUND && HoldsNulByte(ResourceFilePath);
    if (exists && (result != tinyxml2::XML_SUCCESS || holdsNul)) {
        const char* reason = result != tinyxml2::XML_SUCCESS ? tinyxml2::XMLDocument::ErrorIDToName(result) : "NUL byte";
        // A catalogue that is there but unreadable is kept aside before anything overwrites it.
        fs::path aside = KeepAside(ResourceFilePath);
        if (aside.empty()) aside = MoveAside(ResourceFilePath);
        if (aside.empty()) {
            m_CanSaveCatalogue = false;
            std::cout << "RESOURCE MANAGER : FAIL - " << ResourceFilePath.generic_string() << " cannot be read ("
                      << reason << ") nor put aside; it will not be overwritten" << std::endl;
        } else {
            std::cout << "RESOURCE MANAGER : FAIL - " << ResourceFilePath.generic_string() << " cannot be read ("
                      << reason << "); kept as " << aside.generic_string() << std::endl;
        }
    }
    if (result == tinyxml2::XML_ERROR_FILE_NOT_FOUND) {
        BuildEmptyCatalogue(m_ResourceDocument);
        if (m_CanSaveCatalogue && !SaveXmlSafely(m_ResourceDocument, ResourceFilePath)) {
            std::cout << "RESOURCE MANAGER : FAIL - Cannot write " << ResourceFilePath.generic_string() << std::endl;
        }
    }
}

void ResourceManager::LoadAllResources() {
    for (const auto& [guid, slot] : m_GUIDMap) {
        if (ResourceBase* resource = m_Resources[slot].get()) resource->Load();
    }
}

void ResourceManager::ReloadAll() {
    UnloadAll();
    LoadResourceList();
    LoadAllResources();
}

void ResourceManager::LoadResourceList() {
    m_RefusedElements.clear();
    m_ShadowedElements.clear();
    tinyxml2::XMLElement* list = FindElement(m_ResourceDocument, "Resources");
    if (!list) return;
    // The element each GUID of this load was read from, to keep the one a later element shadows.
    std::unordered_map<std::uint64_t, const tinyxml2::XMLElement*> elementOfGUID;
    for (tinyxml2::XMLElement* element = list->FirstChildElement(); element; element = element->NextSiblingElement()) {
        std::unique_ptr<ResourceBase> resource = MakeResourceOfKind(element->Name());
        if (!resource) continue;
        resource->FromXML(element);
        const std::string name = resource->GetName();
        const std::uint64_t guid = resource->GetGUID();
        const auto earlier = m_GUIDMap.find(guid);
        const ResourceBase* shadowed = earlier != m_GUIDMap.end() ? m_Resources[earlier->second].get() : nullptr;
        const std::string shadowedName = shadowed ? shadowed->GetName() : std::string();
        Slot slot = 0;
        if (!Insert(std::move(resource), slot)) {
            m_RefusedElements.insert(element);
            std::cout << "RESOURCE MANAGER : FAIL - No free resource slot for " << element->Name() << " " << name
                      << "; it stays in the catalogue" << std::endl;
            continue;
        }
        const auto [it, first] = elementOfGUID.try_emplace(guid, element);
        if (first) continue;
        // The later element wins the lookups; the earlier stays in the document and is written
        // back, so nothing is lost and the next run finds the same two. Said once per run.
        m_ShadowedElements.insert(it->second);
        if (m_ReportedShadows.insert(it->second).second) {
            std::cout << "RESOURCE MANAGER : FAIL - GUID " << static_cast<long long>(guid) << " is held by both "
                      << shadowedName << " and " << name << "; only " << name
                      << " can be found, both stay in the catalogue" << std::endl;
        }
        it->second = element;
    }
}

void ResourceManager::SaveResourceList() {
    if (!m_CanSaveCatalogue) return;
    tinyxml2::XMLElement* list = FindElement(m_ResourceDocument, "Resources");
    if (!list) {
        // Nothing readable held a resource list: give the document one, under its root if it has one.
        if (tinyxml2::XMLElement* root = m_ResourceDocument.RootElement()) {
            list = root->InsertNewChildElement("Resources");
        } else {
            BuildEmptyCatalogue(m_ResourceDocument);
            list = FindElement(m_ResourceDocument, "Resources");
        }
    }
    // Every child goes, except elements that got no slot, which are moved to the end unchanged,
    // and elements whose GUID a later one took, which stay first, so the later still wins.
    std::vector<tinyxml2::XMLElement*> refused;
    for (tinyxml2::XMLNode* node = list->FirstChild(); node;) {
        tinyxml2::XMLNode* next = node->NextSibling();
        tinyxml2::XMLElement* element = node->ToElement();
        if (element && m_RefusedElements.count(element)) {
            refused.push_back(element);
        } else if (!element || !m_ShadowedElements.count(element)) {
            list->DeleteChild(node);
        }
        node = next;
    }
    // By slot, so that a catalogue read and saved again comes out as it went in.
    std::vector<Slot> slots;
    slots.reserve(m_GUIDMap.size());
    for (const auto& [guid, slot] : m_GUIDMap) slots.push_back(slot);
    std::sort(slots.begin(), slots.end());
    for (const Slot slot : slots) {
        ResourceBase* resource = m_Resources[slot].get();
        if (resource && !resource->GetFilePath().empty()) resource->ToXML(m_ResourceDocument, list);
    }
    for (tinyxml2::XMLElement* element : refused) list->InsertEndChild(element);
    if (!SaveXmlSafely(m_ResourceDocument, ResourceFilePath)) {
        std::cout << "RESOURCE MANAGER : FAIL - Cannot write " << ResourceFilePath.generic_string() << std::endl;
    }
}

void ResourceManager::UnloadAll() {
    for (const auto& [guid, slot] : m_GUIDMap) {
        if (std::unique_ptr<ResourceBase>& resource = m_Resources[slot]) {
            resource->Unload();
            resource.reset();
        }
    }
    // Resources whose GUID a later one took are in no map entry but still own a slot.
    for (std::unique_ptr<ResourceBase>& resource : m_Resources) {
        if (resource) {
            resource->Unload();
            resource.reset();
        }
    }
    m_Resources.clear();
    m_NameMap.clear();
    m_GUIDMap.clear();
    // Every slot, highest first, made once for the process.
    static const std::vector<Slot> kEverySlot = [] {
        std::vector<Slot> slots(MaxResources);
        for (std::size_t i = 0; i < MaxResources; ++i) slots[i] = static_cast<Slot>(MaxResources - 1 - i);
        return slots;
    }();
    m_FreeList = kEverySlot;
}

bool ResourceManager::Insert(std::unique_ptr<ResourceBase> resource, Slot& slot) {
    if (m_FreeList.empty()) return false;
    slot = m_FreeList.back();
    m_FreeList.pop_back();
    // The table grows to the highest slot taken: a catalogue of a few resources does not make
    // and sweep all 65,536.
    if (slot >= m_Resources.size()) m_Resources.resize(std::size_t{slot} + 1);
    m_Resources[slot] = std::move(resource);
    EnterInMaps(slot);
    return true;
}

void ResourceManager::EnterInMaps(Slot slot) {
    ResourceBase* resource = m_Resources[slot].get();
    // A GUID already entered goes to the later resource (LoadResourceList reports it).
    m_GUIDMap[resource->GetGUID()] = slot;
    m_NameMap[resource->GetName()] = slot;
}

std::uint64_t ResourceManager::FreshGUID(ResourceBase& resource) const {
    // At most MaxResources entries are in the map, so some counter value within one wrap is free.
    for (std::size_t attempt = 0; attempt <= MaxResources; ++attempt) {
        ResourceBase::GenerateGUID(resource);
        if (m_GUIDMap.count(resource.GetGUID()) == 0) break;
    }
    return resource.GetGUID();
}

ResourceBase* ResourceManager::FindByGUID(std::uint64_t guid) const {
    const auto it = m_GUIDMap.find(guid);
    return it == m_GUIDMap.end() ? nullptr : m_Resources[it->second].get();
}

ResourceBase* ResourceManager::CreateOfKind(const char* elementName, const std::string& name,
                                           const fs::path& filePath) {
    const MakeResourceFunction make = ResourceKinds::Find(elementName);
    return make != nullptr ? CreateWith(make, name, filePath) : nullptr;
}

ResourceBase* ResourceManager::CreateWith(MakeResourceFunction make, const std::string& name,
                                          const fs::path& filePath) {
    if (m_FreeList.empty()) {
        std::cout << "RESOURCE MANAGER : FAIL - No free resource slot for " << name << std::endl;
        return nullptr;
    }
    std::unique_ptr<ResourceBase> resource = make(HasResourceName(name) ? MakeUniqueName(name) : name, filePath);
    resource->SetGUID(FreshGUID(*resource));
    ResourceBase* made = resource.get();
    Slot slot = 0;
    Insert(std::move(resource), slot);
    return made;
}

std::string ResourceManager::MakeUniqueName(const std::string& name) const {
    if (!HasResourceName(name)) return name;
    for (std::size_t k = 1;; ++k) {
        std::string candidate = name + "(" + std::to_string(k) + ")";
        if (!HasResourceName(candidate)) return candidate;
    }
}

tinyxml2::XMLElement* ResourceManager::FindElement(tinyxml2::XMLDocument& document, const char* name) {
    for (tinyxml2::XMLElement* top = document.FirstChildElement(); top; top = top->NextSiblingElement()) {
        if (std::strcmp(top->Name(), name) == 0) return top;
    }
    for (tinyxml2::XMLElement* top = document.FirstChildElement(); top; top = top->NextSiblingElement()) {
        if (tinyxml2::XMLElement* hit = FindInside(top, name)) return hit;
    }
    return nullptr;
}

void ResourceManager::PrintMiss(const char* typeName, const std::string& name) {
    std::cout << "RESOURCE MANAGER : FAIL - No (" << typeName << ") resource with name " << name << std::endl;
}

ResourceBase* ResourceHandleBase::GetResourceBase() const {
    const ResourceManager* manager = ResourceManager::Instance();
    return manager ? manager->FindByGUID(m_GUID) : nullptr;
}
