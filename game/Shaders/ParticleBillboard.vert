#version 450 core
// Particle billboards, vertex stage: one point per particle, its position moved into view space.
// Attributes: 0 position (xyz; w not read), 1 colour, 2 size (the quad's side in world units),
// 3 fade (1 shows the texture, 0 the end texture).
layout(location = 0) in vec4 aPosition;
layout(location = 1) in vec4 aColour;
layout(location = 2) in float aSize;
layout(location = 3) in float aFade;

layout(location = 0) uniform mat4 gViewTransform;

layout(location = 0) out vec4 vColour;
layout(location = 1) out float vSize;
layout(location = 2) out float vFade;

void main() {
    vColour = aColour;
    vSize = aSize;
    vFade = aFade;
    gl_Position = gViewTransform * vec4(aPosition.xyz, 1.0);
    gl_PointSize = 1.0;
}
