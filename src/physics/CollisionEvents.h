// Where the physics step hands its collision events: a receiver above the physics (the scripts)
// joins here. The step raises each event for a pair of bodies; the receiver tells the owners.
#pragma once

class GameObject;

enum class CollisionEvent { Enter, Persist, Exit };

struct CollisionEventSink {
    // Whether anything could receive an event now; when not, the step skips its event pass,
    // since no receiver could appear during it.
    bool (*anyReceiver)() = nullptr;
    // One event for the pair of owners: the first owner's receivers are told of the second, then
    // the second's of the first.
    void (*raise)(CollisionEvent event, GameObject* first, GameObject* second) = nullptr;

    static CollisionEventSink& Get() {
        static CollisionEventSink sink;
        return sink;
    }
};
