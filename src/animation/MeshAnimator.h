// The component that plays an animation set on the skeleton of the mesh that its object's
// MeshRenderer draws: each frame it samples the current animation at its tick, walks the mesh's
// node tree into one final matrix per bone (the list the geometry and shadow passes upload as
// "gBoneTransforms") and moves one child object per bone, so that other objects can ride on bones.
// It can cross-fade from the pose it showed when a new animation started.
//
// The animation update runs on a thread-pool worker while the main thread waits; everything it
// must not read there (the renderer's and bone transforms' liveness, the owner's model matrix) is
// settled on the main thread first by PrepareFrame.
#pragma once

#include <cstdint>
#include <vector>

#include "animation/AnimationSet.h"
#include "core/Matrix4.h"
#include "core/Quaternion.h"
#include "core/Vector.h"
#include "rendering/SkinningSource.h"
#include "resources/ResourceHandle.h"
#include "scene/IComponent.h"

class GameObject;
class Mesh;
class MeshRenderer;
class Transform;

// The pose of one node: what a cross-fade blends from.
struct NodePose {
    TVector3<float> m_Scale{0.0f, 0.0f, 0.0f};
    TQuaternion m_Rotation{0.0f, 0.0f, 0.0f, 1.0f};
    TVector3<float> m_Position{0.0f, 0.0f, 0.0f};
};

class MeshAnimator : public IComponent, public SkinningSource {
public:
    // Keeps the owner's first MeshRenderer as it is now (none when the object has none yet).
    explicit MeshAnimator(GameObject* owner);
    // Leaves the animation system's list; the bone objects stay.
    ~MeshAnimator() override;

    // Joins the animation system's list, once however often it is called.
    void OnActive() override;
    // Leaves it; harmless when not listed.
    void OnInactive() override;
    // A set that names no resource is cleared; otherwise the set's first animation becomes
    // current when none is.
    void PostLoadInit() override;
    // After a load: PostLoadInit.
    void PostLoadStep() override { PostLoadInit(); }
    // The layer loop does not animate: the animation system calls UpdateAnimation.
    void Update(float dt) override { (void)dt; }

    // On the main thread before the frame's tasks: forgets a renderer or bone transform that has
    // been deleted since (for good), and reads the owner's model matrix.
    void PrepareFrame();
    // One frame of animation, on a worker: rebuild after a change of set, pose the skeleton at
    // the tick, then advance the tick and the cross-fade. Virtual so that tests can stand in.
    virtual void UpdateAnimation(float dt);

    // Rebuilds the pose arrays and the bone objects from the renderer's current mesh, under the
    // one mutex all animators share.
    void LoadFromMesh();
    // Stores a new set; one that names nothing is cleared, otherwise its first animation becomes
    // current. The tick and the flags are left; the next update rebuilds.
    void SetAnimationSet(ResourceHandle<AnimationSet> handle);

    const std::vector<TMatrix4>& GetFinalMatrices() const override { return m_FinalMatrices; }
    MeshRenderer* GetMeshRenderer() const { return m_MeshRenderer; }
    const std::vector<GameObject*>& GetBoneObjects() const { return m_BoneObjects; }
    const std::vector<Transform*>& GetBoneTransforms() const { return m_BoneTransforms; }

    // --- read and written directly by the script API ---------------------------------------
    bool m_IsPlaying = true;
    bool m_PlayOnce = false;
    MeshRenderer* m_MeshRenderer = nullptr;
    ResourceHandle<AnimationSet> m_AnimationSet;
    ResourceHandle<AnimationSet> m_LastAnimationSet;
    float m_AnimationTimeScale = 1.0f;
    float m_CurrentAnimationTick = 0.0f;
    Animation* m_CurrentAnimation = nullptr;
    std::vector<NodePose> m_Poses;          // by node index of the mesh
    std::vector<NodePose> m_PreviousPoses;  // saved when a cross-fade starts
    bool m_IsCrossFading = false;
    bool m_CrossFadeAnimations = true;
    float m_CrossFadeDuration = 0.5f;  // seconds
    float m_CrossFadeElapsed = 0.0f;   // seconds
    TMatrix4 m_GlobalInverse;
    std::vector<TMatrix4> m_FinalMatrices;    // by bone index of the mesh
    std::vector<GameObject*> m_BoneObjects;   // by bone index; null where none could be made
    std::vector<Transform*> m_BoneTransforms;  // by bone index; null once deleted

private:
    // The first animation of the set, or null when it holds none.
    static Animation* FirstAnimation(AnimationSet* set);
    void EvaluateNode(const Mesh& mesh, std::uint32_t node, const TMatrix4& parent);
    void WriteBone(std::size_t bone, const TMatrix4& global);

    std::uint64_t m_MeshRendererGeneration = 0;
    std::uint64_t m_RetiredCountSeen = ~std::uint64_t{0};
    std::vector<std::uint64_t> m_BoneTransformGenerations;
    TMatrix4 m_OwnerModelMatrix;
    // The owner's model matrix x the global inverse, once per update for every bone.
    TMatrix4 m_OwnerFromMesh;
    // One mark per node for the walk of one frame, so that a damaged tree with a cycle ends.
    std::vector<std::uint8_t> m_Visited;
};
