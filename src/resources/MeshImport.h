// Model import without GL: a scene read by assimp becomes a mesh record. All of the scene's
// triangle meshes share one set of vertex streams, one sub-mesh each; bones get four weighted
// slots per vertex; the node tree and the root's inverse go along for the animator.
#pragma once

#include "resources/MeshData.h"

struct aiScene;

// The preset `Mesh::Load` reads model files with: CalcTangentSpace, JoinIdenticalVertices,
// Triangulate, GenSmoothNormals, SplitLargeMeshes, LimitBoneWeights, ImproveCacheLocality,
// RemoveRedundantMaterials, SortByPType, FindDegenerates and FindInvalidData.
inline constexpr unsigned kMeshImportFlags = 0x39ACB;

// All eight streams get one element per vertex (zeros where the scene has no such data). Each
// face gives its first three indices, local to its mesh. A mesh holding a face of fewer than
// three indices (points or lines) is left out. Bone and node names have their spaces replaced by
// '_'; the first offset matrix of a bone name stays. A bone weight goes to the first slot holding
// exactly 0, else to the slot with the smallest weight below 1 (the lower slot on ties), and is
// dropped when all four hold at least 1; a weight naming a vertex outside its mesh is skipped.
// Nodes are listed in pre-order, each with the decomposition of its own transformation, and
// linked to their children by position in that list; the node map keeps the first of equal names.
MeshData ConvertScene(const aiScene& scene);
