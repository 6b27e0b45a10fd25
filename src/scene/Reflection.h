// Run-time descriptions of component classes and enumerations: the members a level file may name
// (name, fixed type-name string, byte offset and size), the base classes' descriptions, the
// per-class factories that create components by name, and the enumerator names.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/Vector.h"

class GameObject;
class IComponent;

// One reflected member of a class.
struct PropertyInfo {
    std::string m_MemberName;  // as written in files, e.g. m_WorldPosition or info_.volume_
    std::string m_TypeName;    // one of the fixed type-name strings below
    std::uint32_t m_Offset = 0;
    std::uint32_t m_Size = 0;
};

// One class: its own members in the class's order and complete copies of its direct bases.
struct ReflectionInfo {
    ReflectionInfo() = default;
    // Starts empty and not creatable, then lets the class's filler set everything.
    explicit ReflectionInfo(const std::function<void(ReflectionInfo&)>& filler) { filler(*this); }

    std::string m_ClassName;
    std::vector<PropertyInfo> m_Properties;
    bool m_IsInstantiable = false;
    std::vector<ReflectionInfo> m_Bases;
};

// Abstract description of one component class. The objects are static and never deleted, so the
// destructor is protected and not virtual.
class ComponentReflection {
public:
    virtual std::vector<PropertyInfo> GetProperties() const = 0;
    virtual std::vector<ReflectionInfo> GetBases() const = 0;
    virtual bool IsInstantiable() const = 0;
    virtual ReflectionInfo GetInfo() const = 0;
    // The same description without a copy, for the readers that walk it per element.
    virtual const ReflectionInfo& Info() const = 0;

protected:
    ComponentReflection() = default;
    ~ComponentReflection() = default;
};

// Adds, removes or finds a component of one class on a game object.
class ComponentFactory {
public:
    // Always adds a new component, also when the object already has one.
    virtual IComponent* Add(GameObject* object) const = 0;
    virtual void Remove(GameObject* object) const = 0;
    // The object's first component of the class, or a new one.
    virtual IComponent* GetOrAdd(GameObject* object) const = 0;

protected:
    ComponentFactory() = default;
    ~ComponentFactory() = default;
};

// The enumerator names of one enumeration, in value order.
class EnumReflection {
public:
    virtual std::vector<const char*> GetNames() const { return m_Names; }

protected:
    EnumReflection() = default;
    ~EnumReflection() = default;
    std::vector<const char*> m_Names;
};

class CameraProjectionModeEnum final : public EnumReflection { public: CameraProjectionModeEnum(); };
class TilingAxisEnum final : public EnumReflection { public: TilingAxisEnum(); };
class TilingModeEnum final : public EnumReflection { public: TilingModeEnum(); };
class TextAnchorPointEnum final : public EnumReflection { public: TextAnchorPointEnum(); };
class CollisionShapeTypeEnum final : public EnumReflection { public: CollisionShapeTypeEnum(); };
class CollisionShapeEnum final : public EnumReflection { public: CollisionShapeEnum(); };
class BodytypeEnum final : public EnumReflection { public: BodytypeEnum(); };

// ---------------------------------------------------------------------------------------------
// Type-name strings. Level files carry these exact spellings, compared byte for byte, so they are
// fixed here and never derived from the compiler's type information.
namespace type_names {
inline constexpr std::string_view kBool = "bool";
inline constexpr std::string_view kInt = "int";
inline constexpr std::string_view kFloat = "float";
inline constexpr std::string_view kVector2Int = "struct TVector2<int>";
inline constexpr std::string_view kVector2Float = "struct TVector2<float>";
inline constexpr std::string_view kVector3Float = "struct TVector3<float>";
inline constexpr std::string_view kVector4Float = "struct TVector4<float>";
inline constexpr std::string_view kCameraProjectionMode = "enum CameraProjectionMode";
inline constexpr std::string_view kTilingAxis = "enum TilingAxis";
inline constexpr std::string_view kTilingMode = "enum TilingMode";
inline constexpr std::string_view kTextAnchorPoint = "enum TextAnchorPoint";
inline constexpr std::string_view kBodytype = "enum Bodytype";
inline constexpr std::string_view kCollisionMeshType2D = "enum COLLISIONMESHTYPE_2D";
inline constexpr std::string_view kCollisionShapeType = "enum CollisionShapeType";
inline constexpr std::string_view kCollisionShape = "enum CollisionShape";
inline constexpr std::string_view kTextureHandle = "class ResourceHandle<class Texture>";
inline constexpr std::string_view kMeshHandle = "class ResourceHandle<class Mesh>";
inline constexpr std::string_view kAnimationSetHandle = "class ResourceHandle<class AnimationSet>";
inline constexpr std::string_view kFontHandle = "class ResourceHandle<class Font>";
inline constexpr std::string_view kString =
    "class std::basic_string<char,struct std::char_traits<char>,class std::allocator<char> >";
inline constexpr std::string_view kGameObjectPointer = "class GameObject * __ptr64";
}  // namespace type_names

