// The three name maps through which levels, prefabs and component copies find component classes
// and enumerations: class name to factory, class name to reflection, enumeration type-name string
// to enumerator names. Filled by static registration before main runs; only read afterwards.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "scene/Reflection.h"

class ComponentRegistry {
public:
    // Byte-wise ordered, looked up with any string view.
    using FactoryMap = std::map<std::string, ComponentFactory*, std::less<>>;
    using ReflectionMap = std::map<std::string, ComponentReflection*, std::less<>>;
    using EnumMap = std::map<std::string, EnumReflection*, std::less<>>;

    // Create the map at the first call, then insert the pair unless the key is already present
    // (a second registration under a name is ignored, silently).
    static void RegisterFactory(const std::string& className, ComponentFactory* factory);
    static void RegisterReflection(const std::string& className, ComponentReflection* reflection);
    static void RegisterEnum(const std::string& typeName, EnumReflection* names);

    // Null when nothing is registered under the name.
    static ComponentFactory* FindFactory(std::string_view className);
    static ComponentReflection* FindReflection(std::string_view className);
    static EnumReflection* FindEnum(std::string_view typeName);

    // The maps, possibly null before anything registered.
    static const FactoryMap* Factories() { return s_Factories; }
    static const ReflectionMap* Reflections() { return s_Reflections; }
    static const EnumMap* Enums() { return s_Enums; }

    // The application creates whichever map static registration did not create, and deletes the
    // three at shutdown (not the registered objects, which are static). A map created after
    // DeleteMaps holds again everything registered so far, since registration does not run again.
    static void CreateMaps();
    static void DeleteMaps();

private:
    // Plain pointers are zero before any dynamic initialisation, so registering from any source
    // file's static initialisers is safe whatever the order.
    static FactoryMap* s_Factories;
    static ReflectionMap* s_Reflections;
    static EnumMap* s_Enums;
};
