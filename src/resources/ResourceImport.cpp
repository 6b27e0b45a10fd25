// Import of files dropped on the window: each file is copied into the resource folder of its
// kind, then the accepted files become resources (sounds and fonts as they are, textures and
// models converted into the engine's cache files), and two message boxes name the refused and
// the added files.
#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/scene.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "core/RegularFile.h"
#include "platform/MessageBox.h"
#include "resources/Font.h"
#include "resources/Mesh.h"
#include "resources/ResourceKinds.h"
#include "resources/ResourceManager.h"
#include "resources/RegularFileIO.h"
#include "resources/ResourcePaths.h"
#include "resources/Texture.h"

namespace fs = std::filesystem;

namespace {

enum Kind { kAudio = 0, kTexture = 1, kModel = 2, kFont = 3, kOther = 4 };

// The catalogue element of the kind a dropped sound becomes (the audio folder's resource class).
constexpr const char* kAudioElement = "Audio";

// assimp's realtime max-quality preset, the flags a dropped model is read with.
constexpr unsigned kDroppedModelFlags = 0x379ECB;

// The cube-face name parts in face order: +X, -X, +Y, -Y, +Z, -Z.
constexpr std::array<const char*, 6> kFaceParts = {"_ft", "_bk", "_up", "_dn", "_rt", "_lf"};

// The box without a caption of its own shows the system's default one.
constexpr const char* kDefaultCaption = "Error";

const fs::path& FolderOf(int kind) {
    switch (kind) {
        case kAudio: return AudioFolderPath;
        case kTexture: return TextureFolderPath;
        case kModel: return ModelFolderPath;
        default: return FontFolderPath;
    }
}

// Asks the overwrite question about one file name; true only for Yes.
bool MayOverwrite(const std::string& fileName, platform::Window* owner) {
    platform::MessageBoxRequest request;
    request.text = "RESOURCE MANAGER : File already exist \nOverwrite (" + fileName + ") ?";
    request.caption = kDefaultCaption;
    request.buttons = platform::MessageBoxButtons::YesNo;
    request.owner = owner;
    return platform::ShowMessageBox(request) == platform::MessageBoxResult::Yes;
}

// Something is at the path, a dangling link included.
bool NameTaken(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

bool SameFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

bool HasAnimations(const fs::path& model) {
    Assimp::Importer importer;
    ReadRegularFilesOnly(importer);
    const aiScene* scene = importer.ReadFile(model.string(), 0);
    return scene && scene->mNumAnimations > 0;
}

// The cache files that importing the copy of a dropped file of that kind, on its own, writes
// beside it.
std::vector<fs::path> CachesWritten(int kind, const fs::path& copy) {
    std::vector<fs::path> caches;
    auto beside = [&copy](const char* extension) { return fs::path(copy).replace_extension(extension); };
    if (kind == kTexture && copy.extension() != ".dds") caches.push_back(beside(".dds"));
    if (kind == kModel) {
        caches.push_back(beside(".mesh"));
        // Reading the model is only worth it when there is an animation file to lose.
        if (const char* extension = ResourceKinds::SceneAnimations().cacheExtension) {
            const fs::path anim = beside(extension);
            if (NameTaken(anim) && HasAnimations(copy)) caches.push_back(anim);
        }
    }
    return caches;
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : m_Fd(fd) {}
    ~FileDescriptor() {
        if (m_Fd >= 0) ::close(m_Fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return m_Fd; }
    // Closes now, reporting whether the close succeeded.
    bool Close() {
        const int fd = m_Fd;
        m_Fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_Fd;
};

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Copies the file into a temporary file in the target's folder, flushes it and renames it over
// the target, so the target is either the old file, whole, or the new one. On failure returns
// the reason and leaves no temporary file behind.
std::string CopyOver(const fs::path& source, const fs::path& target) {
    // A named pipe or a device is refused without being opened: the drop runs on the main thread.
    RegularFile in = RegularFile::Open(source);
    if (!in.IsOpen()) return in.Reason();

    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::string temporary = (folder / ".import-XXXXXX").string();
    FileDescriptor out(::mkstemp(temporary.data()));
    if (out.Get() < 0) return std::strerror(errno);

    std::string error;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t n = ::read(in.Descriptor(), buffer.data(), buffer.size());
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            error = std::strerror(errno);
            break;
        }
        if (!WriteAll(out.Get(), buffer.data(), static_cast<std::size_t>(n))) {
            error = std::strerror(errno);
            break;
        }
    }
    if (error.empty() && ::fchmod(out.Get(), in.Mode()) != 0) error = std::strerror(errno);
    if (error.empty() && ::fsync(out.Get()) != 0) error = std::strerror(errno);
    if (!out.Close() && error.empty()) error = std::strerror(errno);
    if (error.empty() && std::rename(temporary.c_str(), target.c_str()) != 0) error = std::strerror(errno);
    if (!error.empty()) {
        ::unlink(temporary.c_str());
        return error;
    }
    // Make the rename itself durable; the copy is complete either way.
    FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() >= 0) ::fsync(dir.Get());
    return {};
}

bool HoldsEveryFacePart(const std::vector<fs::path>& paths) {
    for (const char* part : kFaceParts) {
        bool found = false;
        for (const fs::path& path : paths) found = found || path.filename().string().find(part) != std::string::npos;
        if (!found) return false;
    }
    return true;
}

std::string ExtensionList(const char* label, const std::set<std::string>& extensions) {
    std::string line = label;
    for (const std::string& extension : extensions) line += extension + " ";
    return line + "\n";
}

// The new resource of a handle that Create returned; null when no slot was free.
template <typename T>
T* Resolve(const ResourceManager& manager, const ResourceHandle<T>& handle) {
    return handle.GetGUID() != 0 ? dynamic_cast<T*>(manager.FindByGUID(handle.GetGUID())) : nullptr;
}

}  // namespace

