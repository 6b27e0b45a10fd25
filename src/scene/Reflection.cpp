// The registry's maps, the completion of class descriptions, and the seven enumerations.
#include "scene/Reflection.h"

#include <cassert>
#include <cstdio>
#include <utility>
#include <vector>

#include "scene/ComponentRegistry.h"

// Keeps the process-wide tables that lead from a name to a component factory, a class description
// or an enumeration's names. Static objects register themselves during start-up, and each
// registration goes both into a lasting record and into the live map. DeleteMaps drops only the
// maps, after which lookups give null until CreateMaps replays the record or a new registration
// starts a map. Class descriptions register by name at once but are assembled on the first call of
// Info(), when their bases can be found.
ComponentRegistry::FactoryMap* ComponentRegistry::s_Factories = nullptr;
ComponentRegistry::ReflectionMap* ComponentRegistry::s_Reflections = nullptr;
ComponentRegistry::EnumMap* ComponentRegistry::s_Enums = nullptr;

namespace {

// Every registration, in the order made, for the whole process. The maps go when an Application
// shuts down and static registration does not run again, so an Application made later in the
// same process fills its new maps from here.
struct Registrations {
    // The pointers are not owned: the registered objects must live as long as the process.
    // Duplicate names stay in the list.
    std::vector<std::pair<std::string, ComponentFactory*>> factories;
    std::vector<std::pair<std::string, ComponentReflection*>> reflections;
    std::vector<std::pair<std::string, EnumReflection*>> enums;
};
// Zero before any dynamic initialisation, as the maps are.
Registrations* s_Registrations = nullptr;

// Created on first use because static constructors in other source files may register before this
// file's own objects are initialised.
Registrations& Recorded() {
    if (!s_Registrations) s_Registrations = new Registrations();
    return *s_Registrations;
}

// The map pointer is taken by reference so that a map created here lands in the registry's static
// member.
template <typename Map, typename Value>
void Insert(Map*& map, std::vector<std::pair<std::string, Value*>>& record, const std::string& key, Value* value) {
    record.emplace_back(key, value);
    if (!map) map = new Map();
    map->emplace(key, value);  // keeps the first object registered under the key
}

// Does nothing when the map exists. The replay follows the original order and emplace ignores
// later duplicates, so the same object wins as in the first map.
template <typename Map, typename Value>
void CreateMap(Map*& map, const std::vector<std::pair<std::string, Value*>>& record) {
    if (map) return;
    map = new Map();
    for (const auto& [key, value] : record) map->emplace(key, value);
}

// A missing map and an unknown key both give null. The map type must be able to compare its keys
// with a string_view directly.
template <typename Map>
auto Find(const Map* map, std::string_view key) -> typename Map::mapped_type {
    if (!map) return nullptr;
    auto it = map->find(key);
    return it == map->end() ? nullptr : it->second;
}

}  // namespace

void ComponentRegistry::RegisterFactory(const std::string& className, ComponentFactory* factory) {
    Insert(s_Factories, Recorded().factories, className, factory);
}

void ComponentRegistry::RegisterReflection(const std::string& className, ComponentReflection* reflection) {
    Insert(s_Reflections, Recorded().reflections, className, reflection);
}

void ComponentRegistry::RegisterEnum(const std::string& typeName, EnumReflection* names) {
    Insert(s_Enums, Recorded().enums, typeName, names);
}

ComponentFactory* ComponentRegistry::FindFactory(std::string_view className) { return Find(s_Factories, className); }

ComponentReflection* ComponentRegistry::FindReflection(std::string_view className) {
    return Find(s_Reflections, className);
}

EnumReflection* ComponentRegistry::FindEnum(std::string_view typeName) { return Find(s_Enums, typeName); }

void ComponentRegistry::CreateMaps() {
    CreateMap(s_Factories, Recorded().factories);
    CreateMap(s_Reflections, Recorded().reflections);
    CreateMap(s_Enums, Recorded().enums);
}

void ComponentRegistry::DeleteMaps() {
    delete s_Factories;
    delete s_Reflections;
    delete s_Enums;
    // Resetting to null is what makes Find answer null and lets the maps be built again, instead
    // of using freed memory.
    s_Factories = nullptr;
    s_Reflections = nullptr;
    s_Enums = nullptr;
}

