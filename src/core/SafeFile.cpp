#include "core/SafeFile.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/RegularFile.h"

namespace fs = std::filesystem;

namespace {

int OpenFile(const char* path, int flags, mode_t mode = 0) {
    return RetryOnSignal([&] { return ::open(path, flags, mode); });
}

// On Linux a close interrupted by a signal has still released the descriptor, so it must not be
// made again; the data written before are not lost by it.
bool CloseFile(int fd) { return ::close(fd) == 0 || errno == EINTR; }

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = RetryOnSignal([&] { return ::write(fd, data, size); });
        if (n < 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Copies what remains of `in` to `out`: in the kernel where it can, else through a buffer. A
// signal may cut a kernel copy short at any point; the loop goes on from where it stopped. 0 or
// the error.
int CopyContents(int in, int out) {
    constexpr std::size_t kChunk = std::size_t{1} << 20;
    for (bool first = true;; first = false) {
        const ssize_t n = RetryOnSignal([&] { return ::sendfile(out, in, nullptr, kChunk); });
        if (n > 0) continue;
        if (n == 0) return 0;
        // Some file systems cannot send between these files: copy through a buffer instead.
        if (first && (errno == EINVAL || errno == ENOSYS)) break;
        return errno;
    }
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = RetryOnSignal([&] { return ::read(in, buffer, sizeof buffer); });
        if (n == 0) return 0;
        if (n < 0) return errno;
        if (!WriteAll(out, buffer, static_cast<std::size_t>(n))) return errno;
    }
}

// Copies the regular file `from` to the new file `to`, with its permissions. EEXIST when `to`
// exists (it is left alone); on any other failure no part of a copy is left at `to`.
int CopyToNewFile(const fs::path& from, const fs::path& to) {
    // A name that exists is taken; one that cannot even be looked up (a link that loops) is an
    // error, not a name to skip.
    struct stat existing {};
    if (::stat(to.c_str(), &existing) == 0) return EEXIST;
    if (errno != ENOENT) return errno;
    const RegularFile in = RegularFile::Open(from);
    if (!in.IsOpen()) {
        if (in.GetStatus() == RegularFile::Status::NotRegular) return EINVAL;
        return in.Error() != 0 ? in.Error() : EIO;
    }
    const int out = OpenFile(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, in.Mode());
    if (out < 0) return errno;
    int error = CopyContents(in.Descriptor(), out);
    if (!CloseFile(out) && error == 0) error = errno != 0 ? errno : EIO;
    if (error != 0) ::unlink(to.c_str());
    return error;
}

}  // namespace

bool ReplaceFileSafely(const fs::path& path, std::string_view data) {
    const std::string temporary = path.string() + ".tmp";
    const int fd = OpenFile(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, data.data(), data.size()) && RetryOnSignal([fd] { return ::fsync(fd); }) == 0;
    ok = CloseFile(fd) && ok;
    ok = ok && std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    // Make the rename itself durable; a failure here leaves a complete file either way.
    const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    const int dir = OpenFile(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        RetryOnSignal([dir] { return ::fsync(dir); });
        ::close(dir);
    }
    return true;
}

bool SaveXmlSafely(const tinyxml2::XMLDocument& document, const fs::path& path) {
    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    return ReplaceFileSafely(path, std::string_view(printer.CStr(), static_cast<std::size_t>(printer.CStrSize() - 1)));
}

namespace {

// More put-aside copies than this of one file means something keeps breaking it: give up.
constexpr int kMaxAsideCopies = 10000;

fs::path AsideName(const fs::path& path, int index) {
    std::string name = path.string();
    name += ".bad";
    if (index > 0) {
        name += '.';
        name += std::to_string(index);
    }
    return name;
}

// Tries each put-aside name in turn with a step that fails with EEXIST when the name is taken.
template <typename Step>
fs::path PutAside(const fs::path& path, Step step) {
    for (int index = 0; index < kMaxAsideCopies; ++index) {
        const fs::path name = AsideName(path, index);
        const int error = step(name);
        if (error == 0) return name;
        if (error != EEXIST) break;
    }
    return fs::path();
}

}  // namespace

fs::path KeepAside(const fs::path& path) {
    return PutAside(path, [&path](const fs::path& name) { return CopyToNewFile(path, name); });
}

fs::path MoveAside(const fs::path& path) {
    return PutAside(path, [&path](const fs::path& name) {
        return ::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
    });
}

bool HoldsNulByte(const fs::path& path) {
    const int fd = OpenFile(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[4096];
    bool found = false;
    for (ssize_t n; !found && (n = RetryOnSignal([&] { return ::read(fd, buffer, sizeof buffer); })) > 0;) {
        found = std::memchr(buffer, '\0', static_cast<std::size_t>(n)) != nullptr;
    }
    ::close(fd);
    return found;
}
