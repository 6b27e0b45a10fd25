#version 450 core
// Ambient occlusion from the G-buffer's world positions (w 0: no surface) and normals. Both are
// taken into view space with gView; the hemisphere of gSamples (z >= 0) is turned around the
// normal by the noise vector tiled over the screen with gNoiseScale, each sample projected with
// gProj and compared with the surface the G-buffer holds at the point it lands on. The factor is
// written to red: 1 unoccluded, 0 fully occluded.
//
// The samples are placed relative to this pixel: the offset of a sample's projection from this
// pixel's own projection moves the texture coordinate, so the kernel lands around the pixel.
layout(location = 0) in vec2 vTexCoord;

layout(location = 1) uniform sampler2D gPositionTexture;
layout(location = 2) uniform sampler2D gNormalTexture;
layout(location = 3) uniform sampler2D gTextureNoise;
layout(location = 4) uniform vec2 gNoiseScale;
layout(location = 5) uniform mat4 gView;
layout(location = 6) uniform mat4 gProj;
layout(location = 8) uniform vec3 gSamples[64];

layout(location = 0) out vec4 oColor;

// The radius of the hemisphere in world units.
const float kRadius = 1.0;
// How far a surface must lie in front of a sample to occlude it, against self-occlusion.
const float kBias = 0.05;

vec2 Project(vec3 viewPosition) {
    vec4 clip = gProj * vec4(viewPosition, 1.0);
    return clip.xy / clip.w;
}

void main() {
    vec4 world = texture(gPositionTexture, vTexCoord);
    vec3 worldNormal = texture(gNormalTexture, vTexCoord).xyz;
    if (world.w == 0.0 || dot(worldNormal, worldNormal) < 1e-10) {
        oColor = vec4(1.0, 0.0, 0.0, 1.0);
        return;
    }
    vec3 position = (gView * vec4(world.xyz, 1.0)).xyz;
    vec3 normal = normalize(mat3(gView) * worldNormal);

    // A frame around the normal from the noise vector; where the noise lies along the normal any
    // other axis serves.
    vec3 random = texture(gTextureNoise, vTexCoord * gNoiseScale).xyz;
    vec3 tangent = random - normal * dot(random, normal);
    if (dot(tangent, tangent) < 1e-8) {
        vec3 axis = abs(normal.x) < 0.9 ? vec3(1.0, 0.0, 0.0) : vec3(0.0, 1.0, 0.0);
        tangent = axis - normal * dot(axis, normal);
    }
    tangent = normalize(tangent);
    mat3 frame = mat3(tangent, cross(normal, tangent), normal);

    vec2 here = Project(position);
    float occlusion = 0.0;
    for (int i = 0; i < 64; ++i) {
        vec3 s = position + frame * gSamples[i] * kRadius;
        vec2 uv = vTexCoord + (Project(s) - here) * 0.5;
        // Off the screen, or on no surface: nothing there to occlude.
        if (any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0)))) continue;
        vec4 hit = texture(gPositionTexture, uv);
        if (hit.w == 0.0) continue;
        float depth = (gView * vec4(hit.xyz, 1.0)).z;
        float range = smoothstep(0.0, 1.0, kRadius / max(abs(position.z - depth), 1e-5));
        occlusion += (depth >= s.z + kBias ? 1.0 : 0.0) * range;
    }
    oColor = vec4(1.0 - occlusion / 64.0, 0.0, 0.0, 1.0);
}
