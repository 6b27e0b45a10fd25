// The registry of a layer's drawable components, held by value in its Layer: the lists that the
// passes read and three culling trees (mesh renderers, spot lights, point lights) that the
// culling tasks walk against a camera's frustum. The layer owns none of the components.
//
// Lists and trees change only on the main thread. The culling functions run on pool workers and
// only read them (plus each tree node's culling-plane hint, which they write).
#pragma once

#include <vector>

#include "core/Aabb.h"
#include "physics/AabbTree.h"

class Camera;
class MeshRenderer;
class TextRenderer;
class LightBase;
class PointLight;
class SpotLight;
class DirectionalLight;
class WaterSimulator;
class VideoPlayer;
class Transform;
struct Frustum;

class RenderLayer {
public:
    RenderLayer() = default;
    ~RenderLayer() = default;
    RenderLayer(const RenderLayer&) = delete;
    RenderLayer& operator=(const RenderLayer&) = delete;

    // Registers a light by its kind (point, then spot, then directional, by dynamic type): point
    // and spot lights also get a tree leaf of their world box. Nothing when the owner is outside
    // a layer or the light is listed already.
    void AddLight(LightBase* light);
    // Erases every entry of the light and its tree leaf; nothing outside a layer.
    void RemoveLight(LightBase* light);

    // Recomputes the world boxes of the mesh renderers, then the point lights, then the spot
    // lights, in list order, and updates their leaves. Called once a frame for the current layer.
    void Update();

    // The components whose tree boxes lie inside or across the camera's frustum, in walk order.
    // Run on pool workers; empty for a camera without a Transform.
    static std::vector<MeshRenderer*> CullMeshRenderers(const RenderLayer& layer, const Camera& camera);
    static std::vector<SpotLight*> CullSpotLights(const RenderLayer& layer, const Camera& camera);
    static std::vector<PointLight*> CullPointLights(const RenderLayer& layer, const Camera& camera);

    // The walk behind the three: a subtree found fully inside is added without further tests.
    template <typename T>
    static void CollectVisible(AabbTreeNode* node, bool test, const Frustum& frustum, std::vector<T*>& out);

    // World boxes: the local box moved by the owner's world scale, rotation (Rz x Ry x Rx) and
    // position. A mesh renderer without a resolvable mesh, or whose mesh GUID is 0, has the zero
    // box at the origin; a light's local box is the cube of its range; a component whose owner has
    // no Transform has the zero box.
    static Aabb WorldBox(const MeshRenderer& renderer);
    static Aabb WorldBox(const LightBase& light);
    static Aabb TransformBox(Aabb box, const Transform& transform);

    std::vector<Camera*> m_Cameras;
    std::vector<MeshRenderer*> m_MeshRenderers;
    std::vector<TextRenderer*> m_TextRenderers;
    std::vector<PointLight*> m_PointLights;
    std::vector<SpotLight*> m_SpotLights;
    std::vector<DirectionalLight*> m_DirectionalLights;
    std::vector<WaterSimulator*> m_WaterSimulators;
    std::vector<VideoPlayer*> m_VideoPlayers;
    // The trees write only their nodes' culling hints during a walk, so the culling functions take
    // the layer as const and walk these through mutable.
    mutable AabbTree m_MeshTree;
    mutable AabbTree m_SpotLightTree;
    mutable AabbTree m_PointLightTree;
};
