// The particle script API: the methods both emitter usertypes share (argument 1 resolved
// leniently: a call on anything else does nothing, silently), the box's and the circle's own
// methods and the attractor's (argument 1 checked strictly). Every method reads or writes the
// component's members in place; particles already emitted are not touched.
#include <algorithm>
#include <string>

#include "core/NumberConversion.h"
#include "particles/Attractor.h"
#include "particles/ParticleEmitter.h"
#include "resources/ResourceManager.h"
#include "resources/Texture.h"
#include "scripting/LuaBinding.h"

namespace LuaBinding {

// Tries the two concrete usertypes in turn with the strict flag off, so a mismatch yields null
// instead of a Lua error. The result is seen as the shared base, so callers can reach only what
// ParticleEmitter declares, and they must test for null before using it.
ParticleEmitter* ToAnyParticleEmitter(lua_State* L) {
    if (auto* box = Check<BoxParticleEmitter>(L, 1, false)) return box;
    if (auto* circle = Check<CircleParticleEmitter>(L, 1, false)) return circle;
    return nullptr;
}

namespace particles {

namespace {

// A lenient number: anything that is not a number reads as 0.
float Lenient(lua_State* L, int index) { return static_cast<float>(lua_tonumberx(L, index, nullptr)); }
// Raises a Lua error for anything that is neither a number nor a string convertible to one, so
// "2.5" passes as 2.5 while nil does not. The double is then narrowed to a 32-bit float.
float Strict(lua_State* L, int index) { return static_cast<float>(luaL_checknumber(L, index)); }

// The member pointer is a template argument, so one body serves all four colors and each
// instantiation is still a plain function of the form Lua calls. A call that resolves no emitter
// returns no values, which a script sees as nil when it assigns the result.
template <TVector4<float> ParticleEmitter::*Member>
int GetColor(lua_State* L) {
    ParticleEmitter* emitter = ToAnyParticleEmitter(L);
    if (emitter == nullptr) return 0;
    Push(L, emitter->*Member);
    return 1;
}

template <TVector4<float> ParticleEmitter::*Member>
int SetColor(lua_State* L) {
    ParticleEmitter* emitter = ToAnyParticleEmitter(L);
    if (emitter == nullptr) return 0;
    // Checked only after the emitter is resolved: on something that is not an emitter a bad color
    // passes unnoticed, while on a real emitter it raises before the member is written.
    const TVector4<float>* color = Check<TVector4<float>>(L, 2, true);
    emitter->*Member = *color;
    return 0;
}

template <float ParticleEmitter::*Member>
int GetNumber(lua_State* L) {
    ParticleEmitter* emitter = ToAnyParticleEmitter(L);
    if (emitter == nullptr) return 0;
    // The float widens to Lua's double unchanged, so a size set as 0.1 reads back as about
    // 0.1000000015 and does not compare equal to 0.1 in the script.
    lua_pushnumber(L, emitter->*Member);
    return 1;
}

template <float ParticleEmitter::*Member>
int SetNumber(lua_State* L) {
    ParticleEmitter* emitter = ToAnyParticleEmitter(L);
    if (emitter == nullptr) return 0;
    // An argument that fails the check leaves by a Lua error before the assignment, so the member
    // keeps its former value.
    emitter->*Member = Strict(L, 2);
    return 0;
}

// The members of one concrete kind, with argument 1 checked strictly as that kind.
template <typename T, auto Member>
int GetVector(lua_State* L) {
    T* emitter = Check<T>(L, 1, true);
    Push(L, emitter->*Member);
    return 1;
}

// Member is declared auto because its pointer type may name either T or a base class of T,
// depending on where the member is declared; both work through a T pointer.
template <typename T, auto Member>
int SetVector(lua_State* L) {
    T* emitter = Check<T>(L, 1, true);
    const TVector3<float>* vector = Check<TVector3<float>>(L, 2, true);
    emitter->*Member = *vector;
    return 0;
}

template <typename T, auto Member>
int GetOwnNumber(lua_State* L) {
    T* emitter = Check<T>(L, 1, true);
    lua_pushnumber(L, emitter->*Member);
    return 1;
}

// Unlike the shared setters, a missing or non-numeric value raises nothing here: it stores 0,
// while the string "2.5" stores 2.5.
template <typename T, auto Member>
int SetOwnNumber(lua_State* L) {
    T* emitter = Check<T>(L, 1, true);
    emitter->*Member = Lenient(L, 2);
    return 0;
}

template <typename T>
int AddAttractorTo(lua_State* L) {
    T* emitter = Check<T>(L, 1, true);
    // The number is cut to a whole id, so 7.9 is stored as 7, and a missing or non-numeric
    // argument adds id 0. Nothing looks for an equal id first, so adding the same one twice lists
    // it twice.
    emitter->m_attractors.push_back(TruncateToInt32(lua_tonumberx(L, 2, nullptr)));
    return 0;
}

template <typename T>
int RemoveAttractorFrom(lua_State* L) {
    T* emitter = Check<T>(L, 1, true);
    std::vector<std::int32_t>& ids = emitter->m_attractors;
    // The argument takes the same conversion as when adding, so an id added as 7.9 is found again
    // by 7.9 or by 7. Only the first match goes and the rest keep their order: removing 3 from 3,
    // 5, 3 leaves 5, 3.
    const auto found = std::find(ids.begin(), ids.end(), TruncateToInt32(lua_tonumberx(L, 2, nullptr)));
    // An id that is not listed leaves the list as it is; erasing at the end iterator would be
    // undefined behaviour.
    if (found != ids.end()) ids.erase(found);
    return 0;
}

}  // namespace

int GetStartMinColor(lua_State* L) { return GetColor<&ParticleEmitter::m_startMinColor>(L); }
int GetStartMaxColor(lua_State* L) { return GetColor<&ParticleEmitter::m_startMaxColor>(L); }
int GetEndMinColor(lua_State* L) { return GetColor<&ParticleEmitter::m_endMinColor>(L); }
int GetEndMaxColor(lua_State* L) { return GetColor<&ParticleEmitter::m_endMaxColor>(L); }
int GetMinSize(lua_State* L) { return GetNumber<&ParticleEmitter::m_minSize>(L); }
int GetMaxSize(lua_State* L) { return GetNumber<&ParticleEmitter::m_maxSize>(L); }

// The name of the resource the end texture names; nothing when it names none.
int GetEndTexture(lua_State* L) {
    ParticleEmitter* emitter = ToAnyParticleEmitter(L);
    if (emitter == nullptr) return 0;
    const ResourceBase* texture = emitter->m_endTexture.GetResource();
    if (texture == nullptr) return 0;
    // Lua makes its own copy of the bytes, so the script's string does not depend on the resource
    // staying loaded.
    lua_pushlstring(L, texture->GetName().data(), texture->GetName().size());
    return 1;
}

int GetTextureFade(lua_State* L) { return GetNumber<&ParticleEmitter::m_TextureFade>(L); }
int SetStartMinColor(lua_State* L) { return SetColor<&ParticleEmitter::m_startMinColor>(L); }
int SetStartMaxColor(lua_State* L) { return SetColor<&ParticleEmitter::m_startMaxColor>(L); }
int SetEndMinColor(lua_State* L) { return SetColor<&ParticleEmitter::m_endMinColor>(L); }
int SetEndMaxColor(lua_State* L) { return SetColor<&ParticleEmitter::m_endMaxColor>(L); }
int SetMinSize(lua_State* L) { return SetNumber<&ParticleEmitter::m_minSize>(L); }
int SetMaxSize(lua_State* L) { return SetNumber<&ParticleEmitter::m_maxSize>(L); }

// Changes the end texture only to a catalogued texture; the lookup prints its line otherwise.
int SetEndTexture(lua_State* L) {
    ParticleEmitter* emitter = ToAnyParticleEmitter(L);
    if (emitter == nullptr) return 0;
    std::size_t length = 0;
    // This check can leave by a long jump, so it runs before the std::string below is made.
    const char* name = luaL_checklstring(L, 2, &length);
    const ResourceManager* manager = ResourceManager::Instance();
    if (manager == nullptr) return 0;
    const ResourceHandle<Texture> handle = manager->GetResource<Texture>(std::string(name, length));
    // Both conditions must hold before the handle is assigned, so a failed lookup keeps the former
    // texture rather than clearing it.
    if (handle.GetGUID() != 0 && handle.GetResourceBase() != nullptr) emitter->m_endTexture = handle;
    return 0;
}

int SetTextureFade(lua_State* L) { return SetNumber<&ParticleEmitter::m_TextureFade>(L); }
int SetFloorHeight(lua_State* L) { return SetNumber<&ParticleEmitter::m_floorHeight>(L); }

// From here on a wrong kind is an error and not a silent no-op: passing a circle emitter to a box
// function raises.
int BoxGetPos(lua_State* L) { return GetVector<BoxParticleEmitter, &BoxParticleEmitter::m_pos>(L); }
int BoxSetPos(lua_State* L) { return SetVector<BoxParticleEmitter, &BoxParticleEmitter::m_pos>(L); }
int BoxGetOffset(lua_State* L) { return GetVector<BoxParticleEmitter, &BoxParticleEmitter::m_startPosOffset>(L); }
int BoxSetOffset(lua_State* L) { return SetVector<BoxParticleEmitter, &BoxParticleEmitter::m_startPosOffset>(L); }
int BoxGetMinVel(lua_State* L) { return GetVector<BoxParticleEmitter, &BoxParticleEmitter::m_minVel>(L); }
int BoxSetMinVel(lua_State* L) { return SetVector<BoxParticleEmitter, &BoxParticleEmitter::m_minVel>(L); }
int BoxGetMaxVel(lua_State* L) { return GetVector<BoxParticleEmitter, &BoxParticleEmitter::m_maxVel>(L); }
int BoxSetMaxVel(lua_State* L) { return SetVector<BoxParticleEmitter, &BoxParticleEmitter::m_maxVel>(L); }
int BoxGetMinTime(lua_State* L) { return GetOwnNumber<BoxParticleEmitter, &BoxParticleEmitter::m_minTime>(L); }
int BoxSetMinTime(lua_State* L) { return SetOwnNumber<BoxParticleEmitter, &BoxParticleEmitter::m_minTime>(L); }
int BoxGetMaxTime(lua_State* L) { return GetOwnNumber<BoxParticleEmitter, &BoxParticleEmitter::m_maxTime>(L); }
int BoxSetMaxTime(lua_State* L) { return SetOwnNumber<BoxParticleEmitter, &BoxParticleEmitter::m_maxTime>(L); }
int BoxGetEmitRate(lua_State* L) { return GetOwnNumber<BoxParticleEmitter, &BoxParticleEmitter::m_emitRate>(L); }
int BoxSetEmitRate(lua_State* L) { return SetOwnNumber<BoxParticleEmitter, &BoxParticleEmitter::m_emitRate>(L); }
int BoxAddAttractor(lua_State* L) { return AddAttractorTo<BoxParticleEmitter>(L); }
int BoxRemoveAttractor(lua_State* L) { return RemoveAttractorFrom<BoxParticleEmitter>(L); }

// The circle needs instantiations of its own although the bodies match the box's, because T
// decides which usertype argument 1 must have.
int CircleGetEmitRate(lua_State* L) {
    return GetOwnNumber<CircleParticleEmitter, &CircleParticleEmitter::m_emitRate>(L);
}
int CircleSetEmitRate(lua_State* L) {
    return SetOwnNumber<CircleParticleEmitter, &CircleParticleEmitter::m_emitRate>(L);
}
int CircleAddAttractor(lua_State* L) { return AddAttractorTo<CircleParticleEmitter>(L); }
int CircleRemoveAttractor(lua_State* L) { return RemoveAttractorFrom<CircleParticleEmitter>(L); }

int AttractorSetForce(lua_State* L) {
    Attractor* attractor = Check<Attractor>(L, 1, true);
    // A missing or non-numeric force sets 0, and a negative one is stored with its sign.
    attractor->m_force = Lenient(L, 2);
    return 0;
}

int AttractorGetForce(lua_State* L) {
    Attractor* attractor = Check<Attractor>(L, 1, true);
    lua_pushnumber(L, attractor->m_force);
    return 1;
}

}  // namespace particles

}  // namespace LuaBinding