// A member is stored in files and copied between components only when its type-name string
// holds none of "ptr", "std::" and "*"; the string type is the one exception.
inline bool IsExcludedTypeName(std::string_view typeName) {
    if (typeName == type_names::kString) return false;
    return typeName.find('*') != std::string_view::npos || typeName.find("ptr") != std::string_view::npos ||
           typeName.find("std::") != std::string_view::npos;
}

// The fixed spelling of a reflected member type. Only the types given a spelling can be
// reflected: a member of any other type does not compile.
template <typename T>
struct ReflectedType;

// Gives a type its spelling and ties it to the number of bytes the files store for it. The owner
// of an enumeration or handle type uses this next to the type's definition.
#define ZARNITH_REFLECTED_TYPE(Type, Spelling, Bytes)                                          \
    template <>                                                                                \
    struct ReflectedType<Type> {                                                               \
        static_assert(sizeof(Type) == (Bytes), #Type " must occupy the bytes the files store"); \
        static constexpr std::string_view kName = (Spelling);                                  \
    }

ZARNITH_REFLECTED_TYPE(bool, type_names::kBool, 1);
ZARNITH_REFLECTED_TYPE(std::int32_t, type_names::kInt, 4);
ZARNITH_REFLECTED_TYPE(float, type_names::kFloat, 4);
ZARNITH_REFLECTED_TYPE(TVector3<float>, type_names::kVector3Float, 12);
ZARNITH_REFLECTED_TYPE(TVector4<float>, type_names::kVector4Float, 16);
ZARNITH_REFLECTED_TYPE(GameObject*, type_names::kGameObjectPointer, 8);

template <>
struct ReflectedType<TVector2<int>> {
    static_assert(sizeof(TVector2<int>) == 8, "TVector2<int> must occupy the bytes the files store");
    static constexpr std::string_view kName = type_names::kVector2Int;
};
template <>
struct ReflectedType<TVector2<float>> {
    static_assert(sizeof(TVector2<float>) == 8, "TVector2<float> must occupy the bytes the files store");
    static constexpr std::string_view kName = type_names::kVector2Float;
};
// The string is stored as its text, not as bytes.
template <>
struct ReflectedType<std::string> {
    static constexpr std::string_view kName = type_names::kString;
};

// The reflection object behind every registered component class: answers from one description
// that is completed on first use. A base's description is copied in only then, after every static
// registration has run, so the order in which source files initialise does not matter.
class StaticComponentReflection : public ComponentReflection {
public:
    using MemberList = std::vector<PropertyInfo> (*)();

    // Registers itself under className. baseName is null for a class without a reflected base.
    StaticComponentReflection(const char* className, const char* baseName, bool creatable, MemberList members);

    std::vector<PropertyInfo> GetProperties() const override { return Info().m_Properties; }
    std::vector<ReflectionInfo> GetBases() const override { return Info().m_Bases; }
    bool IsInstantiable() const override { return m_Creatable; }
    ReflectionInfo GetInfo() const override { return Info(); }
    const ReflectionInfo& Info() const override;

protected:
    ~StaticComponentReflection() = default;

private:
    const char* m_ClassNameText;
    const char* m_BaseName;
    bool m_Creatable;
    MemberList m_Members;
    mutable std::once_flag m_Once;
    mutable ReflectionInfo m_Info;
};

// Marks a class whose description lists no base.
struct NoReflectedBase {};

namespace reflection_detail {

template <typename Base>
constexpr const char* BaseName(const char* spelled) {
    if constexpr (std::is_same_v<Base, NoReflectedBase>) {
        (void)spelled;
        return nullptr;
    } else {
        return spelled;
    }
}

template <typename T>
PropertyInfo MakeProperty(const char* name, std::size_t offset) {
    return PropertyInfo{name, std::string(ReflectedType<T>::kName), static_cast<std::uint32_t>(offset),
                        static_cast<std::uint32_t>(sizeof(T))};
}

}  // namespace reflection_detail
