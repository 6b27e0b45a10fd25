// The five particle updaters. Each is one walk over the alive range reading and writing only the
// arrays it needs; the flag-driven ones skip 64 slots at a time where no flag is set.
#include "particles/ParticleUpdaters.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "particles/Attractor.h"
#include "particles/ParticleData.h"
#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/Transform.h"

namespace {

// Calls f(i) for every slot below count whose bit is set, in slot order.
template <typename F>
void ForEachFlagged(const ParticleFlags& flags, std::uint32_t count, F&& f) {
    const std::uint32_t words = (count + 63) / 64;
    for (std::uint32_t w = 0; w < words; ++w) {
        std::uint64_t bits = flags.Word(w);
        const std::uint32_t base = w * 64;
        if (count - base < 64) bits &= (std::uint64_t{1} << (count - base)) - 1;
        while (bits != 0) {
            f(base + static_cast<std::uint32_t>(std::countr_zero(bits)));
            bits &= bits - 1;
        }
    }
}

}  // namespace

void TimeUpdater::Update(float dt, ParticleData& pool) {
    TVector4<float>* time = pool.m_time.data();
    float* fade = pool.m_fade.data();

    // Ages slot i; true when its particle has expired.
    auto age = [&](std::uint32_t i) {
        TVector4<float>& t = time[i];
        t.x -= dt;
        t.y -= dt;
        if (t.y <= 0.0f) fade[i] -= dt;
        t.z = 1.0f - t.w * t.x;
        return t.x < 0.0f;
    };
    // The last alive particle takes the slot of the expired one; returns the slot it came from.
    auto expire = [&](std::uint32_t i) {
        pool.m_alive.Clear(i);
        const std::uint32_t last = pool.m_aliveCount - 1;
        pool.Swap(i, last);
        --pool.m_aliveCount;
        return last;
    };
    // Every alive particle is aged exactly once a step: the one moved into an expired particle's
    // slot comes from the end of the range, which the walk has not reached, so it is aged (and
    // may expire) in that slot before the walk goes on.

    // Blocks first: the block is aged in one branch-free pass, then its expired particles are
    // removed in slot order. A particle moved in from inside the block was aged by that pass; one
    // from beyond it is aged when it arrives. This gives exactly the slot-by-slot walk below.
    constexpr std::uint32_t kBlock = 64;
    std::uint32_t i = 0;
    while (i + 2 * kBlock <= pool.m_aliveCount) {
        const std::uint32_t blockEnd = i + kBlock;
        bool anyFade = false;
        bool anyExpired = false;
#if defined(__SSE2__)
        {
            // One vector a slot: (x - dt, y - dt, 1 - w (x - dt), w).
            const __m128 step = _mm_setr_ps(dt, dt, 0.0f, 0.0f);
            const __m128 one = _mm_set1_ps(1.0f);
            const __m128 zero = _mm_setzero_ps();
            const __m128 laneZ = _mm_castsi128_ps(_mm_setr_epi32(0, 0, -1, 0));
            __m128 lessEqual = zero, less = zero;
            for (std::uint32_t j = i; j < blockEnd; ++j) {
                __m128 t = _mm_sub_ps(_mm_loadu_ps(&time[j].x), step);
                const __m128 x = _mm_shuffle_ps(t, t, _MM_SHUFFLE(0, 0, 0, 0));
                const __m128 w = _mm_shuffle_ps(t, t, _MM_SHUFFLE(3, 3, 3, 3));
                const __m128 age = _mm_sub_ps(one, _mm_mul_ps(w, x));
                t = _mm_or_ps(_mm_andnot_ps(laneZ, t), _mm_and_ps(laneZ, age));
                _mm_storeu_ps(&time[j].x, t);
                lessEqual = _mm_or_ps(lessEqual, _mm_cmple_ps(t, zero));
                less = _mm_or_ps(less, _mm_cmplt_ps(t, zero));
            }
            anyFade = (_mm_movemask_ps(lessEqual) & 2) != 0;   // lane y
            anyExpired = (_mm_movemask_ps(less) & 1) != 0;     // lane x
        }
#else
        for (std::uint32_t j = i; j < blockEnd; ++j) {
            TVector4<float>& t = time[j];
            t.x -= dt;
            t.y -= dt;
            t.z = 1.0f - t.w * t.x;
            anyFade |= t.y <= 0.0f;
            anyExpired |= t.x < 0.0f;
        }
#endif
        if (anyFade) {
            for (std::uint32_t j = i; j < blockEnd; ++j) {
                if (time[j].y <= 0.0f) fade[j] -= dt;
            }
        }
        if (anyExpired) {
            for (std::uint32_t j = i; j < blockEnd && j < pool.m_aliveCount; ++j) {
                while (time[j].x < 0.0f) {
                    const std::uint32_t from = expire(j);
                    if (j >= pool.m_aliveCount) break;
                    if (from >= blockEnd) age(j);
                }
            }
        }
        i = blockEnd;
    }
    // The rest slot by slot.
    for (; i < pool.m_aliveCount; ++i) {
        bool expired = age(i);
        while (expired) {
            expire(i);
            if (i >= pool.m_aliveCount) break;
            expired = age(i);
        }
    }
}

