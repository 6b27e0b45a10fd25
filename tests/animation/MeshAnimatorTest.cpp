// MeshAnimator and AnimationSystem: playing, ticks and cross-fades, bone objects and riders, the
// rebuild from the mesh, the idle cases, the dealing of animators to workers and the failures a
// script or a bad file can cause. Everything runs through AnimationSystem::Update on a real pool.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "animation/AnimationSet.h"
#include "animation/AnimationSystem.h"
#include "animation/MeshAnimator.h"
#include "core/ThreadPool.h"
#include "rendering/MeshRenderer.h"
#include "resources/Mesh.h"
#include "resources/ResourceManager.h"
#include "resources/ResourcePaths.h"
#include "scene/ComponentRegistry.h"
#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/LevelLoader.h"
#include "scene/Scene.h"
#include "scene/Transform.h"
#include "support/CaptureStdout.h"
#include "support/TempWorkDir.h"

using testing_support::CaptureStdout;

namespace {

// Root (node 0) with the two hands below it; both hands are bones.
MeshData ThreeNodeSkeleton() {
    // Bone and node numbers differ because the root has no bone: Hand_L is bone 0 but node 1. Each
    // map has to repeat the positions in its list.
    MeshData data;
    data.m_Bones = {{"Hand_L", TMatrix4::Identity()}, {"Hand_R", TMatrix4::Identity()}};
    data.m_BoneMap = {{"Hand_L", 0}, {"Hand_R", 1}};
    data.m_Nodes = {{"Root", {1, 2}, {1, 1, 1}, {0, 0, 0, 1}, {0, 0, 0}},
                    {"Hand_L", {}, {1, 1, 1}, {0, 0, 0, 1}, {1, 0, 0}},
                    {"Hand_R", {}, {1, 1, 1}, {0, 0, 0, 1}, {-1, 0, 0}}};
    data.m_NodeMap = {{"Root", 0}, {"Hand_L", 1}, {"Hand_R", 2}};
    return data;
}

// One channel for Hand_L whose position track is given.
Animation HandAnimation(const std::string& name, float ticksPerSecond, float duration, std::vector<VectorKey> positions) {
    Animation animation;
    animation.m_Name = name;
    animation.m_TicksPerSecond = ticksPerSecond;
    animation.m_Duration = duration;
    // The reference stays valid because no second channel is added after it. The sampled position
    // replaces the x of 1 that the node itself carries, so a key of 0 puts the hand at 0 and not
    // at 1.
    AnimationChannel& channel = animation.m_Channels.emplace_back();
    channel.m_NodeName = "Hand_L";
    channel.m_PositionKeys = std::move(positions);
    // Scale and rotation have one key each and therefore stay constant, which leaves the x
    // position as the one thing that changes with the tick.
    channel.m_ScaleKeys = {{0, 1, 1, 1}};
    channel.m_RotationKeys = {{0, 0, 0, 0, 1}};
    animation.m_ChannelIndex = {{"Hand_L", 0}};
    return animation;
}

// The size before the push is the index the new entry will get, so the index has to be recorded
// first. The name is also copied into both places before the animation is moved away. With a
// repeated name, try_emplace keeps the index of the first entry.
void Fill(AnimationSet& set, std::vector<Animation> animations) {
    for (Animation& animation : animations) {
        set.m_AnimationIndex.try_emplace(animation.m_Name, static_cast<std::int32_t>(set.m_Animations.size()));
        set.m_Names.push_back(animation.m_Name);
        set.m_Animations.push_back(std::move(animation));
    }
}

// These pointers own nothing. They stay usable until the object is destroyed and the layer's
// EndFrame has run, or until a component is removed from it.
struct Rig {
    GameObject* object;
    MeshRenderer* renderer;
    MeshAnimator* animator;
};

// Gives each test its own manager, mesh, set, pool, system and layer, so a test may edit the
// shared set or mesh without affecting the next one. The system is installed as the global
// instance before the layer exists, because animators list themselves there when they become
// active.
class MeshAnimatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetResourcePaths();
        m_Manager = std::make_unique<ResourceManager>();
        m_Mesh = m_Manager->Create<Mesh>("Rig", "");
        m_Mesh.GetResource()->SetSkeleton(ThreeNodeSkeleton());
        m_Set = m_Manager->Create<AnimationSet>("Moves", "");
        // Wave moves the left hand along x by one unit per tick; Hold keeps it at x = 100.
        Fill(*m_Set.GetResource(), {HandAnimation("Wave", 30, 10, {{0, 0, 0, 0}, {10, 10, 0, 0}}),
                                    HandAnimation("Hold", 0, 10, {{0, 100, 0, 0}})});
        m_System.SetThreadPool(&m_Pool);
        AnimationSystem::SetInstance(&m_System);
        m_Layer = std::make_unique<Layer>(nullptr, 0, "Fixture", false);
    }
    void TearDown() override {
        // The layer goes first, while the system instance and the resources that its animators
        // refer to are still there.
        m_Layer.reset();
        AnimationSystem::SetInstance(nullptr);
        m_Manager.reset();
        ResetResourcePaths();
    }

    // A given object is reused and the name is then ignored. Such an object can be a bone object
    // that already has a Transform, hence GetOrAddComponent. No bone objects are made here: that
    // happens in the first Frame, so a test can still swap the mesh or fill the layer in between.
    Rig MakeRig(const std::string& name, GameObject* object = nullptr) {
        if (!object) object = m_Layer->Create(name);
        object->GetOrAddComponent<Transform>();
        MeshRenderer* renderer = object->AddComponent<MeshRenderer>();
        renderer->m_Mesh = m_Mesh;
        MeshAnimator* animator = object->AddComponent<MeshAnimator>();
        animator->SetAnimationSet(m_Set);
        return {object, renderer, animator};
    }

    void Frame(float dt) { m_System.Update(dt); }

    // Matrix 0 belongs to Hand_L, and element 12 is its x translation. The root and the bone's own
    // matrix are identities, so the value equals the sampled x directly. With no matrices, at()
    // throws instead of reading past the end.
    static float HandX(const MeshAnimator* animator) { return animator->GetFinalMatrices().at(0)[12]; }

    testing_support::TempWorkDir m_Dir;
    std::unique_ptr<ResourceManager> m_Manager;
    ResourceHandle<Mesh> m_Mesh;
    ResourceHandle<AnimationSet> m_Set;
    // Declared before m_System and so destroyed after it, which keeps the pool alive for as long
    // as the system holds its address.
    ThreadPool m_Pool{4};
    AnimationSystem m_System;
    std::unique_ptr<Layer> m_Layer;
};

