#version 450 core
// Geometry pass, fragment stage: one surface into the five G-buffer targets.
//
// Outputs (what the light, ambient-occlusion and water shaders read):
//   0 surface colour: rgb = gMeshColor.rgb * diffuse.rgb, a = gMeshColor.a * diffuse.a;
//   1 specular: rgb = intensity (the specular texture's rgb, else 0.5), a = shininess / 256 with a
//     shininess of 32;
//   2 emissive: gEmissiveColor * the emissive texture's rgb when gEmissiveEnabled is 1, else 0;
//   3 world normal, unit length (0 where the mesh has no normals), w = 1;
//   4 world position, w = 1: a pixel with w 0 was left cleared and holds no surface.
// A texture is sampled only where its gTextureFlags entry (diffuse, normal, specular, emissive) is
// not 0. The normal texture is read in the tangent space of attributes 2 and 3; where the tangent
// is zero the vertex normal is kept. The vertex colour is not read. gPickingId has no target.
layout(location = 0) in vec3 vWorldPosition;
layout(location = 1) in vec3 vNormal;
layout(location = 2) in vec3 vTangent;
layout(location = 3) in vec3 vBitangent;
layout(location = 4) in vec2 vTexCoord;

layout(location = 8) uniform vec4 gMeshColor;
layout(location = 9) uniform vec3 gEmissiveColor;
layout(location = 10) uniform int gEmissiveEnabled;
layout(location = 11) uniform uint gPickingId;
layout(location = 12) uniform uvec4 gTextureFlags;
layout(location = 13) uniform sampler2D gDiffuseTexture;
layout(location = 14) uniform sampler2D gNormalTexture;
layout(location = 15) uniform sampler2D gSpecularTexture;
layout(location = 16) uniform sampler2D gEmissiveTexture;

layout(location = 0) out vec4 oColour;
layout(location = 1) out vec4 oSpecular;
layout(location = 2) out vec4 oEmissive;
layout(location = 3) out vec4 oNormal;
layout(location = 4) out vec4 oPosition;

const float kDefaultSpecular = 0.5;
const float kShininess = 32.0;

vec3 SafeNormalize(vec3 v) {
    float l = length(v);
    return l > 1e-5 ? v / l : vec3(0.0);
}

void main() {
    vec4 diffuse = gTextureFlags.x != 0u ? texture(gDiffuseTexture, vTexCoord) : vec4(1.0);
    oColour = vec4(gMeshColor.rgb * diffuse.rgb, gMeshColor.a * diffuse.a);

    vec3 specular = gTextureFlags.z != 0u ? texture(gSpecularTexture, vTexCoord).rgb : vec3(kDefaultSpecular);
    oSpecular = vec4(specular, kShininess / 256.0);

    vec3 emissive = vec3(0.0);
    if (gEmissiveEnabled == 1) {
        emissive = gEmissiveColor;
        if (gTextureFlags.w != 0u) emissive *= texture(gEmissiveTexture, vTexCoord).rgb;
    }
    oEmissive = vec4(emissive, 1.0);

    vec3 n = SafeNormalize(vNormal);
    vec3 t = SafeNormalize(vTangent);
    if (gTextureFlags.y != 0u && t != vec3(0.0) && n != vec3(0.0)) {
        vec3 b = SafeNormalize(vBitangent);
        if (b == vec3(0.0)) b = cross(n, t);
        vec3 m = texture(gNormalTexture, vTexCoord).rgb * 2.0 - 1.0;
        n = SafeNormalize(mat3(t, b, n) * m);
    }
    oNormal = vec4(n, 1.0);
    oPosition = vec4(vWorldPosition, 1.0);
}
