#version 450 core
// Particle billboards, geometry stage: each point becomes a quad of the particle's size that faces
// the camera, built in view space around the point and then projected.
layout(points) in;
layout(triangle_strip, max_vertices = 4) out;

layout(location = 1) uniform mat4 gProjTransform;

layout(location = 0) in vec4 vColour[];
layout(location = 1) in float vSize[];
layout(location = 2) in float vFade[];

layout(location = 0) out vec4 gColour;
layout(location = 1) out vec2 gTexCoord;
layout(location = 2) out float gFade;

void main() {
    vec4 centre = gl_in[0].gl_Position;
    float h = 0.5 * vSize[0];
    const vec2 corners[4] = vec2[4](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(-1.0, 1.0), vec2(1.0, 1.0));
    for (int i = 0; i < 4; ++i) {
        gColour = vColour[0];
        gFade = vFade[0];
        gTexCoord = corners[i] * 0.5 + 0.5;
        gl_Position = gProjTransform * (centre + vec4(corners[i] * h, 0.0, 0.0));
        EmitVertex();
    }
    EndPrimitive();
}
