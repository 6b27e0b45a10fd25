#include "scripting/ScriptStateAllocator.h"

#include <lua.hpp>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Blocks up to kMaxSmall bytes come from the chunks, in classes of kGranule bytes; larger
// ones from malloc. Lua passes every block's size back when it frees or resizes it, so a block
// needs no header.
constexpr std::size_t kGranule = 16;
constexpr std::size_t kMaxSmall = 512;
constexpr std::size_t kClasses = kMaxSmall / kGranule;
// A state that holds little (most scripts are small, and the script API is made on first use)
// gets small chunks; each further chunk is twice the last, up to the largest size.
constexpr std::size_t kFirstChunkBytes = 4 * 1024;
constexpr std::size_t kLargestChunkBytes = 32 * 1024;

struct FreeBlock {
    FreeBlock* next;
};

struct Chunk {
    Chunk* next;
    // The blocks follow, from an offset that keeps them aligned.
};
constexpr std::size_t kChunkHeader = (sizeof(Chunk) + kGranule - 1) / kGranule * kGranule;

struct Arena {
    FreeBlock* freeLists[kClasses] = {};
    Chunk* chunks = nullptr;
    char* bump = nullptr;
    char* bumpEnd = nullptr;
    std::size_t nextChunkBytes = kFirstChunkBytes;
    // The state's own block, which lua_close frees last: then the arena goes too.
    void* mainBlock = nullptr;
    // Set while the state is being made, to tell its maker that a failed start freed it.
    bool* released = nullptr;
    // The chunks and large blocks held, and the bytes Lua has in use.
    std::size_t held = sizeof(Arena);
    std::size_t inUse = 0;
};

bool IsSmall(std::size_t size) { return size <= kMaxSmall; }
std::size_t ClassOf(std::size_t size) { return size == 0 ? 0 : (size - 1) / kGranule; }

void* TakeSmall(Arena& arena, std::size_t size) {
    const std::size_t c = ClassOf(size);
    if (FreeBlock* block = arena.freeLists[c]) {
        arena.freeLists[c] = block->next;
        return block;
    }
    const std::size_t bytes = (c + 1) * kGranule;
    if (static_cast<std::size_t>(arena.bumpEnd - arena.bump) < bytes) {
        const std::size_t chunkBytes = arena.nextChunkBytes;
        auto* chunk = static_cast<Chunk*>(std::malloc(chunkBytes));
        if (chunk == nullptr) return nullptr;
        chunk->next = arena.chunks;
        arena.chunks = chunk;
        arena.held += chunkBytes;
        if (chunkBytes < kLargestChunkBytes) arena.nextChunkBytes = chunkBytes * 2;
        arena.bump = reinterpret_cast<char*>(chunk) + kChunkHeader;
        arena.bumpEnd = reinterpret_cast<char*>(chunk) + chunkBytes;
    }
    void* block = arena.bump;
    arena.bump += bytes;
    return block;
}

void GiveSmall(Arena& arena, void* pointer, std::size_t size) {
    auto* block = static_cast<FreeBlock*>(pointer);
    const std::size_t c = ClassOf(size);
    block->next = arena.freeLists[c];
    arena.freeLists[c] = block;
}

void Release(Arena* arena) {
    if (arena->released != nullptr) *arena->released = true;
    for (Chunk* chunk = arena->chunks; chunk != nullptr;) {
        Chunk* next = chunk->next;
        std::free(chunk);
        chunk = next;
    }
    arena->~Arena();
    std::free(arena);
}

void* TakeLarge(Arena& arena, std::size_t size) {
    void* block = std::malloc(size);
    if (block != nullptr) arena.held += size;
    return block;
}

void GiveLarge(Arena& arena, void* pointer, std::size_t size) {
    arena.held -= size;
    std::free(pointer);
}

// Lua's allocation function: osize is the old block's size when pointer is set (a type tag
// otherwise), nsize 0 frees.
void* Allocate(void* ud, void* pointer, std::size_t osize, std::size_t nsize) {
    auto* arena = static_cast<Arena*>(ud);
    if (pointer == nullptr) {
        if (nsize == 0) return nullptr;
        void* block = IsSmall(nsize) ? TakeSmall(*arena, nsize) : TakeLarge(*arena, nsize);
        if (block == nullptr) return nullptr;
        arena->inUse += nsize;
        if (arena->mainBlock == nullptr) arena->mainBlock = block;
        return block;
    }
    if (nsize == 0) {
        const bool last = pointer == arena->mainBlock;
        arena->inUse -= osize;
        if (IsSmall(osize)) {
            GiveSmall(*arena, pointer, osize);
        } else {
            GiveLarge(*arena, pointer, osize);
        }
        if (last) Release(arena);
        return nullptr;
    }
    void* block = nullptr;
    if (IsSmall(osize) && IsSmall(nsize) && ClassOf(osize) == ClassOf(nsize)) {
        block = pointer;
    } else if (!IsSmall(osize) && !IsSmall(nsize)) {
        block = std::realloc(pointer, nsize);
        if (block == nullptr) return nullptr;
        arena->held = arena->held - osize + nsize;
    } else {
        // Whether a block came from the chunks is told by its size alone, so a block that
        // changes sides moves. Should that fail, Lua collects and tries again, then raises a
        // memory error.
        block = IsSmall(nsize) ? TakeSmall(*arena, nsize) : TakeLarge(*arena, nsize);
        if (block == nullptr) return nullptr;
        std::memcpy(block, pointer, osize < nsize ? osize : nsize);
        if (IsSmall(osize)) {
            GiveSmall(*arena, pointer, osize);
        } else {
            GiveLarge(*arena, pointer, osize);
        }
    }
    arena->inUse = arena->inUse - osize + nsize;
    return block;
}

int Panic(lua_State* L) {
    const char* message = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "error object is not a string";
    std::fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n", message);
    std::fflush(stderr);
    return 0;
}

}  // namespace

lua_State* NewScriptState() {
    void* memory = std::malloc(sizeof(Arena));
    if (memory == nullptr) return nullptr;
    auto* arena = new (memory) Arena();
    // A start that fails after Lua got its own block frees that block, and the arena with it.
    bool released = false;
    arena->released = &released;
    lua_State* L = lua_newstate(Allocate, arena);
    if (L == nullptr) {
        if (!released) Release(arena);
        return nullptr;
    }
    arena->released = nullptr;
    lua_atpanic(L, Panic);
    return L;
}

ScriptStateMemory ScriptStateMemoryOf(lua_State* L) {
    void* ud = nullptr;
    if (L == nullptr || lua_getallocf(L, &ud) != Allocate) return {};
    const auto* arena = static_cast<const Arena*>(ud);
    return {arena->held, arena->inUse};
}
