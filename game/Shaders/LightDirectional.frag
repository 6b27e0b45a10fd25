#version 450 core
// A directional light over the whole screen; its map holds the window depth of its box.
layout(location = 2) uniform sampler2D gPosition;
layout(location = 3) uniform sampler2D gNormal;
layout(location = 4) uniform sampler2D gDiffuse;
layout(location = 5) uniform sampler2D gSpecular;
layout(location = 7) uniform ivec2 gScreenSize;
layout(location = 8) uniform vec3 gCameraPosition;
layout(location = 9) uniform vec3 gLightAtten;
layout(location = 10) uniform vec2 gFogAtten;
layout(location = 11) uniform vec3 gFogColor;
layout(location = 16) uniform vec3 lightColor;
layout(location = 17) uniform float lightIntensity;

layout(location = 0) out vec4 oColor;

// Fog between the two distances from the camera: 0 before the first, 1 past the second.
float Fog(vec3 p) {
    float d = length(p - gCameraPosition);
    return clamp((d - gFogAtten.x) / max(gFogAtten.y - gFogAtten.x, 1e-5), 0.0, 1.0);
}

// Diffuse plus Blinn-Phong specular of the surface for a unit direction towards the light.
// The specular target holds the intensity in rgb and the shininess / 256 in alpha.
vec3 Shade(vec2 uv, vec3 p, vec3 toLight) {
    vec3 n = texture(gNormal, uv).xyz;
    float len = length(n);
    n = len > 1e-5 ? n / len : vec3(0.0);
    vec3 albedo = texture(gDiffuse, uv).rgb;
    vec4 spec = texture(gSpecular, uv);
    float diffuse = max(dot(n, toLight), 0.0);
    vec3 toEye = gCameraPosition - p;
    float eyeLen = length(toEye);
    toEye = eyeLen > 1e-5 ? toEye / eyeLen : vec3(0.0);
    vec3 h = toLight + toEye;
    float hLen = length(h);
    h = hLen > 1e-5 ? h / hLen : vec3(0.0);
    float shininess = max(spec.a * 256.0, 1.0);
    float specular = diffuse > 0.0 ? pow(max(dot(n, h), 0.0), shininess) : 0.0;
    return (albedo * diffuse + spec.rgb * specular) * lightColor * lightIntensity;
}

// Attenuation by the camera's constant, linear and quadratic terms, times a window that reaches 0
// at the range, so a volume never shows its edges.
float Attenuation(float d, float range) {
    float a = 1.0 / max(gLightAtten.x + gLightAtten.y * d + gLightAtten.z * d * d, 1e-5);
    float r = d / max(range, 1e-5);
    float w = clamp(1.0 - r * r * r * r, 0.0, 1.0);
    return a * w * w;
}

// Shadow of a flat map by the window depth of the light's projection: 1 lit, 0 in shadow; a
// point outside the map's volume is lit.
float FlatShadow(sampler2D map, mat4 lightSpace, vec3 p) {
    vec4 c = lightSpace * vec4(p, 1.0);
    if (c.w <= 0.0) return 1.0;
    vec3 q = c.xyz / c.w * 0.5 + 0.5;
    if (any(lessThan(q, vec3(0.0))) || any(greaterThan(q, vec3(1.0)))) return 1.0;
    float stored = texture(map, q.xy).r;
    return q.z - 0.002 > stored ? 0.0 : 1.0;
}

layout(location = 0) in vec2 vTexCoord;
layout(location = 6) uniform sampler2D gShadowMap;
layout(location = 13) uniform mat4 gLightSpaceTransform;
layout(location = 15) uniform vec3 lightDirection;

void main() {
    vec2 uv = gl_FragCoord.xy / vec2(gScreenSize);
    vec4 position = texture(gPosition, uv);
    if (position.w == 0.0) {
        oColor = vec4(0.0);
        return;
    }
    vec3 p = position.xyz;
    float dirLen = length(lightDirection);
    vec3 l = dirLen > 1e-5 ? -lightDirection / dirLen : vec3(0.0);
    float shadow = FlatShadow(gShadowMap, gLightSpaceTransform, p);
    vec3 c = Shade(uv, p, l) * shadow * (1.0 - Fog(p));
    oColor = vec4(c, 0.0);
}
