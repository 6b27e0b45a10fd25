// Registry behaviour: first registration wins, descriptions carry complete base copies whatever
// the order of registration, the seven enumerations, the exclusion rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/ComponentRegistration.h"
#include "scene/ComponentRegistry.h"
#include "scene/GameObject.h"
#include "scene/IComponent.h"
#include "scene/Transform.h"

namespace {

// A chain registered derived-first, so completion cannot rely on registration order.
struct ChainBase : IComponent {
    ChainBase() : IComponent("ChainBase", nullptr) {}
    float m_Level = 0.0f;
};
// Adds no members, so the tests can see that a class without properties still keeps its place in
// the chain between ChainLeaf and ChainBase.
struct ChainMiddle : ChainBase {};
struct ChainLeaf : ChainMiddle {
    std::int32_t m_Count = 0;
    // Three floats, hence the size of 12 the chain test expects. The expected offset is measured
    // in a real ChainLeaf, so a change of layout does not need a new number there.
    TVector3<float> m_Where;
};

}  // namespace

// These three lines must stay in this order, leaf before its bases. With the bases registered
// first, a registry that copied base descriptions at registration would pass too, and the chain
// test would prove nothing about later completion.
ZARNITH_REFLECT_ABSTRACT(ChainLeaf, ChainMiddle, ZARNITH_PROPERTY(m_Count), ZARNITH_PROPERTY(m_Where));
ZARNITH_REFLECT_ABSTRACT(ChainMiddle, ChainBase);
ZARNITH_REFLECT_ABSTRACT(ChainBase, IComponent, ZARNITH_PROPERTY(m_Level));