// The type names put into the level text contain angle brackets, and a raw "<" is not allowed
// inside an XML attribute value.
std::string Escaped(std::string text) {
    std::string out;
    for (char c : text) {
        if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else {
            out += c;
        }
    }
    return out;
}

// Writes 16 decimal bytes, the size the reflection lists for a handle: eight zeros, then the GUID
// with its lowest byte first. A GUID of 258 ends in 2,1,0,0,0,0,0,0.
std::string HandleBytes(std::uint64_t guid) {
    std::string bytes = "0,0,0,0,0,0,0,0";
    for (int i = 0; i < 8; ++i) {
        bytes += ',';
        bytes += std::to_string((guid >> (8 * i)) & 0xff);
    }
    return bytes;
}

TEST_F(MeshAnimatorTest, TheReflectionListsTheStoredMembers) {
    const ComponentReflection* reflection = ComponentRegistry::FindReflection("MeshAnimator");
    ASSERT_NE(reflection, nullptr);
    ASSERT_NE(ComponentRegistry::FindFactory("MeshAnimator"), nullptr);
    EXPECT_TRUE(reflection->IsInstantiable());
    ASSERT_EQ(reflection->GetBases().size(), 1u);
    EXPECT_EQ(reflection->GetBases()[0].m_ClassName, "IComponent");
    const std::vector<std::tuple<std::string, std::string, std::uint32_t>> expected = {
        {"m_IsPlaying", "bool", 1},
        {"m_AnimationSet", "class ResourceHandle<class AnimationSet>", 16},
        {"m_AnimationTimeScale", "float", 4},
        {"m_CurrentAnimationTick", "float", 4},
        {"m_CrossFadeAnimations", "bool", 1},
        {"m_CrossFadeDuration", "float", 4}};
    // The whole list is compared in order, so adding, moving, renaming or resizing a stored member
    // fails here. The type spelling matters too, as level files carry it in their Type attributes.
    std::vector<std::tuple<std::string, std::string, std::uint32_t>> listed;
    for (const PropertyInfo& p : reflection->GetProperties()) listed.emplace_back(p.m_MemberName, p.m_TypeName, p.m_Size);
    EXPECT_EQ(listed, expected);
}

