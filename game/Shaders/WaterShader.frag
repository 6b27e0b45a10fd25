#version 450 core
// Water surface, fragment stage: reflection and refraction mixed by a Fresnel term, distorted by
// the wave maps, tinted by the depth of the water column and faded at the shore.
//
// - The screen coordinate is the clip-space position's normalised device coordinate moved to
//   [0, 1]. The reflection was rendered by the camera mirrored at the water's height with its up
//   vector kept, so its image stands upside down: it is sampled with v mirrored.
// - Distortion: uDUDVTex holds two signed offsets around 128 in red and green, sampled at the quad
//   coordinate tiled by uTilingFactor and moved by uWaveFactor; the offset is scaled by
//   uWaveStrength (1 moves the lookups by up to kDistortion of the texture) and by how deep the
//   water is, so that the shore line does not shimmer.
// - The normal comes from uDUDVNorm at the distorted coordinate: red is x, green z, blue up.
// - Fresnel: the refraction's share is dot(view, normal) raised to uFresnelPower; looking straight
//   down shows the refraction, grazing views the reflection.
// - Depth: uDepthTex holds the refraction's depth buffer; both it and this fragment's depth are
//   linearised with uCamNear and uCamFar, and their difference is the water column's length. The
//   colour tends to uWaterColor over uWaterDepth, and the alpha rises from 0 at the shore to 1
//   at kShoreFade units of water.
layout(location = 0) in vec4 vClipPosition;
layout(location = 1) in vec2 vTexCoord;
layout(location = 2) in vec3 vWorldPosition;

layout(location = 2) uniform sampler2D uReflectionTex;
layout(location = 3) uniform sampler2D uRefractionTex;
layout(location = 4) uniform sampler2D uDepthTex;
layout(location = 5) uniform sampler2D uDUDVTex;
layout(location = 6) uniform sampler2D uDUDVNorm;
layout(location = 7) uniform float uFresnelPower;
layout(location = 8) uniform float uWaveFactor;
layout(location = 9) uniform float uWaveStrength;
layout(location = 10) uniform float uWaterDepth;
layout(location = 11) uniform float uTilingFactor;
layout(location = 12) uniform float uCamNear;
layout(location = 13) uniform float uCamFar;
layout(location = 14) uniform vec3 uWaterColor;
layout(location = 15) uniform vec3 uCameraPosition;

layout(location = 0) out vec4 oColor;

const float kDistortion = 0.02;
const float kShoreFade = 0.5;

float LinearDepth(float depth) {
    float z = depth * 2.0 - 1.0;
    return 2.0 * uCamNear * uCamFar / (uCamFar + uCamNear - z * (uCamFar - uCamNear));
}

void main() {
    vec2 screen = vClipPosition.xy / vClipPosition.w * 0.5 + 0.5;

    float floorDistance = LinearDepth(texture(uDepthTex, screen).r);
    float surfaceDistance = LinearDepth(gl_FragCoord.z);
    float column = max(floorDistance - surfaceDistance, 0.0);
    float deep = clamp(column / kShoreFade, 0.0, 1.0);

    vec2 tiled = vTexCoord * uTilingFactor;
    vec2 moved = texture(uDUDVTex, vec2(tiled.x + uWaveFactor, tiled.y)).rg * 0.1;
    moved = tiled + vec2(moved.x, moved.y + uWaveFactor);
    vec2 offset = (texture(uDUDVTex, moved).rg * 2.0 - 1.0) * kDistortion * uWaveStrength * deep;

    vec2 refractionUV = clamp(screen + offset, 0.001, 0.999);
    vec2 reflectionUV = clamp(vec2(screen.x, 1.0 - screen.y) + offset, 0.001, 0.999);
    vec4 reflection = texture(uReflectionTex, reflectionUV);
    vec4 refraction = texture(uRefractionTex, refractionUV);

    vec3 n = texture(uDUDVNorm, moved).rgb * 2.0 - 1.0;
    vec3 normal = normalize(vec3(n.r, max(n.b, 0.05), n.g));
    vec3 view = normalize(uCameraPosition - vWorldPosition);
    float refractive = pow(clamp(dot(view, normal), 0.0, 1.0), max(uFresnelPower, 0.0));

    vec3 colour = mix(reflection.rgb, refraction.rgb, refractive);
    colour = mix(colour, uWaterColor, clamp(column / max(uWaterDepth, 0.0001), 0.0, 1.0));
    oColor = vec4(colour, deep);
}
