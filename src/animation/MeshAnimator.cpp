// MeshAnimator: registration, the per-frame pose on a worker, the node walk with cross-fade and
// bone objects, and the rebuild from the mesh.
#include "animation/MeshAnimator.h"

#include <cmath>
#include <iostream>
#include <mutex>

#include "animation/AnimationSystem.h"
#include "rendering/MeshRenderer.h"
#include "resources/Mesh.h"
#include "scene/ComponentRegistration.h"
#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/Transform.h"
#include "scene/LiveReferences.h"

ZARNITH_REFLECT_COMPONENT(MeshAnimator, IComponent, ZARNITH_PROPERTY(m_IsPlaying), ZARNITH_PROPERTY(m_AnimationSet),
                          ZARNITH_PROPERTY(m_AnimationTimeScale), ZARNITH_PROPERTY(m_CurrentAnimationTick),
                          ZARNITH_PROPERTY(m_CrossFadeAnimations), ZARNITH_PROPERTY(m_CrossFadeDuration));

namespace {

// The one mutex of all animators: held while bone objects are found or made in a layer.
std::mutex& AnimatorsMutex() {
    static std::mutex mutex;
    return mutex;
}

// T(position) x R(rotation) x S(scale).
TMatrix4 Compose(const TVector3<float>& position, const TQuaternion& rotation, const TVector3<float>& scale) {
    TMatrix4 m = rotation.ToMatrix();
    for (int i = 0; i < 3; ++i) {
        m[i] *= scale.x;
        m[4 + i] *= scale.y;
        m[8 + i] *= scale.z;
    }
    m[12] = position.x;
    m[13] = position.y;
    m[14] = position.z;
    return m;
}

void PrintLoadFailure(const GameObject* owner) {
    std::cout << "ERROR: Failed to load MeshAnimator for object " << (owner ? owner->m_Id : 0u) << std::endl;
}

}  // namespace

MeshAnimator::MeshAnimator(GameObject* owner) : IComponent("MeshAnimator", owner) {
    if (owner) m_MeshRenderer = owner->GetComponent<MeshRenderer>();
    if (m_MeshRenderer) m_MeshRendererGeneration = LiveReferences::Generation(m_MeshRenderer);
}

MeshAnimator::~MeshAnimator() {
    if (AnimationSystem* system = AnimationSystem::Instance()) system->Unregister(this);
}

void MeshAnimator::OnActive() {
    if (AnimationSystem* system = AnimationSystem::Instance()) system->Register(this);
}

void MeshAnimator::OnInactive() {
    if (AnimationSystem* system = AnimationSystem::Instance()) system->Unregister(this);
}

Animation* MeshAnimator::FirstAnimation(AnimationSet* set) {
    if (!set || set->m_Names.empty()) return nullptr;
    return set->GetAnimation(set->m_Names[0].c_str());
}

void MeshAnimator::PostLoadInit() {
    AnimationSet* set = m_AnimationSet.GetResource();
    if (!set) {
        m_AnimationSet.SetGUID(0);
        return;
    }
    if (m_AnimationSet.GetGUID() != 0 && !m_CurrentAnimation) m_CurrentAnimation = FirstAnimation(set);
}

void MeshAnimator::SetAnimationSet(ResourceHandle<AnimationSet> handle) {
    m_AnimationSet = handle;
    AnimationSet* set = m_AnimationSet.GetResource();
    if (!set) {
        m_AnimationSet.SetGUID(0);
        return;
    }
    if (m_AnimationSet.GetGUID() != 0) m_CurrentAnimation = FirstAnimation(set);
}

void MeshAnimator::PrepareFrame() {
    // A script may have removed the renderer or a bone's Transform, or destroyed a bone object,
    // since the last frame: their memory is gone and is never touched again.
    // Nothing has died when the record has retired nothing since the last look.
    const std::uint64_t retired = LiveReferences::RetiredCount();
    if (retired != m_RetiredCountSeen) {
        m_RetiredCountSeen = retired;
        if (m_MeshRenderer && !LiveReferences::IsLive(m_MeshRenderer, m_MeshRendererGeneration)) m_MeshRenderer = nullptr;
        for (std::size_t i = 0; i < m_BoneTransforms.size(); ++i) {
            if (m_BoneTransforms[i] && !LiveReferences::IsLive(m_BoneTransforms[i], m_BoneTransformGenerations[i])) {
                m_BoneTransforms[i] = nullptr;
            }
        }
    }
    // The owner's Transform may be written by another animator's worker (when the owner rides
    // on a bone): its model matrix is read here, before any task runs.
    const Transform* own = m_OwnerObject ? m_OwnerObject->GetComponent<Transform>() : nullptr;
    m_OwnerModelMatrix = own ? own->GetModelMatrix() : TMatrix4::Identity();
}

