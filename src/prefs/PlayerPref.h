// The player preference store. Until the store is built this holds only what the resource
// manager calls at start-up and shutdown.
#pragma once

class PlayerPref {
public:
    // Reads "Resources/PlayerPref.xml" once.
    static void Load() {}
    // Writes "Resources/PlayerPref.xml" whole.
    static void Save() {}
};
