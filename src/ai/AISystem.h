// The AI system: the navigation grid of the current scene, which the path-finding components use.
//
// For now this is the least class that the level loader calls (BuildGrid once per load); the AI
// subsystem fills in the grid and its builder in place.
#pragma once

#include "core/ISystem.h"

class AISystem : public ISystem<AISystem> {
public:
    AISystem() = default;
    ~AISystem() override = default;

    // Rebuilds the navigation grid from the current scene's first layer. Not built yet: does
    // nothing. It must allow for a scene without layers (a level file may have none).
    void BuildGrid();
};
