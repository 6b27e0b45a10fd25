#version 450 core
// Geometry pass, vertex stage: a mesh vertex into world space for the G-buffer.
//
// Conventions that the shadow, light, ambient-occlusion and water shaders share with this one:
// - Inputs are the mesh layout: 0 position, 1 normal, 2 tangent, 3 bitangent, 4 colour (not read:
//   the import fills it with zeros for models without colours), 5 texture coordinate, 6 bone ids
//   (ivec4, an integer attribute), 7 bone weights (vec4).
// - Skinning, when gIsAnimated is 1: skin = sum over the four slots of weight * gBoneTransforms[id],
//   taking only slots whose weight is above 0 and whose id lies in [0, 128) (gBoneTransforms holds
//   128 matrices; the pass never sends more). A vertex with no such slot is not skinned (skin =
//   identity): the import gives vertices that no bone touches ids 0 and weights 0. The skin matrix is
//   applied first: world = gModelTransform * gNodeTransform * skin * position. The shadow shader
//   uses the same formula.
// - gl_ClipDistance[0] = dot(gClipPlane, vec4(world position, 1)); the zero plane gives 0, and clip
//   distance 0 is enabled only by the water pass.
// - Tiling (gTilingEnabled 1): texture coordinates are the world position on the plane of
//   gTilingAxis (0 XY, 1 XZ, 2 YZ) divided by gTilingSize.
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec3 aTangent;
layout(location = 3) in vec3 aBitangent;
layout(location = 5) in vec2 aTexCoord;
layout(location = 6) in ivec4 aBoneIds;
layout(location = 7) in vec4 aBoneWeights;

layout(location = 0) uniform mat4 gViewProjTransform;
layout(location = 1) uniform mat4 gModelTransform;
layout(location = 2) uniform mat4 gNodeTransform;
layout(location = 3) uniform int gIsAnimated;
layout(location = 4) uniform vec4 gClipPlane;
layout(location = 5) uniform int gTilingEnabled;
layout(location = 6) uniform uint gTilingAxis;
layout(location = 7) uniform float gTilingSize;
layout(location = 32) uniform mat4 gBoneTransforms[128];

out gl_PerVertex {
    vec4 gl_Position;
    float gl_ClipDistance[1];
};

layout(location = 0) out vec3 vWorldPosition;
layout(location = 1) out vec3 vNormal;
layout(location = 2) out vec3 vTangent;
layout(location = 3) out vec3 vBitangent;
layout(location = 4) out vec2 vTexCoord;

const int kBoneCount = 128;

mat4 SkinMatrix() {
    mat4 skin = mat4(0.0);
    bool any = false;
    for (int i = 0; i < 4; ++i) {
        int id = aBoneIds[i];
        if (aBoneWeights[i] > 0.0 && id >= 0 && id < kBoneCount) {
            skin += aBoneWeights[i] * gBoneTransforms[id];
            any = true;
        }
    }
    return any ? skin : mat4(1.0);
}

void main() {
    mat4 skin = gIsAnimated == 1 ? SkinMatrix() : mat4(1.0);
    mat4 model = gModelTransform * gNodeTransform * skin;
    vec4 world = model * vec4(aPosition, 1.0);
    mat3 normalMatrix = transpose(inverse(mat3(model)));

    vWorldPosition = world.xyz;
    vNormal = normalMatrix * aNormal;
    vTangent = mat3(model) * aTangent;
    vBitangent = mat3(model) * aBitangent;

    if (gTilingEnabled == 1) {
        vec2 plane = gTilingAxis == 0u ? world.xy : gTilingAxis == 1u ? world.xz : world.yz;
        vTexCoord = plane / gTilingSize;
    } else {
        vTexCoord = aTexCoord;
    }

    gl_ClipDistance[0] = dot(gClipPlane, vec4(world.xyz, 1.0));
    gl_Position = gViewProjTransform * world;
}
