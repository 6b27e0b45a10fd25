#version 450 core
// The ambient occlusion averaged over a box as large as the 4 x 4 noise tile, which takes the
// tile's pattern out of it.
layout(location = 0) in vec2 vTexCoord;

layout(location = 1) uniform sampler2D gSSAOInput;

layout(location = 0) out vec4 oColor;

// The box's side in texels: the noise tile's.
const int kFootprint = 4;

void main() {
    vec2 texel = 1.0 / vec2(max(textureSize(gSSAOInput, 0), ivec2(1)));
    float sum = 0.0;
    for (int y = 0; y < kFootprint; ++y)
        for (int x = 0; x < kFootprint; ++x) {
            vec2 offset = vec2(float(x - kFootprint / 2), float(y - kFootprint / 2)) * texel;
            sum += texture(gSSAOInput, vTexCoord + offset).r;
        }
    oColor = vec4(sum / float(kFootprint * kFootprint), 0.0, 0.0, 1.0);
}
