// The compiled form of each script file, kept for the process: a level compiles every script
// twice, and most objects share a few files, so each file is read and compiled once while it
// stays unchanged, and its bytecode is loaded into each new state. A file's compiled form is
// kept only once the file has settled (its last change is some seconds old), so that a change
// that file times cannot tell apart from the kept version (the same size within one tick of the
// file system's clock) is always read anew; any later change of a settled file changes its
// change time.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

struct lua_State;

namespace CompiledScripts {

// As luaL_loadfilex(L, path, nullptr): the file's chunk, or its error message, on top of the
// stack, with the same status and chunk name; from the kept bytecode when the file is unchanged.
int Load(lua_State* L, const std::string& path);

// How long a file must have stayed unchanged before its compiled form is kept (2 s at start;
// tests shorten it). Changing it forgets every kept form.
void SetSettleTime(std::chrono::nanoseconds time);
// How many loads so far came from a kept form.
std::size_t LoadsFromKeptForm();

}  // namespace CompiledScripts
