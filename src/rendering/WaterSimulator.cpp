// WaterSimulator: the wave phase, the two target textures and the render-layer registration.
#include "rendering/WaterSimulator.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/GLAvailable.h"
#include "rendering/RenderLayer.h"
#include "scene/ComponentRegistration.h"
#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/Transform.h"

// Keeps one water surface's wave phase, its two render targets and its place in the layer's water
// list. Activation puts a raw pointer to the component in that list, and deactivation or
// destruction takes it out again. For drawing, TargetSizeFor turns a viewport into a texture size
// and EnsureTextures makes the textures at that size. A size of (0, 0) marks a water that cannot
// be drawn.
ZARNITH_REFLECT_COMPONENT(WaterSimulator, IComponent, ZARNITH_PROPERTY(m_TilingFactor),
                          ZARNITH_PROPERTY(m_FresnelPower), ZARNITH_PROPERTY(m_WaveStrength),
                          ZARNITH_PROPERTY(m_WaveSpeed), ZARNITH_PROPERTY(m_WaterDepth),
                          ZARNITH_PROPERTY(m_PlaneSize), ZARNITH_PROPERTY(m_WaterColor),
                          ZARNITH_PROPERTY(m_TextureResolutionScale));

// The Transform may still be missing here; GetTransform repeats the lookup later.
WaterSimulator::WaterSimulator(GameObject* owner) : IComponent("WaterSimulator", owner) {
    m_Transform = owner != nullptr ? owner->GetComponent<Transform>() : nullptr;
}

// Unregister reads the owner and its layer, so both must still be alive at this point.
WaterSimulator::~WaterSimulator() {
    Unregister();
    DeleteTextures();
}

void WaterSimulator::OnActive() {
    if (m_OwnerObject == nullptr || m_OwnerObject->m_Layer == nullptr) return;
    auto& list = m_OwnerObject->m_Layer->GetRenderLayer().m_WaterSimulators;
    // A second activation must not add a second entry, or the list would name this water twice.
    if (std::find(list.begin(), list.end(), this) != list.end()) return;
    list.push_back(this);
}

void WaterSimulator::OnInactive() { Unregister(); }

void WaterSimulator::Unregister() {
    if (m_OwnerObject == nullptr || m_OwnerObject->m_Layer == nullptr) return;
    auto& list = m_OwnerObject->m_Layer->GetRenderLayer().m_WaterSimulators;
    // Erasing an absent pointer does nothing, so the destructor may run this again after
    // OnInactive.
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// Keeps only the fractional part of the phase: 0.99 with dt 0.02 at speed 1 gives 1.01, stored as
// 0.01.
void WaterSimulator::Update(float dt) { m_WaveFactor = std::fmod(dt * m_WaveSpeed + m_WaveFactor, 1.0f); }

TVector2<int> WaterSimulator::TargetSize(const TVector2<int>& viewport, float scale, int maxSide) {
    const double w = static_cast<double>(scale) * viewport.x;
    const double h = static_cast<double>(viewport.y) * scale;
    // An infinite or NaN scale stops here, because clamping would let NaN through to the int cast.
    if (!std::isfinite(w) || !std::isfinite(h)) return {0, 0};
    const double max = std::max(maxSide, 1);
    // Held in double first, so that no product is cast to int out of its range.
    return {static_cast<int>(std::clamp(std::trunc(w), 1.0, max)), static_cast<int>(std::clamp(std::trunc(h), 1.0, max))};
}

// At scale 0.25, 1920 x 1080 gives 480 x 270 and nothing is printed. At scale 10 with maxSide
// 16384, 19200 x 10800 is held to 16384 x 10800 and reported.
TVector2<int> WaterSimulator::TargetSizeFor(const TVector2<int>& viewport, int maxSide) {
    const TVector2<int> size = TargetSize(viewport, m_TextureResolutionScale, maxSide);
    const double w = std::trunc(static_cast<double>(m_TextureResolutionScale) * viewport.x);
    const double h = std::trunc(static_cast<double>(viewport.y) * m_TextureResolutionScale);
    // TargetSize clamps finite sides to at least 1, so 0 can only mean a product that is not
    // finite.
    const bool finite = size.x != 0;
    const bool held = finite && (w != size.x || h != size.y);
    // Compares bytes because NaN never equals itself; with == a NaN scale would print on every
    // call.
    const bool same = m_ScaleReported && std::memcmp(&m_ReportedScale, &m_TextureResolutionScale, sizeof(float)) == 0;
    if ((held || !finite) && !same) {
        const char* object = m_OwnerObject != nullptr ? m_OwnerObject->m_Name.c_str() : "";
        if (!finite) {
            std::printf("Water of object '%s': m_TextureResolutionScale %g is not finite; the water is not drawn.\n",
                        object, static_cast<double>(m_TextureResolutionScale));
        } else {
            std::printf("Water of object '%s': m_TextureResolutionScale %g asks for targets of %.0f x %.0f; they are held "
                        "to %d x %d.\n",
                        object, static_cast<double>(m_TextureResolutionScale), w, h, size.x, size.y);
        }
        m_ScaleReported = true;
        m_ReportedScale = m_TextureResolutionScale;
    }
    return size;
}

void WaterSimulator::DeleteTextures() {
    if (!platform::GLAvailable()) return;
    if (m_ReflectionTexture != 0) glDeleteTextures(1, &m_ReflectionTexture);
    if (m_RefractionTexture != 0) glDeleteTextures(1, &m_RefractionTexture);
    m_ReflectionTexture = 0;
    m_RefractionTexture = 0;
}

void WaterSimulator::EnsureTextures(const TVector2<int>& size) {
    // The texture test matters as well as the size: an equal size with no texture yet must still
    // create them.
    if (size == m_TargetSize && m_ReflectionTexture != 0) return;
    m_TargetSize = size;
    DeleteTextures();
    if (!platform::GLAvailable() || size.x <= 0 || size.y <= 0) return;
    for (std::uint32_t* texture : {&m_ReflectionTexture, &m_RefractionTexture}) {
        GLuint name = 0;
        glCreateTextures(GL_TEXTURE_2D, 1, &name);
        // This storage is immutable, so a new size needs new texture names. The half-float format
        // keeps colours brighter than 1.
        glTextureStorage2D(name, 1, GL_RGBA16F, size.x, size.y);
        glTextureParameteri(name, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTextureParameteri(name, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTextureParameteri(name, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTextureParameteri(name, GL_TEXTURE_WRAP_T, GL_REPEAT);
        *texture = name;
    }
}

Transform* WaterSimulator::GetTransform() {
    // Once found, the pointer is kept and not looked up again.
    if (m_Transform == nullptr && m_OwnerObject != nullptr) m_Transform = m_OwnerObject->GetComponent<Transform>();
    return m_Transform;
}
