// The memory of a script state. A level holds thousands of small states, each made of some
// thousand small blocks that all go together when the state is closed; the general-purpose
// allocator spends much of a level load sorting those blocks out again. Each state made here
// takes its small blocks from chunks of its own, reuses the ones it frees, and returns the
// chunks whole when it is closed (with lua_close, as any state).
#pragma once

#include <cstddef>

struct lua_State;

// A new state with that allocator and a panic function that reports the error, as
// luaL_newstate gives; null when no memory is left.
lua_State* NewScriptState();

// What the allocator holds for a state made by NewScriptState: its chunks, its large blocks and
// its own record; and, of that, the bytes of the blocks Lua has asked for and not freed. Zero
// for a state made any other way.
struct ScriptStateMemory {
    std::size_t held = 0;
    std::size_t inUse = 0;
};
ScriptStateMemory ScriptStateMemoryOf(lua_State* L);
