// The memory of a script state. A level holds thousands of small states, each made of some
// thousand small blocks that all go together when the state is closed; the general-purpose
// allocator spends much of a level load sorting those blocks out again. Each state made here
// takes its small blocks from chunks of its own, reuses the ones it frees, and returns the
// chunks whole when it is closed (with lua_close, as any state).
#pragma once

struct lua_State;

// A new state with that allocator and a panic function that reports the error, as
// luaL_newstate gives; null when no memory is left.
lua_State* NewScriptState();