TEST_F(MeshAnimatorTest, AnAnimatorFromALevelPlaysTheFirstAnimationFromItsStoredTick) {
    // The level gives just the set and the tick, so the other members keep their defaults. The
    // tick is a float stored lowest byte first: 0,0,160,64 is 0x40A00000, which is 5.
    m_Dir.WriteFile("Level.xml",
                    "<Lvl><Main><Hero Id=\"3\" Active=\"1\"><Transform/><MeshRenderer><m_Mesh Type=\"" +
                        Escaped("class ResourceHandle<class Mesh>") + "\" Value=\"" + HandleBytes(m_Mesh.GetGUID()) +
                        "\"/></MeshRenderer><MeshAnimator><m_AnimationSet Type=\"" +
                        Escaped("class ResourceHandle<class AnimationSet>") + "\" Value=\"" +
                        HandleBytes(m_Set.GetGUID()) +
                        "\"/><m_CurrentAnimationTick Type=\"float\" Value=\"0,0,160,64\"/></MeshAnimator></Hero></Main></Lvl>");
    std::unique_ptr<Scene> scene;
    {
        CaptureStdout quiet;
        // The loader gets a plain pointer while the test keeps ownership, so the scene outlives
        // the call and its animator can still be updated below.
        LoadLevel("Level.xml", [&scene](const std::string& name) {
            scene = std::make_unique<Scene>(name);
            return scene.get();
        });
    }
    ASSERT_EQ(m_System.GetAnimators().size(), 1u);
    MeshAnimator* animator = m_System.GetAnimators()[0];
    // Nothing in the level names an animation, so loading itself has to pick the first one of the
    // set.
    EXPECT_EQ(animator->m_CurrentAnimation, &m_Set.GetResource()->m_Animations[0]);
    Frame(0.1f);
    EXPECT_FLOAT_EQ(HandX(animator), 5.0f);  // posed at the stored tick 5, then advanced by 3
    EXPECT_FLOAT_EQ(animator->m_CurrentAnimationTick, 8.0f);
    scene.reset();
}

// The step is ticks per second * time scale * seconds, as in 30 * 2 * 0.1 = 6. From 9, a step of 2
// reaches 11 and wraps to 1 for a duration of 10; playing once wraps in the same way but also
// stops. A duration of 0 or NaN has to give tick 0, because a remainder taken by it would be NaN
// and spoil every later tick.
TEST_F(MeshAnimatorTest, TheTickAdvancesByRateTimesScaleTimesFrameAndWrapsOrStops) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct Case {
        const char* what;
        float ticksPerSecond, timeScale, dt, start, duration;
        bool playOnce;
        float tick;
        bool playing;
    } cases[] = {
        {"30 per second, twice as fast, 0.1 s", 30, 2, 0.1f, 0, 100, false, 6, true},
        {"play once past the end", 1, 1, 2, 9, 10, true, 1, false},
        {"looping past the end", 1, 1, 2, 9, 10, false, 1, true},
        {"backwards keeps the sign", 30, -1, 0.1f, 0, 10, false, -3, true},
        {"a duration of 0", 30, 1, 0.1f, 0, 0, false, 0, true},
        {"a duration that is not a number", 30, 1, 0.1f, 0, nan, false, 0, true},
    };
    for (const Case& c : cases) {
        Rig rig = MakeRig(c.what);
        // This edits the Wave that all rigs of the fixture share. It works because each case sets
        // both fields again and no other rig is alive.
        Animation& wave = m_Set.GetResource()->m_Animations[0];
        wave.m_TicksPerSecond = c.ticksPerSecond;
        wave.m_Duration = c.duration;
        rig.animator->m_AnimationTimeScale = c.timeScale;
        rig.animator->m_CurrentAnimationTick = c.start;
        rig.animator->m_PlayOnce = c.playOnce;
        rig.animator->m_CrossFadeAnimations = false;
        Frame(c.dt);
        EXPECT_NEAR(rig.animator->m_CurrentAnimationTick, c.tick, 1e-5f) << c.what;
        EXPECT_EQ(rig.animator->m_IsPlaying, c.playing) << c.what;
        // Destroy takes effect in EndFrame. Without both calls, the rigs of earlier cases would go
        // on being updated with the values of later ones.
        rig.object->Destroy();
        m_Layer->EndFrame();
    }
}