void MeshAnimator::UpdateAnimation(float dt) {
    // 1. A new set: rebuild from the mesh.
    if (m_AnimationSet.GetGUID() != m_LastAnimationSet.GetGUID()) {
        LoadFromMesh();
        m_LastAnimationSet = m_AnimationSet;
    }
    // 2. Nothing to play.
    if (!m_CurrentAnimation || !m_IsPlaying || m_FinalMatrices.empty()) return;
    const Mesh* mesh = m_MeshRenderer ? m_MeshRenderer->m_Mesh.GetResource() : nullptr;
    // A mesh changed under the animator without a rebuild would index past the arrays.
    if (!mesh || mesh->GetNodes().empty() || mesh->GetNodes().size() != m_Poses.size() ||
        mesh->GetBones().size() != m_FinalMatrices.size()) {
        return;
    }

    // 3. The pose of the tick reached at the end of the last frame. The bone objects and their
    // Transforms lie apart from the animator's own arrays: asking for them now overlaps their
    // fetch with the walk instead of waiting for each one at its bone.
    for (std::size_t i = 0; i < m_BoneTransforms.size(); ++i) {
        if (!m_BoneTransforms[i] || i >= m_BoneObjects.size()) continue;
        __builtin_prefetch(&m_BoneObjects[i]->m_ChildIds);
        __builtin_prefetch(&m_BoneTransforms[i]->m_WorldPosition, 1);
    }
    m_OwnerFromMesh = m_OwnerModelMatrix * m_GlobalInverse;
    std::fill(m_Visited.begin(), m_Visited.end(), std::uint8_t{0});
    EvaluateNode(*mesh, 0, TMatrix4::Identity());

    // 4-6. Advance the tick; a play-once animation stops after its end.
    const Animation& animation = *m_CurrentAnimation;
    m_CurrentAnimationTick += animation.m_TicksPerSecond * m_AnimationTimeScale * dt;
    if (m_PlayOnce && m_CurrentAnimationTick > animation.m_Duration) m_IsPlaying = false;
    if (animation.m_Duration == 0.0f || std::isnan(animation.m_Duration)) {
        m_CurrentAnimationTick = 0.0f;  // fmodf would give NaN for good
    } else {
        m_CurrentAnimationTick = std::fmod(m_CurrentAnimationTick, animation.m_Duration);
    }

    // 7. The cross-fade runs in real seconds, and only while cross-fading is allowed.
    if (m_CrossFadeAnimations && m_IsCrossFading) {
        m_CrossFadeElapsed += dt;
        m_IsCrossFading = m_CrossFadeElapsed < m_CrossFadeDuration;
    }
}

void MeshAnimator::EvaluateNode(const Mesh& mesh, std::uint32_t index, const TMatrix4& parent) {
    m_Visited[index] = 1;
    const MeshNode& node = mesh.GetNodes()[index];
    const Animation& animation = *m_CurrentAnimation;

    TMatrix4 local;
    const auto channel = animation.m_ChannelIndex.find(node.m_Name);
    if (channel == animation.m_ChannelIndex.end() || channel->second < 0 ||
        static_cast<std::size_t>(channel->second) >= animation.m_Channels.size()) {
        local = Compose(node.m_Position, node.m_Rotation, node.m_Scale);  // the bind pose
    } else {
        const AnimationChannel& track = animation.m_Channels[static_cast<std::size_t>(channel->second)];
        TVector3<float> scale = track.SampleScale(m_CurrentAnimationTick);
        TQuaternion rotation = track.SampleRotation(m_CurrentAnimationTick);
        TVector3<float> position = track.SamplePosition(m_CurrentAnimationTick);
        if (m_IsCrossFading) {
            // A zero duration has nothing to blend: the sampled pose at once.
            const float f = m_CrossFadeDuration > 0.0f ? m_CrossFadeElapsed / m_CrossFadeDuration : 1.0f;
            const NodePose& from = m_PreviousPoses[index];
            scale = TVector3<float>::Lerp(from.m_Scale, scale, f);
            rotation = TQuaternion::Slerp(from.m_Rotation, rotation, f);
            position = TVector3<float>::Lerp(from.m_Position, position, f);
        }
        local = Compose(position, rotation, scale);
        m_Poses[index] = NodePose{scale, rotation, position};
    }

    const TMatrix4 global = parent * local;
    const auto bone = mesh.GetBoneMap().find(node.m_Name);
    if (bone != mesh.GetBoneMap().end() && bone->second < m_FinalMatrices.size()) {
        m_FinalMatrices[bone->second] = m_GlobalInverse * global * mesh.GetBones()[bone->second].m_OffsetMatrix;
        WriteBone(bone->second, global);
    }

    for (std::uint32_t child : node.m_Children) {
        if (child < m_Visited.size() && !m_Visited[child]) EvaluateNode(mesh, child, global);
    }
}