void AttractorUpdater::Update(float dt, ParticleData& pool) {
    (void)dt;
    // An attractor acts only inside its owner's layer, and only while the Transform it kept
    // still exists (a script may have removed it from the object).
    m_sources.clear();
    for (const Attractor* attractor : m_attractors) {
        const GameObject* owner = attractor->GetOwner();
        const Transform* transform = attractor->GetTransform();
        if (owner == nullptr || owner->m_Layer == nullptr || transform == nullptr) continue;
        m_sources.push_back({owner->m_Layer->GetId(), static_cast<std::int32_t>(owner->m_Id),
                             transform->m_WorldPosition, attractor->m_force});
    }
    if (m_sources.empty()) return;
    // Grouped by layer, list order kept within a layer, so that a particle walks only its own
    // layer's attractors.
    std::stable_sort(m_sources.begin(), m_sources.end(),
                     [](const Source& a, const Source& b) { return a.layerId < b.layerId; });

    const TVector4<float>* position = pool.m_position.data();
    TVector4<float>* acceleration = pool.m_acceleration.data();
    const Source* first = m_sources.data();
    const Source* last = first + m_sources.size();
    std::int32_t rangeLayer = 0;
    const Source* rangeBegin = first;
    const Source* rangeEnd = first;  // empty: no layer looked up yet
    bool rangeKnown = false;
    ForEachFlagged(pool.m_attractorFlag, pool.m_aliveCount, [&](std::uint32_t i) {
        const std::int32_t layerId = pool.m_layerId[i];
        if (!rangeKnown || layerId != rangeLayer) {
            const auto byLayer = [](const Source& s, std::int32_t id) { return s.layerId < id; };
            rangeBegin = std::lower_bound(first, last, layerId, byLayer);
            rangeEnd = rangeBegin;
            while (rangeEnd != last && rangeEnd->layerId == layerId) ++rangeEnd;
            rangeLayer = layerId;
            rangeKnown = true;
        }
        if (rangeBegin == rangeEnd) return;
        const bool all = pool.m_allAttractorsFlag.Get(i);
        const std::vector<std::int32_t>& ids = pool.m_attractorIds[i];
        if (!all && ids.empty()) return;
        const TVector4<float> p = position[i];
        float ax = acceleration[i].x, ay = acceleration[i].y, az = acceleration[i].z;
        for (const Source* source = rangeBegin; source != rangeEnd; ++source) {
            if (!all && std::find(ids.begin(), ids.end(), source->ownerId) == ids.end()) continue;
            const float dx = source->position.x - p.x;
            const float dy = source->position.y - p.y;
            const float dz = source->position.z - p.z;
            float c = dx * dx + dy * dy + dz * dz;
            if (std::fabs(static_cast<double>(c)) > 1e-5) c *= source->force;
            ax += dx * c;
            ay += dy * c;
            az += dz * c;
        }
        acceleration[i].x = ax;
        acceleration[i].y = ay;
        acceleration[i].z = az;
    });
}

void EulerUpdater::Update(float dt, ParticleData& pool) {
    // Gravity into the acceleration, the acceleration into the velocity, the velocity into the
    // position. Each stage reads only its own slot, so the three run slot by slot in one walk and
    // give exactly the values of three walks, with a third of the memory traffic.
    const float* gravity = pool.m_gravity.data();
    TVector4<float>* acceleration = pool.m_acceleration.data();
    TVector4<float>* velocity = pool.m_velocity.data();
    TVector4<float>* position = pool.m_position.data();
    const std::uint32_t count = pool.m_aliveCount;
    for (std::uint32_t i = 0; i < count; ++i) {
        TVector4<float>& a = acceleration[i];
        TVector4<float>& v = velocity[i];
        TVector4<float>& p = position[i];
        a.y = a.y + dt * gravity[i];
        v.x = v.x + a.x * dt;
        v.y = v.y + a.y * dt;
        v.z = v.z + a.z * dt;
        v.w = v.w + a.w * dt;
        p.x = p.x + v.x * dt;
        p.y = p.y + v.y * dt;
        p.z = p.z + v.z * dt;
        p.w = p.w + v.w * dt;
    }
}

void ColorUpdater::Update(float dt, ParticleData& pool) {
    (void)dt;
    const TVector4<float>* time = pool.m_time.data();
    const TVector4<float>* start = pool.m_startColor.data();
    const TVector4<float>* end = pool.m_endColor.data();
    TVector4<float>* color = pool.m_color.data();
    const std::uint32_t count = pool.m_aliveCount;
#if defined(__SSE2__)
    // The colour is only written: streaming stores spare reading it into the cache first.
    if (reinterpret_cast<std::uintptr_t>(color) % 16 == 0) {
        const __m128 one = _mm_set1_ps(1.0f);
        for (std::uint32_t i = 0; i < count; ++i) {
            const __m128 t = _mm_set1_ps(time[i].z);
            const __m128 blend = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(&start[i].x), _mm_sub_ps(one, t)),
                                            _mm_mul_ps(_mm_loadu_ps(&end[i].x), t));
            _mm_stream_ps(&color[i].x, blend);
        }
        _mm_sfence();
        return;
    }
#endif
    for (std::uint32_t i = 0; i < count; ++i) {
        const float t = time[i].z;
        const float s = 1.0f - t;
        color[i].x = start[i].x * s + end[i].x * t;
        color[i].y = start[i].y * s + end[i].y * t;
        color[i].z = start[i].z * s + end[i].z * t;
        color[i].w = start[i].w * s + end[i].w * t;
    }
}

void FloorUpdater::Update(float dt, ParticleData& pool) {
    (void)dt;
    const float* floorHeight = pool.m_floorHeight.data();
    const TVector4<float>* position = pool.m_position.data();
    TVector4<float>* velocity = pool.m_velocity.data();
    ForEachFlagged(pool.m_floorFlag, pool.m_aliveCount, [&](std::uint32_t i) {
        if (floorHeight[i] > position[i].y) velocity[i].y = velocity[i].y - 1.5f * velocity[i].y;
    });
}
