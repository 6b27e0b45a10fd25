#version 450 core
// Exposure (1 - exp(-c * exposure)), then gamma (c^(1 / gamma)); the image is opaque.
layout(location = 0) in vec2 vTexCoord;

layout(location = 1) uniform sampler2D gRenderTexture;
layout(location = 2) uniform ivec2 gScreenSize;
layout(location = 3) uniform float gGamma;
layout(location = 4) uniform float gExposure;

layout(location = 0) out vec4 oColor;

void main() {
    vec2 uv = gl_FragCoord.xy / vec2(gScreenSize);
    vec3 c = texture(gRenderTexture, uv).rgb;
    c = vec3(1.0) - exp(-c * gExposure);
    c = pow(c, vec3(1.0 / gGamma));
    oColor = vec4(c, 1.0);
}
