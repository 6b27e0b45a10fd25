#include "core/SafeFile.h"

#include <fcntl.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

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

}  // namespace

bool ReplaceFileSafely(const fs::path& path, std::string_view data) {
    const std::string temporary = path.string() + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, data.data(), data.size()) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    // Make the rename itself durable; a failure here leaves a complete file either way.
    const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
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
    return PutAside(path, [&path](const fs::path& name) {
        // Without overwrite the copy is refused when the name exists (it is opened exclusively).
        std::error_code ec;
        fs::copy_file(path, name, fs::copy_options::none, ec);
        if (!ec) return 0;
        return ec == std::errc::file_exists ? EEXIST : (ec.value() != 0 ? ec.value() : EIO);
    });
}

fs::path MoveAside(const fs::path& path) {
    return PutAside(path, [&path](const fs::path& name) {
        return ::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
    });
}

bool HoldsNulByte(const fs::path& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    char buffer[4096];
    bool found = false;
    for (std::size_t n; !found && (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        found = std::memchr(buffer, '\0', n) != nullptr;
    }
    std::fclose(file);
    return found;
}
