// The physics script API: the ray-cast globals with the nearest-hit selection, the "rayCastData"
// methods, and the "RigidBody" methods, which read and write the body's members in place between
// physics steps. Argument 1 of every method is checked strictly.
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "physics/CollisionTypes.h"
#include "physics/PhysicsSystem.h"
#include "physics/RigidbodyComponent.h"
#include "scene/GameObject.h"
#include "scripting/LuaBinding.h"

namespace LuaBinding {

namespace physics {

namespace {

// Origin and direction are required vectors; the length is lenient (missing or not a number
// reads as 0) and reaches the world unchanged.
Ray CheckRay(lua_State* L) {
    const TVector3<float> origin = *Check<TVector3<float>>(L, 1, true);
    const TVector3<float> direction = *Check<TVector3<float>>(L, 2, true);
    return Ray{origin, direction, static_cast<float>(lua_tonumberx(L, 3, nullptr))};
}

std::vector<RayCastData> AllHits(const Ray& ray) {
    const PhysicsSystem* world = PhysicsSystem::Instance();
    return world != nullptr ? world->RayCastAll(ray) : std::vector<RayCastData>{};
}

bool SameText(lua_State* L, int index, const std::string& text) {
    std::size_t length = 0;
    const char* value = lua_tolstring(L, index, &length);
    return value != nullptr && length == text.size() && std::memcmp(value, text.data(), length) == 0;
}

// Of the hits whose object passes the filter, the one nearest to the origin: squared distances
// in 32-bit floats, compared in double, and only a strictly smaller one replaces the best, so of
// equal distances the earlier hit stays. The empty record (all zero, no object) when none
// passes. Called after every argument check, and the hit list is gone before anything is
// pushed, so no Lua error can skip its destructor.
template <typename Filter>
RayCastData Nearest(const Ray& ray, Filter&& passes) {
    RayCastData best{};
    bool found = false;
    double bestDistance = 0.0;
    for (const RayCastData& hit : AllHits(ray)) {
        if (hit.m_Object == nullptr || !passes(*hit.m_Object)) continue;
        const TVector3<float> d = hit.m_Point - ray.m_Origin;
        const float squared = d.Dot(d);
        if (!found || static_cast<double>(squared) < bestDistance) {
            best = hit;
            bestDistance = squared;
            found = true;
        }
    }
    return best;
}

RayCastData CheckHit(lua_State* L) { return *Check<RayCastData>(L, 1, true); }

RigidbodyComponent& CheckBody(lua_State* L) { return *Check<RigidbodyComponent>(L, 1, true); }

float Strict(lua_State* L, int index) { return static_cast<float>(luaL_checknumber(L, index)); }

template <TVector3<float> RigidbodyComponent::*Member>
int GetVector(lua_State* L) {
    Push(L, CheckBody(L).*Member);
    return 1;
}

template <auto Member>
int GetNumber(lua_State* L) {
    lua_pushnumber(L, CheckBody(L).*Member);
    return 1;
}

template <bool RigidbodyComponent::*Member>
int GetFlag(lua_State* L) {
    lua_pushboolean(L, CheckBody(L).*Member);
    return 1;
}

template <bool RigidbodyComponent::*Member>
int SetFlag(lua_State* L) {
    RigidbodyComponent& body = CheckBody(L);
    body.*Member = lua_toboolean(L, 2) != 0;
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Ray casts

int RayCast(lua_State* L) {
    const Ray ray = CheckRay(L);
    const int top = lua_gettop(L);
    for (int i = 4; i <= top; ++i) luaL_checklstring(L, i, nullptr);
    const RayCastData best = Nearest(ray, [L, top](const GameObject& object) {
        for (int i = 4; i <= top; ++i) {
            if (SameText(L, i, object.m_Tag)) return false;
        }
        return true;
    });
    Push(L, best);
    return 1;
}

int RayCastFirstOfName(lua_State* L) {
    const Ray ray = CheckRay(L);
    luaL_checklstring(L, 4, nullptr);
    const RayCastData best = Nearest(ray, [L](const GameObject& object) { return SameText(L, 4, object.m_Name); });
    Push(L, best);
    return 1;
}

int RayCastAll(lua_State* L) {
    const Ray ray = CheckRay(L);
    return PushArray(L, usertype::kRayCastData, AllHits(ray));
}

int HitPoint(lua_State* L) {
    Push(L, CheckHit(L).m_Point);
    return 1;
}

int HitNormal(lua_State* L) {
    Push(L, CheckHit(L).m_Normal);
    return 1;
}

int HitFraction(lua_State* L) {
    lua_pushnumber(L, CheckHit(L).m_HitFraction);
    return 1;
}

int HitObject(lua_State* L) {
    Push(L, CheckHit(L).m_Object);
    return 1;
}

// ---------------------------------------------------------------------------------------------
// "RigidBody"

int GetGhost(lua_State* L) { return GetFlag<&RigidbodyComponent::m_IsGhost>(L); }
int GetMass(lua_State* L) { return GetNumber<&RigidbodyComponent::m_Mass>(L); }

int GetBodyType(lua_State* L) {
    lua_pushnumber(L, static_cast<float>(static_cast<std::int32_t>(CheckBody(L).m_Bodytype)));
    return 1;
}

int GetRestitution(lua_State* L) { return GetNumber<&RigidbodyComponent::m_Restitution>(L); }
int GetVelocity(lua_State* L) { return GetVector<&RigidbodyComponent::m_LinearVelocity>(L); }
int GetAcceleration(lua_State* L) { return GetVector<&RigidbodyComponent::m_Acceleration>(L); }
int GetGravityEnabled(lua_State* L) { return GetFlag<&RigidbodyComponent::m_AffectedByGravity>(L); }

int GetForce(lua_State* L) {
    Push(L, CheckBody(L).GetForce());
    return 1;
}

int SetGhost(lua_State* L) { return SetFlag<&RigidbodyComponent::m_IsGhost>(L); }

int SetMass(lua_State* L) {
    RigidbodyComponent& body = CheckBody(L);
    const float mass = Strict(L, 2);
    // A negative (or not-a-number) mass would make the body accelerate against every force.
    if (!(mass >= 0.0f)) {
        std::printf("rigidbodycomponent: check new_mass >= 0.f failed for %g; the mass stays %g\n",
                    static_cast<double>(mass), static_cast<double>(body.m_Mass));
        std::fflush(stdout);
        return 0;
    }
    body.m_Mass = mass;
    body.ComputeInverseMass();
    return 0;
}

int SetBodyType(lua_State* L) {
    RigidbodyComponent& body = CheckBody(L);
    const lua_Integer type = luaL_checkinteger(L, 2);
    std::printf("input bodytype = %lld\n", static_cast<long long>(type));
    std::fflush(stdout);
    if (type == static_cast<lua_Integer>(body.m_Bodytype)) return 0;
    body.m_Bodytype = static_cast<Bodytype>(static_cast<std::int32_t>(type));
    if (type == 0) {
        body.m_LinearVelocity = {0.0f, 0.0f, 0.0f};
        body.m_Mass = 0.0f;
        body.SetInverseMass(0.0f);
    }
    return 0;
}

int SetRestitution(lua_State* L) {
    RigidbodyComponent& body = CheckBody(L);
    body.m_Restitution = Strict(L, 2);
    return 0;
}

int SetVelocity(lua_State* L) {
    SetVectorByForms(L, CheckBody(L).m_LinearVelocity);
    return 0;
}

int SetAcceleration(lua_State* L) {
    SetVectorByForms(L, CheckBody(L).m_Acceleration);
    return 0;
}

int SetGravityEnabled(lua_State* L) { return SetFlag<&RigidbodyComponent::m_AffectedByGravity>(L); }

int AddVelocity(lua_State* L) {
    RigidbodyComponent& body = CheckBody(L);
    body.m_LinearVelocity += *Check<TVector3<float>>(L, 2, true);
    return 0;
}

int AddForce(lua_State* L) {
    RigidbodyComponent& body = CheckBody(L);
    body.AddForce(*Check<TVector3<float>>(L, 2, true));
    return 0;
}

int SetYVelocity(lua_State* L) {
    RigidbodyComponent& body = CheckBody(L);
    body.m_LinearVelocity.y = Strict(L, 2);
    return 0;
}

}  // namespace physics

}  // namespace LuaBinding
