#version 450 core
// A video frame's quad through the model and view-projection matrices (both the identity for a
// frame that fills the screen). The quad is the shared one: positions from (-1, -1) to (1, 1) in
// the z = 0 plane, facing +z, with texture coordinates from (0, 0) at the bottom left.
// Video is never cut by the water pass's clip plane: clip distance 0 is always 1.
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aTexCoord;

layout(location = 0) uniform mat4 gMTransform;
layout(location = 1) uniform mat4 gVPTransform;

out gl_PerVertex {
    vec4 gl_Position;
    float gl_ClipDistance[1];
};

layout(location = 0) out vec2 vTexCoord;
layout(location = 1) out vec3 vWorldPosition;
layout(location = 2) out vec3 vNormal;

void main() {
    vec4 world = gMTransform * vec4(aPosition, 1.0);
    vTexCoord = aTexCoord;
    vWorldPosition = world.xyz;
    vNormal = transpose(inverse(mat3(gMTransform))) * vec3(0.0, 0.0, 1.0);
    gl_ClipDistance[0] = 1.0;
    gl_Position = gVPTransform * world;
}
