// RenderLayer: light registration, the per-frame box refresh and the frustum culling walks.
#include "rendering/RenderLayer.h"

#include <algorithm>

#include "rendering/Camera.h"
#include "rendering/Frustum.h"
#include "rendering/Lights.h"
#include "rendering/MeshRenderer.h"
#include "resources/Mesh.h"
#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/Transform.h"

namespace {

// Compares addresses in a linear search, so its cost grows with the list.
template <typename T>
bool Listed(const std::vector<T*>& list, const T* item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

template <typename T>
void EraseAll(std::vector<T*>& list, const T* item) {
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

// Covers the null component too, so AddLight and RemoveLight need no check of their own. It only
// asks whether the owner has some layer, not whether that layer holds this registry; choosing the
// right one is up to the caller.
bool InLayer(const IComponent* component) {
    return component != nullptr && component->m_OwnerObject != nullptr && component->m_OwnerObject->m_Layer != nullptr;
}

// Tests the root itself, then hands its two children to CollectVisible along with what the root's
// result already settled. T must be the type the tree was filled with, because the payloads are
// cast to it unchecked.
template <typename T>
std::vector<T*> Cull(AabbTree& tree, std::size_t listSize, const Camera& camera) {
    std::vector<T*> result;
    // This comes before the frustum is built, so a camera without a Transform is never asked for
    // its corners.
    if (camera.GetTransform() == nullptr) return result;
    const Frustum frustum(camera.GetFrustumCorners());
    // The registered count serves as the estimate of the result's size, which spares reallocations
    // while the walk appends.
    result.reserve(listSize);
    AabbTreeNode* root = tree.GetRoot();
    if (root == nullptr) return result;
    const Classification c = frustum.ClassifyBox(root->m_Box, root->m_CullingPlane);
    if (c == Classification::Outside) return result;
    if (root->IsLeaf()) {
        result.push_back(static_cast<T*>(root->m_Payload));
        return result;
    }
    // If the root lies fully inside, so does everything below it, and the children are collected
    // without a single plane test.
    const bool test = c != Classification::Inside;
    RenderLayer::CollectVisible(root->m_FirstChild, test, frustum, result);
    RenderLayer::CollectVisible(root->m_SecondChild, test, frustum, result);
    return result;
}

}  // namespace

// Recurses into the first child and loops on to the second, so stack depth grows only with
// first-child steps. A null node ends the walk.
template <typename T>
void RenderLayer::CollectVisible(AabbTreeNode* node, bool test, const Frustum& frustum, std::vector<T*>& out) {
    while (node != nullptr) {
        if (test) {
            const Classification c = frustum.ClassifyBox(node->m_Box, node->m_CullingPlane);
            if (c == Classification::Outside) return;
            // The flag is this call's own copy: clearing it spares the tests for this node's
            // descendants, while siblings handled by the caller are still tested.
            if (c == Classification::Inside) test = false;
        }
        if (node->IsLeaf()) {
            out.push_back(static_cast<T*>(node->m_Payload));
            return;
        }
        CollectVisible(node->m_FirstChild, test, frustum, out);
        node = node->m_SecondChild;
    }
}

// The template's body lives in this source file, so other files can link only against the types
// instantiated here. A tree of another component type needs its own line.
template void RenderLayer::CollectVisible<MeshRenderer>(AabbTreeNode*, bool, const Frustum&, std::vector<MeshRenderer*>&);
template void RenderLayer::CollectVisible<SpotLight>(AabbTreeNode*, bool, const Frustum&, std::vector<SpotLight*>&);
template void RenderLayer::CollectVisible<PointLight>(AabbTreeNode*, bool, const Frustum&, std::vector<PointLight*>&);

std::vector<MeshRenderer*> RenderLayer::CullMeshRenderers(const RenderLayer& layer, const Camera& camera) {
    return Cull<MeshRenderer>(layer.m_MeshTree, layer.m_MeshRenderers.size(), camera);
}

std::vector<SpotLight*> RenderLayer::CullSpotLights(const RenderLayer& layer, const Camera& camera) {
    return Cull<SpotLight>(layer.m_SpotLightTree, layer.m_SpotLights.size(), camera);
}

std::vector<PointLight*> RenderLayer::CullPointLights(const RenderLayer& layer, const Camera& camera) {
    return Cull<PointLight>(layer.m_PointLightTree, layer.m_PointLights.size(), camera);
}

// The box is taken by value and transformed in place, so a mesh's stored bounding box is not
// altered by its users.
Aabb RenderLayer::TransformBox(Aabb box, const Transform& transform) {
    const TVector3<float>& r = transform.m_WorldRotation;
    const TMatrix4 rotation = TMatrix4::RotationZ(r.z) * TMatrix4::RotationY(r.y) * TMatrix4::RotationX(r.x);
    box.Transform(transform.m_WorldScale, rotation, transform.m_WorldPosition);
    return box;
}

Aabb RenderLayer::WorldBox(const MeshRenderer& renderer) {
    const Mesh* mesh = renderer.m_Mesh.GetResource();
    const Transform* transform = renderer.GetTransform();
    // The zero box lets Update pass every listed renderer to the tree without a special case, even
    // while its mesh cannot be resolved.
    if (mesh == nullptr || renderer.m_Mesh.GetGUID() == 0 || transform == nullptr) return Aabb{};
    return TransformBox(mesh->GetBoundingBox(), *transform);
}

Aabb RenderLayer::WorldBox(const LightBase& light) {
    const Transform* transform = light.GetTransform();
    if (transform == nullptr) return Aabb{};
    const float r = light.GetRange();
    // A range of 5 gives a local cube from -5 to 5 on each axis, before the owner's scale is
    // applied.
    return TransformBox(Aabb{{-r, -r, -r}, {r, r, r}}, *transform);
}

// The list entry and the tree leaf are made together, and the duplicate test guards both, so a
// point or spot light has one leaf per entry. Directional lights get no leaf and are not culled.
void RenderLayer::AddLight(LightBase* light) {
    if (!InLayer(light)) return;
    if (auto* point = dynamic_cast<PointLight*>(light)) {
        if (Listed(m_PointLights, point)) return;
        m_PointLights.push_back(point);
        m_PointLightTree.Insert(point, WorldBox(*point));
    } else if (auto* spot = dynamic_cast<SpotLight*>(light)) {
        if (Listed(m_SpotLights, spot)) return;
        m_SpotLights.push_back(spot);
        m_SpotLightTree.Insert(spot, WorldBox(*spot));
    } else if (auto* directional = dynamic_cast<DirectionalLight*>(light)) {
        if (Listed(m_DirectionalLights, directional)) return;
        m_DirectionalLights.push_back(directional);
    }
}

// Must run while the light's owner still has its layer: once that link is cut, the first test
// returns and both the list entry and the leaf keep pointing at the light.
void RenderLayer::RemoveLight(LightBase* light) {
    if (!InLayer(light)) return;
    if (auto* point = dynamic_cast<PointLight*>(light)) {
        EraseAll(m_PointLights, point);
        m_PointLightTree.Remove(point);
    } else if (auto* spot = dynamic_cast<SpotLight*>(light)) {
        EraseAll(m_SpotLights, spot);
        m_SpotLightTree.Remove(spot);
    } else if (auto* directional = dynamic_cast<DirectionalLight*>(light)) {
        EraseAll(m_DirectionalLights, directional);
    }
}

// Reads the lists and writes the trees, so it must not overlap with the culling walks on the
// workers.
void RenderLayer::Update() {
    for (MeshRenderer* renderer : m_MeshRenderers) m_MeshTree.Update(renderer, WorldBox(*renderer));
    for (PointLight* light : m_PointLights) {
        // The refresh goes before WorldBox, which reads the Transform's world values; the other
        // way round, the leaf would be given a box taken before the refresh.
        light->RefreshTransform();
        m_PointLightTree.Update(light, WorldBox(*light));
    }
    for (SpotLight* light : m_SpotLights) {
        light->RefreshTransform();
        m_SpotLightTree.Update(light, WorldBox(*light));
    }
    for (DirectionalLight* light : m_DirectionalLights) light->RefreshTransform();
    for (Camera* camera : m_Cameras) camera->RefreshTransform();
}

namespace {

// Every layer owns one render registry, made with it and deleted after its objects.
const bool kRenderLayerJoined = [] {
    // Runs during static initialisation; the bool exists only to have an initialiser that executes
    // this code. Creation and deletion are registered as a pair, so a registry made with new here
    // is also deleted here, where RenderLayer is a complete type.
    LayerParts& parts = LayerParts::Get();
    parts.makeRenderLayer = [] { return new RenderLayer(); };
    parts.deleteRenderLayer = [](RenderLayer* layer) { delete layer; };
    return true;
}();

}  // namespace
