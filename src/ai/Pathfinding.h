// The path-finding component: an A* search over the four straight neighbours of each cell of the
// AISystem's grid (or its base map), with a binary min-heap on f and the straight-line distance
// to the destination as heuristic. A search keeps its path in the component or publishes it as
// the AISystem's shared path and only start path. No per-frame work, no reflected properties.
#pragma once

#include "ai/AISystem.h"
#include "core/Vector.h"
#include "scene/IComponent.h"

class Pathfinding : public IComponent {
public:
    // When the owner lies in a layer and has a Transform, the stored start is its world position.
    explicit Pathfinding(GameObject* owner);
    ~Pathfinding() override;

    // Searches from the owner's position (fromOwner) or from the stored start to the destination
    // and stores the path on success. False, with every path as it was, for an owner outside any
    // layer (or, from the owner, without a Transform), an invalid start or destination, or no path.
    bool FindPath(const TVector3<float>& destination, bool fromOwner);

    // Toggles between searching the live grid and the base map.
    void ChangeLocalToBaseMap();

    TVector3<float> m_SearchStart{0.0f, 0.0f, 0.0f};
    TVector3<float> m_StoredStart{0.0f, 0.0f, 0.0f};
    // Where the last search that got past its checks put its path: here (true) or the shared path.
    bool m_KeepOwnPath = true;
    bool m_UseBaseMap = false;
    // From the first step to the destination; the start cell is not in it.
    NavPath m_OwnPath;
};
