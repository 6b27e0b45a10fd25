// The light components: ranges, the render-layer registration and the class registrations.
#include "rendering/Lights.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/GLAvailable.h"
#include "rendering/RenderLayer.h"
#include "scene/ComponentRegistration.h"
#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/Transform.h"

// Gives lights their place, reach, shadow map and light-space matrices, and lists them in a render
// layer while they are active. Each constructor makes a first map through CreateShadowMap, which
// picks a 2D or cube target for MakeShadowMap; later, GetShadowMap repeats that step once
// m_ShadowResolution differs from m_BuiltResolution. Colour and intensity feed FullRange, and the
// range in turn becomes the far plane of the point and spot projections. The cached Transform
// supplies the eye of all the matrices and may still be null after construction, until
// RefreshTransform finds one.
ZARNITH_REFLECT_ABSTRACT(LightBase, IComponent, ZARNITH_PROPERTY(m_Intensity), ZARNITH_PROPERTY(m_LightColor),
                         ZARNITH_PROPERTY(m_CastShadows), ZARNITH_PROPERTY(m_ShadowResolution),
                         ZARNITH_PROPERTY(m_ShadowBias));
ZARNITH_REFLECT_COMPONENT(DirectionalLight, LightBase, ZARNITH_PROPERTY(m_Direction), ZARNITH_PROPERTY(m_ShadowDistance));
ZARNITH_REFLECT_COMPONENT(PointLight, LightBase);
ZARNITH_REFLECT_COMPONENT(SpotLight, LightBase, ZARNITH_PROPERTY(m_Direction), ZARNITH_PROPERTY(m_InnerAngle),
                          ZARNITH_PROPERTY(m_OuterAngle), ZARNITH_PROPERTY(m_FalloffExponent));

LightBase::LightBase(std::string name, GameObject* owner) : IComponent(std::move(name), owner) {
    m_Transform = owner != nullptr ? owner->GetComponent<Transform>() : nullptr;
}

LightBase::~LightBase() {
    // A light can be destroyed when GL is not available; no GL function may be called then, so the
    // name is simply dropped.
    if (m_ShadowMap != 0 && platform::GLAvailable()) glDeleteTextures(1, &m_ShadowMap);
}

// The map exists from construction on, at 1024 x 1024.
DirectionalLight::DirectionalLight(GameObject* owner) : LightBase("DirectionalLight", owner) { CreateShadowMap(); }
// The map is made here and not in the LightBase constructor, because CreateShadowMap is pure
// virtual there and the override is reachable only once the base part is complete.
PointLight::PointLight(GameObject* owner) : LightBase("PointLight", owner) { CreateShadowMap(); }
SpotLight::SpotLight(GameObject* owner) : LightBase("SpotLight", owner) { CreateShadowMap(); }

std::string LightBase::Describe() const {
    std::string what = "Light '" + m_Name + "'";
    if (m_OwnerObject != nullptr) what += " of object '" + m_OwnerObject->m_Name + "'";
    return what;
}