void MeshAnimator::WriteBone(std::size_t bone, const TMatrix4& global) {
    if (bone >= m_BoneTransforms.size() || !m_BoneTransforms[bone]) return;
    TMatrix4 world = m_OwnerFromMesh * global;
    TVector3<float> position, rotation, scale;
    world.Decompose(position, rotation, scale);

    Transform* transform = m_BoneTransforms[bone];
    transform->m_WorldPosition = position;
    transform->m_WorldRotation = rotation;
    transform->m_WorldScale = scale;
    const GameObject* object = m_BoneObjects[bone];
    for (std::uint32_t id : object->m_ChildIds) {
        GameObject* child = object->GetLayerObject(id);
        Transform* rider = child ? child->GetComponent<Transform>() : nullptr;
        if (!rider) continue;
        rider->m_WorldPosition = position;
        rider->m_WorldRotation = rotation;
        rider->m_WorldScale = scale;
    }
}

void MeshAnimator::LoadFromMesh() {
    m_FinalMatrices.clear();
    m_Poses.clear();
    m_BoneObjects.clear();
    m_BoneTransforms.clear();
    m_BoneTransformGenerations.clear();

    std::lock_guard<std::mutex> lock(AnimatorsMutex());
    const Mesh* mesh = m_MeshRenderer ? m_MeshRenderer->m_Mesh.GetResource() : nullptr;
    if (!mesh || m_MeshRenderer->m_Mesh.GetGUID() == 0) {
        PrintLoadFailure(m_OwnerObject);
        return;
    }

    m_GlobalInverse = mesh->GetGlobalInverse();
    const std::size_t bones = mesh->GetBones().size();
    m_FinalMatrices.assign(bones, TMatrix4::Identity());
    m_Poses.assign(mesh->GetNodes().size(), NodePose{});
    m_PreviousPoses = m_Poses;
    m_Visited.assign(mesh->GetNodes().size(), 0);

    // Bone objects: children of the owner in its layer, found again by name on a rebuild. The
    // animation system deals its lists again, as this animator's bone objects change.
    GameObject* owner = m_OwnerObject;
    Layer* layer = owner ? owner->m_Layer : nullptr;
    if (!layer) return;
    AnimationSystem::NoteBoneObjectsChanged();
    m_BoneObjects.assign(bones, nullptr);
    m_BoneTransforms.assign(bones, nullptr);
    m_BoneTransformGenerations.assign(bones, 0);
    for (std::size_t i = 0; i < bones; ++i) {
        const std::string& name = mesh->GetBones()[i].m_Name;
        const std::uint32_t id = owner->GetChild(name);
        GameObject* object = id != 0 ? layer->GetObject(id) : layer->Create(name);
        if (!object) {
            std::cout << "ERROR: No free object in layer " << layer->GetName() << " for bone " << name
                      << " of object " << owner->m_Id << "; it does not move" << std::endl;
            continue;
        }
        object->m_ParentId = owner->m_Id;
        object->m_IsChild = true;
        Transform* transform = object->GetOrAddComponent<Transform>();
        m_BoneObjects[i] = object;
        m_BoneTransforms[i] = transform;
        m_BoneTransformGenerations[i] = LiveReferences::Generation(transform);
        if (std::find(owner->m_ChildIds.begin(), owner->m_ChildIds.end(), object->m_Id) == owner->m_ChildIds.end()) {
            owner->m_ChildIds.push_back(object->m_Id);
        }
    }
}
