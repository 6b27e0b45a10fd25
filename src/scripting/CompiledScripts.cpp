/*
 * Loads a script from bytecode held in memory when the file's stamp still matches the one stored
 * with it, and otherwise through Lua's own file loader. After such a file load the chunk is dumped
 * and stored under its path, provided the stamp was the same before and after reading and is old
 * enough. A failed or doubtful load drops the path's entry, so a stale form does not linger.
 */
#include "scripting/CompiledScripts.h"

#include <sys/stat.h>

#include <ctime>
#include <new>
#include <string>
#include <unordered_map>

#include <lua.hpp>

namespace CompiledScripts {
namespace {

// What tells one version of a file from another.
struct FileStamp {
    dev_t device;
    ino_t inode;
    off_t size;
    timespec modified;
    // Catches an edit whose modification time was set back afterwards, since setting file times
    // itself updates the change time.
    timespec changed;
};

bool operator==(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool Same(const FileStamp& a, const FileStamp& b) {
    return a.device == b.device && a.inode == b.inode && a.size == b.size && a.modified == b.modified &&
           a.changed == b.changed;
}

bool Stamp(const std::string& path, FileStamp& stamp) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    stamp = {info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
    return true;
}

struct KeptForm {
    FileStamp stamp;
    std::string bytecode;
};

// Main thread only, as every script state.
std::unordered_map<std::string, KeptForm> g_Kept;
std::chrono::nanoseconds g_SettleTime = std::chrono::seconds(2);
std::size_t g_LoadsFromKeptForm = 0;

std::chrono::nanoseconds Since(const timespec& then) {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    // The nanosecond part may be negative and the sum still holds: from 8.9 s to 10.1 s gives 2 s
    // - 0.8 s = 1.2 s. A time in the future gives a negative age, which does not count as settled
    // while the settle time is zero or more.
    return std::chrono::seconds(now.tv_sec - then.tv_sec) + std::chrono::nanoseconds(now.tv_nsec - then.tv_nsec);
}

bool Settled(const FileStamp& stamp) {
    return Since(stamp.modified) >= g_SettleTime && Since(stamp.changed) >= g_SettleTime;
}

// lua_dump's writer: no exception may leave it, as it runs between Lua's C frames.
int Append(lua_State*, const void* bytes, std::size_t size, void* out) {
    try {
        static_cast<std::string*>(out)->append(static_cast<const char*>(bytes), size);
        return 0;
    } catch (const std::bad_alloc&) {
        return 1;
    }
}

struct Reading {
    const std::string* bytes;
    bool done;
};

// Hands over the whole bytecode in one piece, then reports the end. It points into the kept entry,
// which must therefore outlive the lua_load call.
const char* Read(lua_State*, void* data, std::size_t* size) {
    auto* reading = static_cast<Reading*>(data);
    if (reading->done) {
        *size = 0;
        return nullptr;
    }
    reading->done = true;
    *size = reading->bytes->size();
    return reading->bytes->data();
}

}  // namespace

int Load(lua_State* L, const std::string& path) {
    FileStamp before;
    const bool stamped = Stamp(path, before);
    if (stamped) {
        const auto found = g_Kept.find(path);
        if (found != g_Kept.end() && Same(found->second.stamp, before)) {
            Reading reading{&found->second.bytecode, false};
            const std::string chunkName = "@" + path;
            if (lua_load(L, Read, &reading, chunkName.c_str(), "b") == LUA_OK) {
                ++g_LoadsFromKeptForm;
                return LUA_OK;
            }
            // Removes the error message, so that the file load below leaves exactly one value on
            // the stack.
            lua_pop(L, 1);
            g_Kept.erase(found);
        }
    }

    const int status = luaL_loadfilex(L, path.c_str(), nullptr);
    if (status != LUA_OK) {
        g_Kept.erase(path);
        return status;
    }
    // Kept only when the file did not change while it was read, and has settled.
    FileStamp after;
    if (!stamped || !Stamp(path, after) || !Same(before, after) || !Settled(after)) {
        g_Kept.erase(path);
        return status;
    }
    try {
        KeptForm form{after, {}};
        // Strip is 0, so line numbers and names for error messages survive in the kept form.
        if (lua_dump(L, Append, &form.bytecode, 0) == 0) g_Kept[path] = std::move(form);
    } catch (const std::bad_alloc&) {
        // Only the keeping failed; the chunk is loaded.
    }
    return status;
}

void SetSettleTime(std::chrono::nanoseconds time) {
    g_SettleTime = time;
    g_Kept.clear();
}

// Counts over the whole process; SetSettleTime does not reset it.
std::size_t LoadsFromKeptForm() { return g_LoadsFromKeptForm; }

}  // namespace CompiledScripts
