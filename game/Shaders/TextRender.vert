#version 450 core
// Text quads of a distance-field font: glyph positions through the model and view-projection
// matrices, with the atlas coordinate passed on. Text has no clip plane: gl_ClipDistance[0] is 1,
// so the water pass, which enables clip distance 0 around the geometry pass, keeps every glyph.
// gFaceCamera is carried by the model matrix, which the pass builds to face the camera.
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aTexCoord;

layout(location = 0) uniform mat4 gMTransform;
layout(location = 1) uniform mat4 gVPTransform;
layout(location = 2) uniform int gFaceCamera;

out gl_PerVertex {
    vec4 gl_Position;
    float gl_ClipDistance[1];
};

layout(location = 0) out vec2 vTexCoord;
layout(location = 1) out vec3 vWorldPosition;

void main() {
    vec4 world = gMTransform * vec4(aPosition, 1.0);
    vTexCoord = aTexCoord;
    vWorldPosition = world.xyz;
    gl_ClipDistance[0] = 1.0;
    gl_Position = gVPTransform * world;
}