// A tick before the first key samples that key, so the hand rests at x = 0 while the tick itself
// stays negative. It does not jump to the end of the animation to play it in reverse.
TEST_F(MeshAnimatorTest, ANegativeTimeScaleHoldsTheFirstKeyPose) {
    Rig rig = MakeRig("Hero");
    rig.animator->m_CurrentAnimationTick = 5;
    rig.animator->m_AnimationTimeScale = -1;
    Frame(0.5f);  // posed at 5, then the tick goes to -10
    EXPECT_FLOAT_EQ(HandX(rig.animator), 5.0f);
    for (int frame = 0; frame < 3; ++frame) {
        Frame(0.1f);
        EXPECT_FLOAT_EQ(HandX(rig.animator), 0.0f);
    }
    EXPECT_LT(rig.animator->m_CurrentAnimationTick, 0.0f);
}

// The factor is elapsed time over duration, and the elapsed time grows after the pose has been
// made. The first frame therefore still shows the old pose in full. A frame of 0.1 s moves the
// factor by 0.2, so the default duration is 0.5 s.
TEST_F(MeshAnimatorTest, ACrossFadeBlendsByElapsedOverDurationAndFreezesWhenDisallowed) {
    for (const bool freezeAfterTwo : {false, true}) {
        Rig rig = MakeRig(freezeAfterTwo ? "Frozen" : "Fading");
        // Setting the member directly starts Hold without a cross-fade, so the first frame already
        // shows 100.
        rig.animator->m_CurrentAnimation = &m_Set.GetResource()->m_Animations[1];  // Hold: x = 100
        Frame(0.1f);
        ASSERT_FLOAT_EQ(HandX(rig.animator), 100.0f);
        // A new animation starts with a cross-fade from the pose shown (what the script API does).
        rig.animator->m_CurrentAnimation = &m_Set.GetResource()->m_Animations[0];  // Wave at tick 0: x = 0
        // Holds Wave at tick 0, where x is 0, so any change in x comes from the blend alone: 100 *
        // (1 - factor).
        rig.animator->m_AnimationTimeScale = 0;
        // The copy has to be taken before the next frame, which overwrites m_Poses with the new
        // animation's pose.
        rig.animator->m_PreviousPoses = rig.animator->m_Poses;
        rig.animator->m_IsCrossFading = true;
        rig.animator->m_CrossFadeElapsed = 0;

        const float blended[] = {100, 80, 60, 40, 20};  // factors 0, 0.2, 0.4, 0.6, 0.8
        for (int frame = 0; frame < 5; ++frame) {
            // Two frames have run, so the elapsed time stands at 0.2 s and the factor at 0.4. Once
            // fading is disallowed that time no longer grows, which keeps x at 60.
            if (freezeAfterTwo && frame == 2) rig.animator->m_CrossFadeAnimations = false;
            Frame(0.1f);
            const float expected = freezeAfterTwo && frame >= 2 ? 60.0f : blended[frame];
            EXPECT_NEAR(HandX(rig.animator), expected, 1e-3f) << frame;
        }
        // The fifth frame brings the elapsed time to 0.5 s and ends the fade. The frozen one never
        // gets there and stays marked as fading.
        EXPECT_EQ(rig.animator->m_IsCrossFading, freezeAfterTwo);
        Frame(0.1f);
        EXPECT_NEAR(HandX(rig.animator), freezeAfterTwo ? 60.0f : 0.0f, 1e-3f);
    }
}

// No pose has been shown yet, so the fade starts from poses whose scale is 0. With a sampled scale
// of 1, the second frame gives 0 + 0.2 * (1 - 0) = 0.2.
TEST_F(MeshAnimatorTest, ACrossFadeBeforeTheFirstUpdateGrowsTheModelFromNothing) {
    Rig rig = MakeRig("Hero");
    rig.animator->m_IsCrossFading = true;
    rig.animator->m_AnimationTimeScale = 0;
    Frame(0.1f);
    const Transform* hand = rig.animator->GetBoneTransforms().at(0);
    EXPECT_EQ(hand->m_WorldScale, (TVector3<float>{0, 0, 0}));
    Frame(0.1f);
    EXPECT_NEAR(hand->m_WorldScale.x, 0.2f, 1e-6f);
}

