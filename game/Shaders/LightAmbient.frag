#version 450 core
// The ambient term: the camera's ambient colour times the surface colour and the ambient
// occlusion (red, 1 unoccluded), fading into the fog colour with the distance from the camera.
layout(location = 0) in vec2 vTexCoord;

layout(location = 2) uniform sampler2D gPosition;
layout(location = 3) uniform sampler2D gNormal;
layout(location = 4) uniform sampler2D gDiffuse;
layout(location = 5) uniform sampler2D gSpecular;
layout(location = 8) uniform vec3 gCameraPosition;
layout(location = 10) uniform vec2 gFogAtten;
layout(location = 11) uniform vec3 gFogColor;
layout(location = 21) uniform vec3 gLightColor;
layout(location = 22) uniform sampler2D gSSAO;

layout(location = 0) out vec4 oColor;

void main() {
    vec4 position = texture(gPosition, vTexCoord);
    if (position.w == 0.0) {
        oColor = vec4(0.0);
        return;
    }
    float d = length(position.xyz - gCameraPosition);
    float fog = clamp((d - gFogAtten.x) / max(gFogAtten.y - gFogAtten.x, 1e-5), 0.0, 1.0);
    vec3 albedo = texture(gDiffuse, vTexCoord).rgb;
    float occlusion = texture(gSSAO, vTexCoord).r;
    vec3 c = gLightColor * albedo * occlusion * (1.0 - fog) + fog * gFogColor;
    oColor = vec4(c, 0.0);
}