int ResourceManager::GetResourceType(const fs::path& path) const {
    const std::string extension = path.filename().extension().string();
    if (extension.empty()) return kOther;
    if (m_AudioExtensions.count(extension)) return kAudio;
    if (m_TextureExtensions.count(extension)) return kTexture;
    if (m_ModelExtensions.count(extension)) return kModel;
    if (m_FontExtensions.count(extension)) return kFont;
    return kOther;
}

bool ResourceManager::ImportFile(fs::path& path, platform::Window* owner, bool* replaced) {
    const fs::path fileName = path.filename();
    if (fileName.extension().empty()) return false;
    // The catalogue reads '\' as a separator: such a name would come back as a path into other
    // folders.
    if (fileName.string().find('\\') != std::string::npos) return false;
    const int kind = GetResourceType(path);
    if (kind == kOther) return false;
    const fs::path target = FolderOf(kind) / fileName;

    // The question comes before the copy. The caches the import writes are asked about once the
    // whole drop is known (ImportDroppedFiles).
    const bool nameTaken = NameTaken(target);
    if (nameTaken && !MayOverwrite(fileName.string(), owner)) return false;

    // A file dropped from its own folder is already in place: copying it onto itself would
    // empty it.
    if (!(nameTaken && SameFile(path, target))) {
        const std::string error = CopyOver(path, target);
        if (!error.empty()) {
            std::cout << "RESOURCE MANAGER : FAIL - Cannot copy " << path.string() << " to "
                      << target.generic_string() << " (" << error << ")" << std::endl;
            return false;
        }
    }
    path = target;
    if (replaced) *replaced = nameTaken;
    return true;
}

void ResourceManager::ImportTexture(const std::vector<fs::path>& paths) {
    if (paths.empty()) return;
    const fs::path& first = paths.front();
    Texture* texture = Resolve(*this, Create<Texture>(first.stem().string(), first));
    if (!texture) return;

    if (paths.size() == 1) {
        // Exact: an upper-case ".DDS" is converted like any other image.
        if (first.extension() == ".dds") {
            texture->Load();
        } else {
            texture->ConvertToDDS(first);
        }
        return;
    }

    // Every face starts at the first path; each path claims the first part it holds, a later
    // claim replacing an earlier one.
    std::vector<fs::path> faces(kFaceParts.size(), first);
    for (const fs::path& path : paths) {
        const std::string name = path.filename().string();
        for (std::size_t face = 0; face < kFaceParts.size(); ++face) {
            if (name.find(kFaceParts[face]) != std::string::npos) {
                faces[face] = path;
                break;
            }
        }
    }
    texture->ConvertCubeMapToDDS(faces);
}

bool ResourceManager::ImportModel(const fs::path& path) {
    Assimp::Importer importer;
    ReadRegularFilesOnly(importer);
    importer.SetPropertyInteger(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, 0);
    const aiScene* scene = importer.ReadFile(path.string(), kDroppedModelFlags);
    if (!scene) {
        std::cout << "RESOURCE MANAGER : FAIL - Cannot import model " << path.generic_string() << " : "
                  << importer.GetErrorString() << std::endl;
        return false;
    }
    return ImportModelScene(path, scene);  // the importer frees the scene
}