namespace {

// An enumeration description with freely chosen names, for offering the registry a rival entry. It
// stores the pointers it is given, so the names must outlive it; string literals do.
class NamesOnly final : public EnumReflection {
public:
    explicit NamesOnly(std::vector<const char*> names) { m_Names = std::move(names); }
};

// Byte distance from the start of object to member, the measured counterpart of
// PropertyInfo::m_Offset. member must be a reference into object itself; a copy would give a
// meaningless distance.
template <typename Object, typename Member>
std::uint32_t OffsetIn(const Object& object, const Member& member) {
    return static_cast<std::uint32_t>(reinterpret_cast<const char*>(&member) - reinterpret_cast<const char*>(&object));
}

std::vector<std::string> MemberNames(const std::vector<PropertyInfo>& props) {
    std::vector<std::string> out;
    for (const PropertyInfo& p : props) out.push_back(p.m_MemberName);
    return out;
}

TEST(ComponentRegistry, IComponentDescribesNameAndOwner) {
    const ComponentReflection* r = ComponentRegistry::FindReflection("IComponent");
    ASSERT_NE(r, nullptr);
    EXPECT_FALSE(r->IsInstantiable());
    EXPECT_TRUE(r->GetBases().empty());
    EXPECT_EQ(ComponentRegistry::FindFactory("IComponent"), nullptr);

    const std::vector<PropertyInfo> props = r->GetProperties();
    ASSERT_EQ(props.size(), 2u);
    EXPECT_EQ(props[0].m_MemberName, "m_Name");
    EXPECT_EQ(props[0].m_TypeName, type_names::kString);
    // IComponent is measured through a derived object. That works because the IComponent part lies
    // at the start of Sample, so offsets from sample equal offsets within IComponent.
    struct Sample : IComponent {
        Sample() : IComponent("Sample", nullptr) {}
    } sample;
    EXPECT_EQ(props[0].m_Offset, OffsetIn(sample, sample.m_Name));
    EXPECT_EQ(props[1].m_Offset, OffsetIn(sample, sample.m_OwnerObject));
    EXPECT_EQ(props[1].m_MemberName, "m_OwnerObject");
    // Type names follow the MSVC spelling, __ptr64 included, and the size of 8 below is that of a
    // 64-bit pointer. IsExcludedTypeName is true for this very name, yet the member is listed:
    // exclusion does not remove it from the description.
    EXPECT_EQ(props[1].m_TypeName, "class GameObject * __ptr64");
    EXPECT_EQ(props[1].m_Size, 8u);
}

TEST(ComponentRegistry, BaseCopiesAreCompleteAndDeepWhateverTheRegistrationOrder) {
    const ComponentReflection* leaf = ComponentRegistry::FindReflection("ChainLeaf");
    ASSERT_NE(leaf, nullptr);
    // One description holds the whole ancestry: m_Bases contains ReflectionInfo values that have
    // their own m_Bases. The references middle and base below point into info, so info must
    // outlive them.
    const ReflectionInfo info = leaf->GetInfo();
    EXPECT_EQ(info.m_ClassName, "ChainLeaf");
    EXPECT_EQ(MemberNames(info.m_Properties), (std::vector<std::string>{"m_Count", "m_Where"}));
    EXPECT_EQ(info.m_Properties[1].m_TypeName, "struct TVector3<float>");
    EXPECT_EQ(info.m_Properties[1].m_Size, 12u);
    ChainLeaf leafObject;
    EXPECT_EQ(info.m_Properties[1].m_Offset, OffsetIn(leafObject, leafObject.m_Where));

    ASSERT_EQ(info.m_Bases.size(), 1u);
    const ReflectionInfo& middle = info.m_Bases[0];
    EXPECT_EQ(middle.m_ClassName, "ChainMiddle");
    EXPECT_TRUE(middle.m_Properties.empty());
    ASSERT_EQ(middle.m_Bases.size(), 1u);
    const ReflectionInfo& base = middle.m_Bases[0];
    EXPECT_EQ(base.m_ClassName, "ChainBase");
    EXPECT_EQ(MemberNames(base.m_Properties), (std::vector<std::string>{"m_Level"}));
    ASSERT_EQ(base.m_Bases.size(), 1u);
    EXPECT_EQ(base.m_Bases[0].m_ClassName, "IComponent");
    EXPECT_EQ(MemberNames(base.m_Bases[0].m_Properties), (std::vector<std::string>{"m_Name", "m_OwnerObject"}));
    EXPECT_TRUE(base.m_Bases[0].m_Bases.empty());
}

TEST(ComponentRegistry, SecondRegistrationUnderANameIsIgnored) {
    ComponentReflection* first = ComponentRegistry::FindReflection("ChainBase");
    ASSERT_NE(first, nullptr);
    // ChainLeaf's description is a different object, so a registry that let the later call win
    // would return another pointer in the next line.
    ComponentRegistry::RegisterReflection("ChainBase", ComponentRegistry::FindReflection("ChainLeaf"));
    EXPECT_EQ(ComponentRegistry::FindReflection("ChainBase"), first);

    // Static, so that the pointer handed to RegisterEnum stays valid after the test even if the
    // registry were to keep it.
    static NamesOnly other({"A", "B"});
    EnumReflection* body = ComponentRegistry::FindEnum("enum Bodytype");
    ComponentRegistry::RegisterEnum("enum Bodytype", &other);
    EXPECT_EQ(ComponentRegistry::FindEnum("enum Bodytype"), body);
}

// The engine's own classes: creatable flags, factories and base chains.
TEST(ComponentRegistry, EngineClassTable) {
    // Used twice: for Camera's own row and, at the end, for the copy of Camera inside
    // EditorCamera. A newly registered member of Camera must be added here at its place in the
    // order.
    const std::vector<std::string> kCameraMembers = {"m_ProjectionMode", "m_IsMainCamera", "m_IsUICamera", "m_ViewportSize", "m_ViewportOffset",
                                        "m_OrthoVerticalSize", "m_FieldOfView", "m_NearPlane", "m_FarPlane", "m_FogColor",
                                        "m_FogAttenuation", "m_Gamma", "m_Exposure", "m_EnablePostProcessing",
                                        "m_SkyboxTexture", "m_SkyboxColor", "m_AmbientColor", "m_LightAttenuation",
                                        "m_LookAtDirection", "m_CameraUp", "m_EnableBloom", "m_EnableSSAO"};
    struct Case {
        const char* name;
        bool creatable;
        std::vector<std::string> baseChain;  // the first base of each description, down to the root
        std::vector<std::string> members;
    };
    // The last column lists what a class registers itself, not what it inherits: EditorCamera's is
    // empty though its Camera base has many members. LuaScript and ParticleEmitter have no
    // described base, so the chains of the box and circle emitters stop at ParticleEmitter and do
    // not reach IComponent.
    const Case cases[] = {
        {"IComponent", false, {}, {"m_Name", "m_OwnerObject"}},
        {"Transform", true, {"IComponent"}, {"m_WorldPosition", "m_WorldRotation", "m_WorldScale"}},
        {"ReactiveComponent", true, {"IComponent"}, {}},
        {"Camera", true, {"IComponent"}, kCameraMembers},
        {"EditorCamera", true, {"Camera", "IComponent"}, {}},
        {"LuaScript", true, {}, {"filename"}},
        {"ParticleEmitter", false, {}, {"m_emitRate", "m_texture", "m_endTexture", "m_TextureFade", "m_startMinColor", "m_startMaxColor", "m_endMinColor", "m_endMaxColor", "m_minSize", "m_maxSize", "m_gravity", "m_affectedByAttractor", "m_affectedByFloor", "m_affectedByAllAttractor", "m_floorHeight"}},
        {"BoxParticleEmitter", true, {"ParticleEmitter"}, {"m_pos", "m_startPosOffset", "m_minVel", "m_maxVel", "m_minTime", "m_maxTime"}},
        {"CircleParticleEmitter", true, {"ParticleEmitter"}, {"m_radX", "m_radY", "m_radZ", "m_center", "m_startPosOffset", "m_minVel", "m_maxVel", "m_minTime", "m_maxTime"}},
        {"LightBase", false, {"IComponent"}, {"m_Intensity", "m_LightColor", "m_CastShadows", "m_ShadowResolution", "m_ShadowBias"}},
        {"DirectionalLight", true, {"LightBase", "IComponent"}, {"m_Direction", "m_ShadowDistance"}},
        {"PointLight", true, {"LightBase", "IComponent"}, {}},
        {"MeshRenderer", true, {"IComponent"}, {"m_Mesh", "m_MeshColor", "m_DiffuseTexture", "m_NormalTexture", "m_SpecularTexture", "m_EmissiveEnabled", "m_EmissiveTexture", "m_EmissiveColor", "m_CastShadow", "m_TilingEnabled", "m_TilingAxis", "m_TilingMode", "m_TilingSize"}},
        {"SpotLight", true, {"LightBase", "IComponent"}, {"m_Direction", "m_InnerAngle", "m_OuterAngle", "m_FalloffExponent"}},
    };
    for (const Case& c : cases) {
        const ComponentReflection* r = ComponentRegistry::FindReflection(c.name);
        ASSERT_NE(r, nullptr) << c.name;
        // Three sources must agree on whether a class can be created: the reflection object, the
        // flag in its description and the presence of a factory.
        EXPECT_EQ(r->IsInstantiable(), c.creatable) << c.name;
        EXPECT_EQ(r->GetInfo().m_IsInstantiable, c.creatable) << c.name;
        EXPECT_EQ(ComponentRegistry::FindFactory(c.name) != nullptr, c.creatable) << c.name;
        EXPECT_EQ(MemberNames(r->GetProperties()), c.members) << c.name;

        std::vector<std::string> chain;
        // Follows the bases down to the root. For DirectionalLight, the vector holds LightBase,
        // then IComponent, then nothing, which gives the chain LightBase, IComponent.
        for (std::vector<ReflectionInfo> bases = r->GetBases(); !bases.empty();) {
            ASSERT_EQ(bases.size(), 1u) << c.name;
            chain.push_back(bases[0].m_ClassName);
            // The copy is needed: bases[0].m_Bases is part of an element of bases, and assigning
            // it to bases directly would overwrite the vector that holds the source.
            const std::vector<ReflectionInfo> next = bases[0].m_Bases;
            bases = next;
        }
        EXPECT_EQ(chain, c.baseChain) << c.name;
    }
    // The copy of Camera inside EditorCamera's description is complete.
    const ReflectionInfo& camera = ComponentRegistry::FindReflection("EditorCamera")->Info().m_Bases.at(0);
    EXPECT_EQ(MemberNames(camera.m_Properties), kCameraMembers);
    EXPECT_EQ(MemberNames(camera.m_Bases.at(0).m_Properties), (std::vector<std::string>{"m_Name", "m_OwnerObject"}));
}

TEST(ComponentRegistry, ASecondFactoryUnderTransformIsIgnored) {
    ComponentFactory* first = ComponentRegistry::FindFactory("Transform");
    ASSERT_NE(first, nullptr);
    ComponentRegistry::RegisterFactory("Transform", ComponentRegistry::FindFactory("ReactiveComponent"));
    EXPECT_EQ(ComponentRegistry::FindFactory("Transform"), first);
}

TEST(ComponentRegistry, FactoriesMapOntoTheComponentTemplates) {
    GameObject object(nullptr, 0);
    const ComponentFactory* factory = ComponentRegistry::FindFactory("Transform");
    IComponent* a = factory->Add(&object);
    IComponent* b = factory->Add(&object);  // always adds
    EXPECT_NE(a, b);
    EXPECT_NE(dynamic_cast<Transform*>(a), nullptr);
    // With two Transforms present, get-or-add returns the one added first, and Remove takes that
    // one too, leaving b.
    EXPECT_EQ(factory->GetOrAdd(&object), a);
    factory->Remove(&object);
    EXPECT_EQ(object.m_Components, (std::vector<IComponent*>{b}));
    // Remove does not destroy the component at once: a moves from m_Components to
    // m_PendingDeletion.
    EXPECT_EQ(object.m_PendingDeletion, (std::vector<IComponent*>{a}));

    // Camera's get-or-add finds an editor camera too.
    GameObject viewer(nullptr, 0);
    IComponent* editor = ComponentRegistry::FindFactory("EditorCamera")->Add(&viewer);
    EXPECT_EQ(ComponentRegistry::FindFactory("Camera")->GetOrAdd(&viewer), editor);
    EXPECT_EQ(viewer.m_Components.size(), 1u);
}

TEST(ComponentRegistry, LookupOfAnUnknownNameFindsNothing) {
    EXPECT_EQ(ComponentRegistry::FindReflection("NoSuchClass"), nullptr);
    EXPECT_EQ(ComponentRegistry::FindFactory("NoSuchClass"), nullptr);
    EXPECT_EQ(ComponentRegistry::FindReflection("icomponent"), nullptr);  // names are case-sensitive
}

TEST(EnumReflection, SevenEnumerationsWithTheirNamesInOrder) {
    // A map, so the order in which enumerations are registered does not matter, while the names
    // within each one must match in order. TextAnchorPoint, for example, runs clockwise from
    // TopLeft and ends with Center.
    const std::map<std::string, std::vector<std::string>> expected = {
        {"enum CameraProjectionMode", {"Orthographic", "Perspective"}},
        {"enum TilingAxis", {"XY", "XZ", "YZ"}},
        {"enum TilingMode", {"Mirror", "Repeat"}},
        {"enum TextAnchorPoint",
         {"TopLeft", "Top", "TopRight", "Right", "BottomRight", "Bottom", "BottomLeft", "Left", "Center"}},
        {"enum CollisionShapeType", {"SPHERE", "CAPSULE", "CONVEX_POLY"}},
        {"enum CollisionShape", {"TRIANGLE", "CAPSULE", "SPHERE", "BOX", "CONVEX_MESH", "PLANE"}},
        {"enum Bodytype", {"STATIC", "DYNAMIC"}},
    };
    ASSERT_NE(ComponentRegistry::Enums(), nullptr);
    std::map<std::string, std::vector<std::string>> actual;
    for (const auto& [key, names] : *ComponentRegistry::Enums())
        for (const char* n : names->GetNames()) actual[key].push_back(n);
    EXPECT_EQ(actual, expected);
}

TEST(TypeNames, ExclusionRule) {
    struct Case {
        const char* type;
        bool excluded;
    };
    // Pointers are excluded with or without __ptr64, and so are the vector and the shared_ptr.
    // Being a template is not the reason: TVector3<float> and ResourceHandle<class Texture> are
    // not excluded.
    const Case cases[] = {
        {"class GameObject * __ptr64", true},
        {"class std::vector<int>", true},
        {"class std::shared_ptr<Foo>", true},
        {"class Something*", true},
        {"class std::basic_string<char,struct std::char_traits<char>,class std::allocator<char> >", false},
        {"class std::basic_string<char>", true},  // only the exact string spelling is excepted
        {"struct TVector3<float>", false},
        {"class ResourceHandle<class Texture>", false},
        {"float", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsExcludedTypeName(c.type), c.excluded) << c.type;
}

}  // namespace
