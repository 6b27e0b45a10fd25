#version 450 core
// Spot and directional maps hold the window depth; cut-out texels of the diffuse texture cast
// nothing.
layout(location = 0) in vec2 vTexCoord;

layout(location = 142) uniform sampler2D uDiffuseTexture;
layout(location = 143) uniform int uDiffuseEnabled;

void main() {
    if (uDiffuseEnabled != 0 && texture(uDiffuseTexture, vTexCoord).a < 0.5) discard;
}