bool ResourceManager::ImportModelScene(const fs::path& path, const aiScene* scene) {
    if (!scene || (scene->mNumMeshes == 0 && scene->mNumAnimations == 0)) {
        std::cout << "RESOURCE MANAGER : FAIL - Model " << path.generic_string() << " holds no mesh and no animation"
                  << std::endl;
        return false;
    }
    const std::string stem = path.stem().string();
    if (scene->mNumMeshes > 0) {
        if (Mesh* mesh = Resolve(*this, Create<Mesh>(stem, path))) mesh->ImportFromScene(scene);
    }
    if (scene->mNumAnimations > 0) {
        const ResourceKinds::AnimationImport& animations = ResourceKinds::SceneAnimations();
        if (animations.import != nullptr) animations.import(CreateOfKind(animations.elementName, stem, path), scene);
    }
    return true;
}

void ResourceManager::ImportDroppedFiles(const std::vector<fs::path>& paths, platform::Window* owner) {
    // Each accepted file as dropped and as copied; the refused ones as dropped.
    struct Added {
        fs::path dropped;
        fs::path copy;
        bool replaced = false;  // a file of its name was there, and the user agreed to replace it
    };
    std::vector<Added> added;
    std::vector<fs::path> refused;
    for (const fs::path& dropped : paths) {
        fs::path copy = dropped;
        bool replaced = false;
        if (ImportFile(copy, owner, &replaced)) {
            added.push_back({dropped, copy, replaced});
        } else {
            refused.push_back(dropped);
        }
    }

    std::vector<fs::path> copies;
    for (const Added& file : added) copies.push_back(file.copy);
    const bool cubeMap = copies.size() == kFaceParts.size() && HoldsEveryFacePart(copies);

    // Now that the drop is classified, each cache file the import will write and that is there
    // already is asked about: the cube writes one beside its first face, any other file its own.
    // A file whose own name was asked about covers its caches, and a file of this drop is none.
    // No refuses the file and takes its new copy away again.
    auto declinesACache = [&](const Added& file, const std::vector<fs::path>& caches) {
        if (file.replaced) return false;
        for (const fs::path& cache : caches) {
            const bool ofThisDrop = std::find(copies.begin(), copies.end(), cache) != copies.end();
            if (!ofThisDrop && NameTaken(cache) && !SameFile(cache, file.dropped) &&
                !MayOverwrite(cache.filename().string(), owner)) {
                return true;
            }
        }
        return false;
    };
    auto refuse = [&](const Added& file) {
        if (!file.replaced) ::unlink(file.copy.c_str());
        refused.push_back(file.dropped);
    };
    if (cubeMap) {
        if (declinesACache(added.front(), {fs::path(copies.front()).replace_extension(".dds")})) {
            for (const Added& file : added) refuse(file);
            added.clear();
        }
    } else {
        std::erase_if(added, [&](const Added& file) {
            const bool declined = declinesACache(file, CachesWritten(GetResourceType(file.copy), file.copy));
            if (declined) refuse(file);
            return declined;
        });
    }

    if (cubeMap) {
        // Six faces make one cube map, whatever their kinds.
        if (!added.empty()) ImportTexture(copies);
    } else {
        std::vector<Added> made;
        for (const Added& file : added) {
            const fs::path& copy = file.copy;
            const std::string stem = copy.stem().string();
            bool ok = true;
            switch (GetResourceType(copy)) {
                case kAudio:
                    if (ResourceBase* sound = CreateOfKind(kAudioElement, stem, copy)) sound->Load();
                    break;
                case kTexture: ImportTexture({copy}); break;
                case kModel: ok = ImportModel(copy); break;
                case kFont:
                    if (Font* font = Resolve(*this, Create<Font>(stem, copy))) font->Load();
                    break;
                default: break;
            }
            if (ok) {
                made.push_back(file);
            } else {
                refused.push_back(file.dropped);
            }
        }
        added = std::move(made);
    }

    if (!refused.empty()) {
        platform::MessageBoxRequest request;
        request.text = "The following files failed to be added : \n";
        for (const fs::path& path : refused) request.text += path.string() + " \n";
        request.text += "Legal file types : \n";
        request.text += ExtensionList("Audio: ", m_AudioExtensions);
        request.text += ExtensionList("Texture: ", m_TextureExtensions);
        request.text += ExtensionList("Model: ", m_ModelExtensions);
        request.caption = kDefaultCaption;
        request.owner = owner;
        platform::ShowMessageBox(request);
    }
    if (!added.empty()) {
        platform::MessageBoxRequest request;
        request.text = "The following files have been added : \n";
        for (const Added& file : added) request.text += file.copy.stem().string() + " \n";
        request.caption = "Success";
        request.owner = owner;
        platform::ShowMessageBox(request);
    }
}
