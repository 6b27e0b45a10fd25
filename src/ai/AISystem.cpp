// The AI system's navigation grid (not built yet).
#include "ai/AISystem.h"

void AISystem::BuildGrid() {}
