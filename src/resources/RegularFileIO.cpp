#include "resources/RegularFileIO.h"

#include <assimp/DefaultIOStream.h>
#include <assimp/DefaultIOSystem.h>
#include <assimp/Importer.hpp>
#include <sys/stat.h>

#include <cstring>

#include "core/RegularFile.h"

namespace {

class RegularFileStream : public Assimp::DefaultIOStream {
public:
    RegularFileStream(std::FILE* file, const char* name) : Assimp::DefaultIOStream(file, name) {}
};

class RegularFileSystem : public Assimp::DefaultIOSystem {
public:
    // assimp's own test opens the file to see whether it is there.
    bool Exists(const char* path) const override {
        struct stat info {};
        return path != nullptr && ::stat(path, &info) == 0 && S_ISREG(info.st_mode);
    }

    Assimp::IOStream* Open(const char* path, const char* mode) override {
        if (path == nullptr || mode == nullptr) return nullptr;
        // Only reading can block on a pipe; the importers do not write, but a writer keeps
        // assimp's own way.
        if (std::strpbrk(mode, "wa+") != nullptr) return Assimp::DefaultIOSystem::Open(path, mode);
        std::FILE* file = OpenRegularFileStream(path);
        return file ? new RegularFileStream(file, path) : nullptr;
    }
};

}  // namespace

void ReadRegularFilesOnly(Assimp::Importer& importer) { importer.SetIOHandler(new RegularFileSystem); }
