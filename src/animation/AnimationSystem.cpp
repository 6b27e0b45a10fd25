// The animation system: registration, the dealing of animators into task lists and the frame's
// tasks on the thread pool.
#include "animation/AnimationSystem.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <future>
#include <iostream>

#include "scene/ApplicationServices.h"
#include "animation/AnimationSet.h"
#include "animation/MeshAnimator.h"
#include "core/ThreadPool.h"
#include "scene/GameObject.h"

AnimationSystem::AnimationSystem() { AnimationSet::ResetReportedFailures(); }

void AnimationSystem::Register(MeshAnimator* animator) {
    if (std::find(m_Animators.begin(), m_Animators.end(), animator) == m_Animators.end()) {
        m_Animators.push_back(animator);
        m_ListsStale = true;
    }
}

void AnimationSystem::Unregister(MeshAnimator* animator) {
    const auto gone = std::remove(m_Animators.begin(), m_Animators.end(), animator);
    if (gone == m_Animators.end()) return;
    m_Animators.erase(gone, m_Animators.end());
    m_ListsStale = true;
}

void AnimationSystem::UpdateAnimators(float dt, std::vector<MeshAnimator*> animators) {
    for (MeshAnimator* animator : animators) animator->UpdateAnimation(dt);
}

std::size_t AnimationSystem::Find(std::size_t i) {
    while (m_Group[i] != i) {
        m_Group[i] = m_Group[m_Group[i]];
        i = m_Group[i];
    }
    return i;
}

void AnimationSystem::DealLists() {
    const std::size_t count = m_Animators.size();
    const std::size_t lists = DefaultWorkerCount();
    m_Lists.resize(lists);
    for (auto& list : m_Lists) list.clear();

    // Groups of animators that must share a worker: the animators of one object, and an
    // animator with those on its bone objects.
    m_Group.resize(count);
    for (std::size_t i = 0; i < count; ++i) m_Group[i] = i;
    m_OwnerIndex.clear();
    for (std::size_t i = 0; i < count; ++i) {
        const auto [it, added] = m_OwnerIndex.try_emplace(m_Animators[i]->GetOwner(), i);
        if (!added) m_Group[Find(i)] = Find(it->second);
    }
    for (std::size_t i = 0; i < count; ++i) {
        for (const GameObject* bone : m_Animators[i]->GetBoneObjects()) {
            const auto it = bone ? m_OwnerIndex.find(bone) : m_OwnerIndex.end();
            if (it == m_OwnerIndex.end()) continue;
            const std::size_t a = Find(i);
            const std::size_t b = Find(it->second);
            if (a != b) m_Group[std::max(a, b)] = std::min(a, b);
        }
    }

    // Round-robin over the groups in the order of their first members; a group's later members
    // follow it into its list in registration order.
    m_GroupList.assign(count, lists);
    std::size_t next = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t root = Find(i);
        if (m_GroupList[root] == lists) {
            m_GroupList[root] = next;
            next = (next + 1) % lists;
        }
        m_Lists[m_GroupList[root]].push_back(m_Animators[i]);
    }
}

void AnimationSystem::Update(float dt) {
    for (MeshAnimator* animator : m_Animators) animator->PrepareFrame();
    const std::uint64_t changes = s_BoneObjectChanges.load(std::memory_order_relaxed);
    if (m_ListsStale || changes != m_BoneObjectChangesDealt) {
        DealLists();
        m_ListsStale = false;
        m_BoneObjectChangesDealt = changes;
    }

    ThreadPool* pool = m_Pool;
    if (!pool) {
        if (ApplicationServices* application = ApplicationServices::Current()) pool = &application->GetThreadPool();
    }

    // Each task gets its own copy of dt and of its list. The whole frame is queued at once: a
    // main thread preempted by the first worker it wakes would otherwise leave the other lists
    // unqueued, and one worker running them one after another, until it runs again.
    std::vector<std::future<void>> tasks;
    if (pool) {
        std::vector<std::function<void()>> batch;
        batch.reserve(m_Lists.size());
        for (const auto& list : m_Lists) {
            batch.emplace_back([dt, list]() mutable { UpdateAnimators(dt, std::move(list)); });
        }
        tasks = pool->enqueue_batch(std::move(batch));
    } else {
        tasks.reserve(m_Lists.size());
        for (const auto& list : m_Lists) {
            std::packaged_task<void()> task([dt, &list] { UpdateAnimators(dt, list); });
            tasks.push_back(task.get_future());
            task();
        }
    }
    // Every task finishes before any result is taken: a failing list must not leave the others
    // running while the frame goes on.
    for (auto& task : tasks) task.wait();
    for (auto& task : tasks) {
        try {
            task.get();
        } catch (const std::exception& error) {
            std::cout << "ANIMATION SYSTEM : FAIL - an animator update failed: " << error.what() << std::endl;
        } catch (...) {
            std::cout << "ANIMATION SYSTEM : FAIL - an animator update failed" << std::endl;
        }
    }
}