TEST_F(MeshAnimatorTest, BoneObjectsAreMadeOnceAsChildrenAndFoundAgainByARebuild) {
    Rig rig = MakeRig("Hero");
    Frame(0.1f);
    // This is a copy, so the comparison after the rebuilds is against the old pointers and not
    // against the animator's current list.
    const std::vector<GameObject*> bones = rig.animator->GetBoneObjects();
    ASSERT_EQ(bones.size(), 2u);
    EXPECT_EQ(bones[0]->m_Name, "Hand_L");
    EXPECT_EQ(bones[1]->m_Name, "Hand_R");
    for (const GameObject* bone : bones) {
        EXPECT_EQ(bone->m_ParentId, rig.object->m_Id);
        EXPECT_TRUE(bone->m_IsChild);
        EXPECT_NE(bone->GetComponent<Transform>(), nullptr);
    }
    EXPECT_EQ(rig.object->m_ChildIds, (std::vector<std::uint32_t>{bones[0]->m_Id, bones[1]->m_Id}));
    // The live count catches a rebuild that makes new bone objects and drops the old ones from the
    // list without destroying them.
    const std::size_t live = m_Layer->GetLiveObjects().size();

    // Another set (here: none, then the same again) rebuilds from the mesh.
    rig.animator->SetAnimationSet(ResourceHandle<AnimationSet>());
    Frame(0.1f);
    rig.animator->SetAnimationSet(m_Set);
    Frame(0.1f);
    EXPECT_EQ(rig.animator->GetBoneObjects(), bones);
    EXPECT_EQ(rig.object->m_ChildIds.size(), 2u);
    EXPECT_EQ(m_Layer->GetLiveObjects().size(), live);
}

TEST_F(MeshAnimatorTest, AnObjectOnABoneFollowsItExactly) {
    Rig rig = MakeRig("Hero");
    Transform* own = rig.object->GetComponent<Transform>();
    own->m_WorldPosition = {5, 0, 0};
    own->m_WorldRotation = {0, 90, 0};
    // The first frame poses at tick 3 and advances to 6. It also creates the hand that the sword
    // is attached to, so the second frame is the one that shows tick 6.
    rig.animator->m_CurrentAnimationTick = 3;
    Frame(0.1f);
    GameObject* hand = rig.animator->GetBoneObjects().at(0);
    GameObject* sword = m_Layer->Create("Sword");
    Transform* swordTransform = sword->AddComponent<Transform>();
    // The id in the hand's list is all that ties the sword to it; the sword's own parent id is not
    // set here.
    hand->m_ChildIds.push_back(sword->m_Id);
    Frame(0.1f);
    const Transform* handTransform = hand->GetComponent<Transform>();
    // Compared without a tolerance: the rider has to get the very values of the bone, since a
    // separate calculation could differ in the last bits.
    EXPECT_EQ(swordTransform->m_WorldPosition, handTransform->m_WorldPosition);
    EXPECT_EQ(swordTransform->m_WorldRotation, handTransform->m_WorldRotation);
    EXPECT_EQ(swordTransform->m_WorldScale, handTransform->m_WorldScale);
    // The hand at x = 6 of the model (tick 6), turned 90 degrees about y and moved by 5.
    EXPECT_NEAR(handTransform->m_WorldPosition.x, 5.0f, 1e-4f);
    EXPECT_NEAR(handTransform->m_WorldPosition.z, -6.0f, 1e-4f);
    // A turn of 90 degrees about y takes +x to -z, so (6, 0, 0) becomes (0, 0, -6), and adding the
    // owner's position gives (5, 0, -6).
    EXPECT_NEAR(handTransform->m_WorldRotation.y, 90.0f, 1e-3f);
}