void LightBase::MakeShadowMap(unsigned target) {
    if (!platform::GLAvailable()) return;
    // Immutable storage cannot be resized, so a new resolution always needs a new texture name.
    if (m_ShadowMap != 0) glDeleteTextures(1, &m_ShadowMap);
    m_ShadowMap = 0;
    // A side beyond what GL can make leaves no map at all (and an error at every use); held here,
    // and written back so that the built size and the viewport of the shadow pass agree with it.
    // Below the largest side the driver may still lack the memory: its proxy answers without an
    // error, and the side is halved until it says yes.
    const bool cube = target == GL_TEXTURE_CUBE_MAP;
    GLint max = 0;
    glGetIntegerv(cube ? GL_MAX_CUBE_MAP_TEXTURE_SIZE : GL_MAX_TEXTURE_SIZE, &max);
    // std::clamp needs its lower bound not to exceed its upper one; this keeps 1 .. max valid even
    // if the query left 0.
    if (max < 1) max = 1;
    std::int32_t held = std::clamp<std::int32_t>(m_ShadowResolution, 1, max);
    const GLenum proxy = cube ? GL_PROXY_TEXTURE_CUBE_MAP : GL_PROXY_TEXTURE_2D;
    // A refused proxy reports width 0. For example, a held side of 16384 that is refused is tried
    // again at 8192, then 4096. Side 1 ends the loop without being asked for.
    for (; held > 1; held /= 2) {
        glTexImage2D(proxy, 0, GL_DEPTH_COMPONENT32F, held, held, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
        GLint width = 0;
        glGetTexLevelParameteriv(proxy, 0, GL_TEXTURE_WIDTH, &width);
        if (width == held) break;
    }
    if (held != m_ShadowResolution) {
        std::printf("%s: shadow resolution %d is held to %d.\n", Describe().c_str(), m_ShadowResolution, held);
        m_ShadowResolution = held;
    }
    const GLsizei size = held;
    glCreateTextures(target, 1, &m_ShadowMap);
    glTextureStorage2D(m_ShadowMap, 1, GL_DEPTH_COMPONENT32F, size, size);
    glTextureParameteri(m_ShadowMap, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTextureParameteri(m_ShadowMap, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTextureParameteri(m_ShadowMap, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
    glTextureParameteri(m_ShadowMap, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
    const float border[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    glTextureParameterfv(m_ShadowMap, GL_TEXTURE_BORDER_COLOR, border);
}

void DirectionalLight::CreateShadowMap() { MakeShadowMap(GL_TEXTURE_2D); }
void SpotLight::CreateShadowMap() { MakeShadowMap(GL_TEXTURE_2D); }
void PointLight::CreateShadowMap() { MakeShadowMap(GL_TEXTURE_CUBE_MAP); }

std::uint32_t LightBase::GetShadowMap() {
    // The built size is recorded after CreateShadowMap because that call may lower
    // m_ShadowResolution. Recording the requested size beforehand would leave the two unequal and
    // rebuild the map at every call.
    if (m_ShadowResolution != m_BuiltResolution) {
        CreateShadowMap();
        m_BuiltResolution = m_ShadowResolution;
    }
    return m_ShadowMap;
}

TVector3<float> LightBase::Eye() const {
    return m_Transform != nullptr ? m_Transform->m_WorldPosition : TVector3<float>{};
}

namespace {

// The direction divided by its length, and the up vector that stays usable when it is vertical.
void Orient(const TVector3<float>& direction, TVector3<float>& n, TVector3<float>& up) {
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    n = direction / length;
    // A view direction parallel to the up vector leaves LookAt without a sideways axis, so
    // vertical directions take an up along z. For example, (0, -2, 0) has length 2, becomes (0,
    // -1, 0) and gets up (0, 0, 1).
    if (n.y == 1.0f) {
        up = {0.0f, 0.0f, -1.0f};
    } else if (n.y == -1.0f) {
        up = {0.0f, 0.0f, 1.0f};
    } else {
        up = {0.0f, 1.0f, 0.0f};
    }
}

}  // namespace

std::vector<TMatrix4> DirectionalLight::GetLightSpaceMatrices() const {
    TVector3<float> n;
    TVector3<float> up;
    Orient(m_Direction, n, up);
    const float d = m_ShadowDistance;
    const TVector3<float> eye = Eye();
    // The depth range also runs from -d to d, so casters behind the eye, up to d away, still land
    // in the map.
    return {TMatrix4::Orthographic(-d, d, -d, d, -d, d) * TMatrix4::LookAt(eye, eye + n, up)};
}

std::vector<TMatrix4> SpotLight::GetLightSpaceMatrices() const {
    TVector3<float> n;
    TVector3<float> up;
    Orient(m_Direction, n, up);
    const TVector3<float> eye = Eye();
    return {TMatrix4::Perspective(2.0f * m_OuterAngle, 1.0f, 0.5f, GetRange()) * TMatrix4::LookAt(eye, eye + n, up)};
}

std::vector<TMatrix4> PointLight::GetLightSpaceMatrices() const {
    struct Face {
        TVector3<float> direction;
        TVector3<float> up;
    };
    // The order is that of GL's cube map faces, and the up vectors follow the orientation GL uses
    // when sampling them; changing either puts shadows on the wrong side or turns them.
    static const Face kFaces[6] = {
        {{1, 0, 0}, {0, -1, 0}},  {{-1, 0, 0}, {0, -1, 0}}, {{0, 1, 0}, {0, 0, 1}},
        {{0, -1, 0}, {0, 0, -1}}, {{0, 0, 1}, {0, -1, 0}},  {{0, 0, -1}, {0, -1, 0}},
    };
    // The symmetric frustum of a 90-degree field of view, aspect 1.
    const float nearZ = 0.1f;
    const float farZ = GetRange();
    const float h = nearZ * std::tan(3.14159265f / 4.0f);
    TMatrix4 projection = TMatrix4::Diagonal(0.0f);
    projection[0] = 2.0f * nearZ / (2.0f * h);
    projection[5] = 2.0f * nearZ / (2.0f * h);
    // These terms map the near plane to -1 and the far plane to 1 after the division by w, which
    // element 11 sets to -z. With range 32, element 10 is about -1.0063 and element 14 about
    // -0.2006, so z = -32 gives 32 / 32 = 1.
    projection[10] = -(farZ + nearZ) / (farZ - nearZ);
    projection[11] = -1.0f;
    projection[14] = -(2.0f * farZ * nearZ) / (farZ - nearZ);
    const TVector3<float> eye = Eye();
    std::vector<TMatrix4> matrices;
    matrices.reserve(6);
    for (const Face& f : kFaces) matrices.push_back(projection * TMatrix4::LookAt(eye, eye + f.direction, f.up));
    return matrices;
}

float LightBase::FullRange() const {
    // The largest channel, a later one replacing it only when strictly greater.
    float m = m_LightColor.x;
    if (m_LightColor.y > m) m = m_LightColor.y;
    if (m_LightColor.z > m) m = m_LightColor.z;
    // White at intensity 1 gives 1 x 256 x 1 x 4 = 1024, so the full range is 32 and the halved
    // base range 16. Four times the intensity only doubles the range.
    const float product = m * 256.0f * m_Intensity * 4.0f;
    // The square root of a negative or non-finite product would give every pass a NaN volume.
    if (!std::isfinite(product) || product < 0.0f) return 0.0f;
    return std::sqrt(product);
}

float LightBase::GetRange() const { return FullRange() * 0.5f; }

bool LightBase::CanLight() {
    // The range alone does not reveal a bad colour: a NaN in y or z loses the comparisons in
    // FullRange, so (1, NaN, 1) still yields a normal range. Hence the separate test here.
    const bool finite = IsFinite(m_LightColor) && std::isfinite(m_Intensity);
    if (!finite && !m_ReportedNotFinite) {
        std::printf("%s has a colour or intensity that is not a number; it lights nothing.\n", Describe().c_str());
        m_ReportedNotFinite = true;
    }
    return finite;
}

Transform* LightBase::RefreshTransform() {
    // Only a null pointer is looked up again; a Transform once cached is kept.
    if (m_Transform == nullptr && m_OwnerObject != nullptr) m_Transform = m_OwnerObject->GetComponent<Transform>();
    return m_Transform;
}

void LightBase::OnActive() {
    if (m_OwnerObject == nullptr || m_OwnerObject->m_Layer == nullptr) return;
    m_OwnerObject->m_Layer->GetRenderLayer().AddLight(this);
}

void LightBase::OnInactive() {
    if (m_OwnerObject == nullptr || m_OwnerObject->m_Layer == nullptr) return;
    m_OwnerObject->m_Layer->GetRenderLayer().RemoveLight(this);
}
