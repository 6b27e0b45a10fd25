#version 450 core
// A video frame into the G-buffer: the frame's colour, opaque, facing +z.
layout(location = 0) in vec2 vTexCoord;
layout(location = 1) in vec3 vWorldPosition;

layout(location = 2) uniform sampler2D gFrameTexture;
layout(location = 3) uniform uint gObjectID;

layout(location = 0) out vec4 oColour;
layout(location = 1) out vec4 oSpecular;
layout(location = 2) out vec4 oEmissive;
layout(location = 3) out vec4 oNormal;
layout(location = 4) out vec4 oPosition;

void main() {
    oColour = vec4(texture(gFrameTexture, vTexCoord).rgb, 1.0);
    oSpecular = vec4(0.0);
    oEmissive = vec4(0.0);
    oNormal = vec4(0.0, 0.0, 1.0, 1.0);
    oPosition = vec4(vWorldPosition, 1.0);
}
