// The registry of a layer's drawable components, held by value in its Layer.
//
// For now this is the least class that the object model needs (the camera list); the rendering
// subsystem fills in the other lists and the culling trees in place.
#pragma once

#include <vector>

class Camera;

class RenderLayer {
public:
    // Cameras whose OnActive ran, in the order they joined; each at most once. Not owned.
    std::vector<Camera*> m_Cameras;
};
