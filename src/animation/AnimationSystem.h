// The animation system: the mesh animators of the running scene, updated in batches on the
// Application's thread pool once per frame while the main thread waits.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/ISystem.h"

class GameObject;
class MeshAnimator;
class ThreadPool;

class AnimationSystem : public ISystem<AnimationSystem> {
public:
    // A new start: files that could not be read are reported again.
    AnimationSystem();
    ~AnimationSystem() override = default;

    // Once per frame with the scaled frame time, on the main thread. Each animator is settled
    // on the main thread (PrepareFrame), then the animators are dealt round-robin in
    // registration order into one list per pool worker, and each list runs as one task (empty
    // lists too). Animators whose writes meet (those of one object, and those on the bone
    // objects of another animator) share a list, so that no Transform is written by two workers.
    // Returns when every task is done; a task's exception is printed as one line once all have
    // finished, and the frame goes on.
    void Update(float dt);

    // The body of one task: the animation update of every animator of the list, in order.
    static void UpdateAnimators(float dt, std::vector<MeshAnimator*> animators);

    // Listed once: a second registration of the same animator is ignored.
    void Register(MeshAnimator* animator);
    // Removes every entry of the animator; harmless when it is not listed.
    void Unregister(MeshAnimator* animator);
    const std::vector<MeshAnimator*>& GetAnimators() const { return m_Animators; }

    // The pool the tasks run on; null (the default) means the Application's. Without either the
    // lists run on the calling thread.
    void SetThreadPool(ThreadPool* pool) { m_Pool = pool; }

    // Called by an animator whose bone objects were found or made again (on any thread): the
    // lists are dealt again at the next Update. Otherwise they are kept from frame to frame
    // while no animator joins or leaves.
    static void NoteBoneObjectsChanged() { s_BoneObjectChanges.fetch_add(1, std::memory_order_relaxed); }

    // How the last Update dealt the animators, for tests.
    const std::vector<std::vector<MeshAnimator*>>& GetLastLists() const { return m_Lists; }

private:
    void DealLists();
    std::size_t Find(std::size_t i);

    std::vector<MeshAnimator*> m_Animators;  // registration order; not owned
    ThreadPool* m_Pool = nullptr;

    static inline std::atomic<std::uint64_t> s_BoneObjectChanges{0};
    std::uint64_t m_BoneObjectChangesDealt = ~std::uint64_t{0};
    bool m_ListsStale = true;

    // Reused from frame to frame.
    std::vector<std::vector<MeshAnimator*>> m_Lists;
    std::vector<std::size_t> m_Group;  // union-find parent of each animator
    std::vector<std::size_t> m_GroupList;
    std::unordered_map<const GameObject*, std::size_t> m_OwnerIndex;
};
