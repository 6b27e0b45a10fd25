#version 450 core
// One direction of a nine-tap Gaussian blur: across when gHorizontal is 1, else down.
layout(location = 0) in vec2 vTexCoord;

layout(location = 1) uniform sampler2D gTexture;
layout(location = 7) uniform ivec2 gScreenSize;
layout(location = 23) uniform int gHorizontal;

layout(location = 0) out vec4 oColor;

const float kWeights[5] = float[](0.227027, 0.1945946, 0.1216216, 0.054054, 0.016216);

void main() {
    vec2 texel = 1.0 / vec2(max(gScreenSize, ivec2(1)));
    vec2 step = gHorizontal != 0 ? vec2(texel.x, 0.0) : vec2(0.0, texel.y);
    vec4 c = texture(gTexture, vTexCoord) * kWeights[0];
    for (int i = 1; i < 5; ++i) {
        c += texture(gTexture, vTexCoord + step * float(i)) * kWeights[i];
        c += texture(gTexture, vTexCoord - step * float(i)) * kWeights[i];
    }
    oColor = c;
}
