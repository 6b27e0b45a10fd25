// One global that a script's own chunk defined, as other scripts and the engine see it: its name
// and the type name that says how it is read and written from outside.
#pragma once

#include <string>

struct ScriptVariable {
    std::string name;
    std::string typeName;
};
