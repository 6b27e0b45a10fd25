#version 450 core
// A video frame into the G-buffer, by the geometry pass's output conventions (GeometryPass.frag):
// the frame's colour, opaque; no specular highlight and no emission; the quad's world normal and
// position. Frames are stored bottom row first, so the quad's coordinates show them upright.
// gObjectID, like the meshes' picking id, has no target.
layout(location = 0) in vec2 vTexCoord;
layout(location = 1) in vec3 vWorldPosition;
layout(location = 2) in vec3 vNormal;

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
    oEmissive = vec4(0.0, 0.0, 0.0, 1.0);
    float l = length(vNormal);
    oNormal = vec4(l > 1e-5 ? vNormal / l : vec3(0.0), 1.0);
    oPosition = vec4(vWorldPosition, 1.0);
}