TEST_F(MeshAnimatorTest, IdleCasesReadNoMissingData) {
    // A renderer without a mesh: the line, and no matrices.
    {
        GameObject* object = m_Layer->Create("NoMesh");
        object->AddComponent<MeshRenderer>();
        MeshAnimator* animator = object->AddComponent<MeshAnimator>();
        animator->SetAnimationSet(m_Set);
        CaptureStdout capture;
        Frame(0.1f);
        EXPECT_EQ(capture.Stop(), "ERROR: Failed to load MeshAnimator for object " + std::to_string(object->m_Id) + "\n");
        EXPECT_TRUE(animator->GetFinalMatrices().empty());
        // Removed so that this animator is gone before the next block captures its own output.
        object->Destroy();
        m_Layer->EndFrame();
    }
    // No renderer at all, a set without animations, a mesh without nodes.
    {
        GameObject* bare = m_Layer->Create("NoRenderer");
        MeshAnimator* noRenderer = bare->AddComponent<MeshAnimator>();
        noRenderer->SetAnimationSet(m_Set);

        const ResourceHandle<AnimationSet> empty = m_Manager->Create<AnimationSet>("Empty", "");
        Rig emptySet = MakeRig("EmptySet");
        // Cleared because MakeRig has already assigned a set with animations. PostLoadInit then
        // has to leave the pointer null instead of taking the first entry of an empty list.
        emptySet.animator->m_CurrentAnimation = nullptr;
        emptySet.animator->SetAnimationSet(empty);
        emptySet.animator->PostLoadInit();
        EXPECT_EQ(emptySet.animator->m_CurrentAnimation, nullptr);

        const ResourceHandle<Mesh> flat = m_Manager->Create<Mesh>("Flat", "");
        // The bones stay while the nodes go, so the matrices get a size but there is no hierarchy
        // from which to fill them.
        MeshData bonesOnly = ThreeNodeSkeleton();
        bonesOnly.m_Nodes.clear();
        bonesOnly.m_NodeMap.clear();
        flat.GetResource()->SetSkeleton(bonesOnly);
        Rig noNodes = MakeRig("NoNodes");
        noNodes.renderer->m_Mesh = flat;

        CaptureStdout capture;
        // Two frames but one expected line: a failed load is reported once, not on each frame. The
        // empty set and the mesh without nodes are idle without a message.
        Frame(0.1f);
        Frame(0.1f);
        EXPECT_EQ(capture.Stop(), "ERROR: Failed to load MeshAnimator for object " + std::to_string(bare->m_Id) + "\n");
        EXPECT_EQ(noNodes.animator->m_CurrentAnimationTick, 0.0f);
        // One matrix per bone, each still as constructed. The tick also stays at 0, where a
        // running animator would have reached 6 after two frames.
        EXPECT_EQ(noNodes.animator->GetFinalMatrices(), std::vector<TMatrix4>(2));
    }
}

TEST_F(MeshAnimatorTest, ANodeCycleOrAMeshSwappedWithoutARebuildIsNotReadPastItsEnd) {
    // Hand_L lists the root as its child: each node is still posed once per frame.
    const ResourceHandle<Mesh> looped = m_Manager->Create<Mesh>("Looped", "");
    MeshData cycle = ThreeNodeSkeleton();
    // Following the children blindly would go from the root to the hand and back without end, and
    // 7 lies past the three nodes.
    cycle.m_Nodes[1].m_Children = {0, 7};  // and an index past the list
    looped.GetResource()->SetSkeleton(cycle);
    Rig rig = MakeRig("Hero");
    rig.renderer->m_Mesh = looped;
    rig.animator->m_CurrentAnimationTick = 4;
    Frame(0.1f);
    // Posing the hand a second time below itself would add its offset again and give 8.
    EXPECT_FLOAT_EQ(HandX(rig.animator), 4.0f);

    // A mesh of other sizes put on the renderer without a rebuild leaves the animator idle.
    const ResourceHandle<Mesh> bigger = m_Manager->Create<Mesh>("Bigger", "");
    // The extra bone is entered in every list and map, so the mesh is valid in itself and differs
    // from the old one just in its sizes.
    MeshData more = ThreeNodeSkeleton();
    more.m_Bones.push_back({"Head", TMatrix4::Identity()});
    more.m_BoneMap["Head"] = 2;
    more.m_Nodes.push_back({"Head", {}, {1, 1, 1}, {0, 0, 0, 1}, {0, 1, 0}});
    more.m_Nodes[0].m_Children.push_back(3);
    bigger.GetResource()->SetSkeleton(more);
    rig.renderer->m_Mesh = bigger;
    // The tick is 7 by now, after starting at 4 and advancing by 3. It has to stay there, and the
    // matrices keep the two entries made for the old mesh.
    const float tick = rig.animator->m_CurrentAnimationTick;
    Frame(0.1f);
    EXPECT_EQ(rig.animator->GetFinalMatrices().size(), 2u);
    EXPECT_EQ(rig.animator->m_CurrentAnimationTick, tick);
}