// Only the pointers to the names are kept, so the texts must outlive this object, as string
// literals do. The base is not looked up yet, since it may not have registered.
StaticComponentReflection::StaticComponentReflection(const char* className, const char* baseName, bool creatable,
                                                     MemberList members)
    : m_ClassNameText(className), m_BaseName(baseName), m_Creatable(creatable), m_Members(members) {
    ComponentRegistry::RegisterReflection(className, this);
}

const ReflectionInfo& StaticComponentReflection::Info() const {
    // The result is kept for good, so the base must be registered and the maps must exist at the
    // first call. Completing a class first completes its base, each under its own flag, and so on
    // up the chain.
    std::call_once(m_Once, [this] {
        m_Info = ReflectionInfo([this](ReflectionInfo& info) {
            info.m_ClassName = m_ClassNameText;
            info.m_IsInstantiable = m_Creatable;
            if (m_BaseName) {
                const ComponentReflection* base = ComponentRegistry::FindReflection(m_BaseName);
                // A class naming itself as base would re-enter its own call_once and never finish.
                // Where asserts are compiled out, the condition below leaves such a base, or a
                // missing one, out of the list.
                assert(base && base != this &&
                       "a reflected base must be registered too: add its ZARNITH_REFLECT_* line to its source file");
                if (base && base != this) info.m_Bases.push_back(base->Info());
            }
            info.m_Properties = m_Members();
        });
    });
    return m_Info;
}

// ---------------------------------------------------------------------------------------------
// Enumerations: registered under their type-name strings, then filled with the names in order.

namespace {

// Only the pointer is stored, so the constructors may fill in their names after this call.
void RegisterNames(EnumReflection* self, std::string_view typeName) {
    ComponentRegistry::RegisterEnum(std::string(typeName), self);
}

}  // namespace

// A name's position stands for its value, here 0 for Orthographic and 1 for Perspective. Inserting
// a name in the middle shifts the meaning of those after it; this holds for each list below.
CameraProjectionModeEnum::CameraProjectionModeEnum() {
    RegisterNames(this, type_names::kCameraProjectionMode);
    m_Names = {"Orthographic", "Perspective"};
}

TilingAxisEnum::TilingAxisEnum() {
    RegisterNames(this, type_names::kTilingAxis);
    m_Names = {"XY", "XZ", "YZ"};
}

TilingModeEnum::TilingModeEnum() {
    RegisterNames(this, type_names::kTilingMode);
    m_Names = {"Mirror", "Repeat"};
}

TextAnchorPointEnum::TextAnchorPointEnum() {
    RegisterNames(this, type_names::kTextAnchorPoint);
    // Clockwise from the top left corner, values 0 to 7, with Center last as 8.
    m_Names = {"TopLeft", "Top", "TopRight", "Right", "BottomRight", "Bottom", "BottomLeft", "Left", "Center"};
}

CollisionShapeTypeEnum::CollisionShapeTypeEnum() {
    RegisterNames(this, type_names::kCollisionShapeType);
    m_Names = {"SPHERE", "CAPSULE", "CONVEX_POLY"};
}

// Not interchangeable with the list above: SPHERE is 0 there and 2 here.
CollisionShapeEnum::CollisionShapeEnum() {
    RegisterNames(this, type_names::kCollisionShape);
    m_Names = {"TRIANGLE", "CAPSULE", "SPHERE", "BOX", "CONVEX_MESH", "PLANE"};
}

BodytypeEnum::BodytypeEnum() {
    RegisterNames(this, type_names::kBodytype);
    m_Names = {"STATIC", "DYNAMIC"};
}

namespace {
// Constructing these objects is what registers the enumerations. They look unreferenced but must
// stay, with static lifetime, because the registry holds their addresses.
CameraProjectionModeEnum s_CameraProjectionModeEnum;
TilingAxisEnum s_TilingAxisEnum;
TilingModeEnum s_TilingModeEnum;
TextAnchorPointEnum s_TextAnchorPointEnum;
CollisionShapeTypeEnum s_CollisionShapeTypeEnum;
CollisionShapeEnum s_CollisionShapeEnum;
BodytypeEnum s_BodytypeEnum;
}  // namespace
