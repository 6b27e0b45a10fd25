// Writes the light-volume model "EngineResources/StencilCube.fbx": one mesh, a closed cube with
// its corners at -1 and +1 in its own space, 12 triangles wound counter-clockwise seen from
// outside. The light pass scales it by a light's range, and the render layer culls lights by the
// same cube of +/- range. Usage: make_stencil_cube <output .fbx path>
#include <assimp/Exporter.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>

#include <cstdio>
#include <utility>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output .fbx path>\n", argv[0]);
        return 2;
    }

    auto* mesh = new aiMesh;
    mesh->mName = aiString(std::string("StencilCube"));
    mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    mesh->mMaterialIndex = 0;
    // Corner k has x, y, z = +1 where bit 0, 1, 2 of k is set, else -1.
    mesh->mNumVertices = 8;
    mesh->mVertices = new aiVector3D[8];
    for (unsigned k = 0; k < 8; ++k) {
        mesh->mVertices[k] = aiVector3D(k & 1 ? 1.0f : -1.0f, k & 2 ? 1.0f : -1.0f, k & 4 ? 1.0f : -1.0f);
    }
    // The six sides as corner loops; each gives two triangles, turned so that their winding
    // normal points away from the centre.
    const unsigned sides[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
    mesh->mNumFaces = 12;
    mesh->mFaces = new aiFace[12];
    unsigned f = 0;
    for (const auto& side : sides) {
        const unsigned triangles[2][3] = {{side[0], side[1], side[2]}, {side[0], side[2], side[3]}};
        for (const auto& t : triangles) {
            unsigned a = t[0], b = t[1], c = t[2];
            const aiVector3D& pa = mesh->mVertices[a];
            const aiVector3D normal = (mesh->mVertices[b] - pa) ^ (mesh->mVertices[c] - pa);
            const aiVector3D centre = (pa + mesh->mVertices[b] + mesh->mVertices[c]) / 3.0f;
            if (normal * centre < 0) std::swap(b, c);
            aiFace& face = mesh->mFaces[f++];
            face.mNumIndices = 3;
            face.mIndices = new unsigned[3]{a, b, c};
        }
    }

    aiScene scene;
    scene.mNumMeshes = 1;
    scene.mMeshes = new aiMesh*[1]{mesh};
    scene.mNumMaterials = 1;
    scene.mMaterials = new aiMaterial*[1]{new aiMaterial};
    scene.mRootNode = new aiNode("RootNode");
    aiNode* node = new aiNode("StencilCube");
    node->mNumMeshes = 1;
    node->mMeshes = new unsigned[1]{0};
    scene.mRootNode->addChildren(1, &node);

    Assimp::Exporter exporter;
    if (exporter.Export(&scene, "fbxa", argv[1]) != aiReturn_SUCCESS) {
        std::fprintf(stderr, "cannot write %s: %s\n", argv[1], exporter.GetErrorString());
        return 1;
    }
    return 0;
}
