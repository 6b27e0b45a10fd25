// The animation script API: the "MeshAnimator" methods, which act on the animator's fields in
// place (scripts run on the main thread, never while the animation update runs), the
// "Resource_Animation" value's IsValid, and the global that looks animation sets up by name.
#include <iostream>
#include <string>

#include "animation/AnimationSet.h"
#include "animation/MeshAnimator.h"
#include "resources/ResourceManager.h"
#include "scripting/LuaBinding.h"

namespace LuaBinding {

namespace animation {

namespace {

// Starts the named animation of the animator's set from tick 0, cross-fading from the current
// pose when cross-fading is on; an unknown name (or a set that names nothing) stops the animator
// without a current animation.
int Start(lua_State* L, bool once) {
    MeshAnimator* animator = Check<MeshAnimator>(L, 1, true);
    const char* name = luaL_checkstring(L, 2);
    AnimationSet* set = animator->m_AnimationSet.GetResource();
    if (animator->m_AnimationSet.GetGUID() == 0 || set == nullptr) {
        animator->m_CurrentAnimation = nullptr;
        animator->m_IsPlaying = false;
        return 0;
    }
    animator->m_CurrentAnimation = set->GetAnimation(name);
    if (animator->m_CurrentAnimation == nullptr) {
        animator->m_IsPlaying = false;
        std::cout << "WARNING: Animation " << name << " could not be found in " << set->GetName() << "."
                  << std::endl;
        return 0;
    }
    if (animator->m_CrossFadeAnimations) {
        animator->m_IsCrossFading = true;
        animator->m_CrossFadeElapsed = 0.0f;
        animator->m_PreviousPoses = animator->m_Poses;
    }
    animator->m_IsPlaying = true;
    animator->m_PlayOnce = once;
    animator->m_CurrentAnimationTick = 0.0f;
    return 0;
}

}  // namespace

int Play(lua_State* L) { return Start(L, false); }
int PlayOnce(lua_State* L) { return Start(L, true); }

int Stop(lua_State* L) {
    MeshAnimator* animator = Check<MeshAnimator>(L, 1, true);
    animator->m_CurrentAnimationTick = 0.0f;
    animator->m_IsPlaying = false;
    return 0;
}

int Pause(lua_State* L) {
    MeshAnimator* animator = Check<MeshAnimator>(L, 1, true);
    animator->m_IsPlaying = lua_toboolean(L, 2) == 0;
    return 0;
}

int GetAnimation(lua_State* L) {
    MeshAnimator* animator = Check<MeshAnimator>(L, 1, true);
    Push(L, animator->m_AnimationSet);
    return 1;
}

int SetAnimation(lua_State* L) {
    MeshAnimator* animator = Check<MeshAnimator>(L, 1, true);
    const ResourceHandle<AnimationSet> handle = *Check<ResourceHandle<AnimationSet>>(L, 2, true);
    animator->SetAnimationSet(handle);
    return 0;
}

int IsPlaying(lua_State* L) {
    lua_pushboolean(L, Check<MeshAnimator>(L, 1, true)->m_IsPlaying);
    return 1;
}

int SetCrossFade(lua_State* L) {
    MeshAnimator* animator = Check<MeshAnimator>(L, 1, true);
    animator->m_CrossFadeAnimations = lua_toboolean(L, 2) != 0;
    return 0;
}

int SetTimeScale(lua_State* L) {
    MeshAnimator* animator = Check<MeshAnimator>(L, 1, true);
    animator->m_AnimationTimeScale = static_cast<float>(lua_tonumberx(L, 2, nullptr));
    return 0;
}

// A handle that names no animation set is cleared in place.
int IsValid(lua_State* L) {
    auto* handle = Check<ResourceHandle<AnimationSet>>(L, 1, true);
    const bool valid = handle->GetGUID() != 0 && handle->GetResource() != nullptr;
    if (!valid) handle->SetGUID(0);
    lua_pushboolean(L, valid);
    return 1;
}

int GetResource(lua_State* L) {
    std::size_t length = 0;
    const char* name = luaL_checklstring(L, 1, &length);
    const ResourceManager* manager = ResourceManager::Instance();
    if (manager == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    const ResourceHandle<AnimationSet> handle = manager->GetResource<AnimationSet>(std::string(name, length));
    if (handle.GetGUID() == 0 || handle.GetResource() == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    Push(L, handle);
    return 1;
}

}  // namespace animation

}  // namespace LuaBinding
