#version 450 core
// Particle billboards, fragment stage: the end texture and the texture mixed by the fade (1 is the
// texture alone), times the particle's colour. An untextured particle shows its colour: the pass
// binds a white texel for texture name 0, and a sampler of size 0 reads as white too.
layout(location = 0) in vec4 gColour;
layout(location = 1) in vec2 gTexCoord;
layout(location = 2) in float gFade;

layout(location = 2) uniform sampler2D gBillboardTexture;
layout(location = 3) uniform sampler2D gBillboardEndTexture;

layout(location = 0) out vec4 oColour;

vec4 Sample(sampler2D s, vec2 uv) {
    return textureSize(s, 0).x > 0 ? texture(s, uv) : vec4(1.0);
}

void main() {
    vec4 texel = mix(Sample(gBillboardEndTexture, gTexCoord), Sample(gBillboardTexture, gTexCoord), gFade);
    oColour = texel * gColour;
}