// Elapsed over duration would be 0 / 0 here, and a NaN factor would spread into every matrix. The
// fade has to count as finished instead, within the same frame.
TEST_F(MeshAnimatorTest, ACrossFadeOfZeroSecondsShowsTheSampledPoseAtOnce) {
    Rig rig = MakeRig("Hero");
    rig.animator->m_CrossFadeDuration = 0;
    rig.animator->m_IsCrossFading = true;
    rig.animator->m_CurrentAnimationTick = 2;
    Frame(0.1f);
    EXPECT_FLOAT_EQ(HandX(rig.animator), 2.0f);
    EXPECT_FALSE(rig.animator->m_IsCrossFading);
}

TEST_F(MeshAnimatorTest, AnOwnerOutsideALayerGetsNoBoneObjectsAndAFullLayerSkipsTheBone) {
    // The object has no layer in which bone objects could be created, yet the pose is still
    // computed into the matrices.
    GameObject loose(nullptr, 0);
    Rig outside = MakeRig("Loose", &loose);
    m_System.Register(outside.animator);  // an object outside a layer is never activated
    Frame(0.1f);
    EXPECT_TRUE(outside.animator->GetBoneObjects().empty());
    EXPECT_FLOAT_EQ(HandX(outside.animator), 0.0f);
    // Has to happen before the object leaves scope, or the system would keep a pointer to a dead
    // animator. It also keeps this rig out of the frames below.
    m_System.Unregister(outside.animator);

    Rig rig = MakeRig("Hero");
    // Create returns null once the layer is full. The rig is made first so that it has a place
    // itself, and no slot is left for its bones.
    while (m_Layer->Create("Filler") != nullptr) {
    }
    CaptureStdout capture;
    Frame(0.1f);
    const std::string out = capture.Stop();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;  // one line per bone
    EXPECT_NE(out.find("Hand_L"), std::string::npos) << out;
    // A bone without an object keeps a null entry, so positions in this list still match the bone
    // numbers.
    EXPECT_EQ(rig.animator->GetBoneObjects(), (std::vector<GameObject*>{nullptr, nullptr}));
    Frame(0.1f);
    // The missing objects do not stop the animation: the first frame advanced the tick from 0 to
    // 3, and this one shows it.
    EXPECT_FLOAT_EQ(HandX(rig.animator), 3.0f);
}

// MakeRig has already listed the animator, so these calls are repeats. They are not counted: a
// single OnInactive takes it off the list.
TEST_F(MeshAnimatorTest, ActivatingTwiceListsOnceAndInactiveLeaves) {
    Rig rig = MakeRig("Hero");
    rig.animator->OnActive();
    rig.animator->OnActive();
    EXPECT_EQ(m_System.GetAnimators(), (std::vector<MeshAnimator*>{rig.animator}));
    rig.animator->OnInactive();
    EXPECT_TRUE(m_System.GetAnimators().empty());
}

TEST_F(MeshAnimatorTest, ARemovedRendererOrBoneTransformIsNeverTouchedAgain) {
    Rig rig = MakeRig("Hero");
    Frame(0.1f);
    // A script destroys a bone object: the end of the frame deletes its Transform.
    GameObject* hand = rig.animator->GetBoneObjects().at(1);
    // The object is still there after Destroy; EndFrame is what deletes the Transform. The
    // animator then has to give up its pointer, while the other hand keeps its own.
    hand->Destroy();
    m_Layer->EndFrame();
    Frame(0.1f);
    EXPECT_EQ(rig.animator->GetBoneTransforms().at(1), nullptr);
    EXPECT_NE(rig.animator->GetBoneTransforms().at(0), nullptr);
    // The slot taken again gets a Transform of its own, which the bone does not write.
    GameObject* reused = m_Layer->Create("Lamp");
    // The layer hands out the same address again, so comparing object pointers cannot tell the
    // lamp from the old bone. The test depends on this reuse, hence the ASSERT.
    ASSERT_EQ(reused, hand);
    Transform* again = reused->AddComponent<Transform>();
    // A position that no pose of this rig produces, so a write by the animator would show.
    again->m_WorldPosition = {7, 7, 7};
    Frame(0.1f);
    EXPECT_EQ(again->m_WorldPosition, (TVector3<float>{7, 7, 7}));

    rig.object->RemoveComponent<MeshRenderer>();  // what a script's RemoveComponent does
    m_Layer->EndFrame();
    // The tick standing still shows that the animator went idle after losing its renderer, rather
    // than posing through an old pointer.
    const float tick = rig.animator->m_CurrentAnimationTick;
    Frame(0.1f);
    EXPECT_EQ(rig.animator->GetMeshRenderer(), nullptr);
    EXPECT_EQ(rig.animator->m_CurrentAnimationTick, tick);
}

// Stands in for an animator whose update fails or takes a while.
class FailingAnimator : public MeshAnimator {
public:
    explicit FailingAnimator(GameObject* owner) : MeshAnimator(owner) {}
    void UpdateAnimation(float) override { throw std::runtime_error("bad pose"); }
};

// Atomic because several workers raise it at once.
std::atomic<int> g_SlowDone{0};

// The sleep keeps these tasks busy while the failing one throws. Counting after the sleep means
// that the number stands for finished updates, not started ones.
class SlowAnimator : public MeshAnimator {
public:
    explicit SlowAnimator(GameObject* owner) : MeshAnimator(owner) {}
    void UpdateAnimation(float) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        ++g_SlowDone;
    }
};

TEST_F(MeshAnimatorTest, AFailingTaskIsReportedOnTheMainThreadAfterEveryOtherTaskFinished) {
    // The counter is global and would otherwise carry its value over when the test is repeated in
    // one process.
    g_SlowDone = 0;
    m_Layer->Create("Failing")->AddComponent<FailingAnimator>();
    for (int i = 0; i < 6; ++i) m_Layer->Create("Slow")->AddComponent<SlowAnimator>();
    CaptureStdout capture;
    EXPECT_NO_THROW(Frame(0.1f));
    // Read right after Frame returns, so a task still running at that point would leave the count
    // below 6 even if it finished soon afterwards.
    const int doneWhenReturned = g_SlowDone;
    // The exception must not leave Update. Its text arrives as one line that the test can capture
    // once the workers are done.
    EXPECT_EQ(capture.Stop(), "ANIMATION SYSTEM : FAIL - an animator update failed: bad pose\n");
    EXPECT_EQ(doneWhenReturned, 6);
}

TEST_F(MeshAnimatorTest, AnimatorsWhoseWritesMeetShareAWorkerAndTheRestAreDealtInTurn) {
    // The number of lists comes from the default worker count, not from the four threads of the
    // fixture's pool, so the checks below have to hold for any number of lists.
    const std::size_t lists = DefaultWorkerCount();
    Rig first = MakeRig("First");
    // Creates the bone objects that the rest of the test builds on.
    Frame(0.1f);
    // A second animator on the same object, and an animated object that is itself a bone object
    // of the first, with a rider on one of its own bones.
    MeshAnimator* twin = first.object->AddComponent<MeshAnimator>();
    twin->SetAnimationSet(m_Set);
    // The bone object becomes the owner of a second rig. Its Transform is written by the first
    // animator and read by its own, so the two must run one after the other.
    Rig onBone = MakeRig("OnBone", first.animator->GetBoneObjects().at(0));
    // An animated rider on the other hand: its Transform is written by the first animator's
    // worker, while its own animator may run on another.
    std::vector<Rig> others{MakeRig("Rider")};
    // Attached through the child list alone. Although the first animator writes this Transform,
    // the rider counts as a group of its own when the work is dealt.
    first.animator->GetBoneObjects().at(1)->m_ChildIds.push_back(others[0].object->m_Id);
    for (int i = 1; i < 3; ++i) others.push_back(MakeRig("Other" + std::to_string(i)));
    Frame(0.1f);
    Frame(0.1f);

    const auto& dealt = m_System.GetLastLists();
    ASSERT_EQ(dealt.size(), lists);
    // The linked animators form the first group and share list 0, in the order in which they were
    // added.
    EXPECT_EQ(dealt[0].at(0), first.animator);
    EXPECT_EQ(dealt[0].at(1), twin);
    EXPECT_EQ(dealt[0].at(2), onBone.animator);
    for (std::size_t i = 0; i < others.size(); ++i) {
        // Group 0 went to list 0, so rider i belongs to group 1 + i, wrapped by the number of
        // lists. With two lists the three go to 1, 0 and 1. Lists can hold several groups, so the
        // animator is searched for instead of expected at a fixed place.
        const auto& list = dealt[(1 + i) % lists];
        EXPECT_NE(std::find(list.begin(), list.end(), others[i].animator), list.end()) << i;
    }
    // Both animators of the first object pose the same bone objects the same way.
    EXPECT_EQ(twin->GetBoneObjects(), first.animator->GetBoneObjects());
}

}  // namespace
