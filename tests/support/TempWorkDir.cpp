/*
 * Gives a test its own directory under the system's temporary folder and makes it the process's
 * working directory, so engine code that opens relative paths works on private copies. The
 * constructor fills it from the checkout, and the destructor returns to the directory that was
 * current before. Since that directory is process-wide, nested objects must be destroyed in
 * reverse order.
 */
#include "support/TempWorkDir.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/GameFolderCopy.h"

#ifndef ZARNITH_SOURCE_DIR
#error "the build defines ZARNITH_SOURCE_DIR as the checkout the tests read game/ and fuzz/ from"
#endif

namespace fs = std::filesystem;

namespace testing_support {

TempWorkDir::TempWorkDir() {
    m_Previous = fs::current_path();
    std::string pattern = (fs::temp_directory_path() / "zarnith-test-XXXXXX").string();
    // mkdtemp overwrites the six X's in place, so pattern holds the real name only after this
    // call.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary directory");
    m_Path = pattern;
    for (const char* dir : {"Resources/Audio", "Resources/Texture", "Resources/Models", "Resources/Fonts",
                            "Scripts", "Shaders", "EngineResources"}) {
        fs::create_directories(m_Path / dir);
    }
    // The game's shader sources and built-in models, which the renderer builds from at start-up;
    // a test may replace single files by stand-ins.
    std::error_code ec;
    for (const char* folder : {"Shaders", "EngineResources"}) {
        const fs::path from = SourceDir() / "game" / folder;
        if (!fs::is_directory(from, ec)) continue;
        for (const fs::directory_entry& e : fs::directory_iterator(from, ec)) {
            if (e.is_regular_file(ec) && e.path().extension() != ".mesh")
                fs::copy_file(e.path(), m_Path / folder / e.path().filename(), ec);
        }
    }
    // Entered last, so a throw above leaves the process where it was.
    fs::current_path(m_Path);
}

TempWorkDir::~TempWorkDir() {
    std::error_code ec;
    // Leaves the folder before deleting it; the error codes keep filesystem failures from throwing
    // out of the destructor.
    fs::current_path(m_Previous, ec);
    fs::remove_all(m_Path, ec);
}

void TempWorkDir::WriteFile(const std::string& relativePath, const std::string& contents) const {
    const fs::path p = m_Path / relativePath;
    fs::create_directories(p.parent_path());
    // The temporary stream closes at the end of this statement, so the contents can be read back
    // at once.
    std::ofstream(p, std::ios::binary) << contents;
}

// A file that cannot be opened reads as "", like an empty one; Exists tells them apart.
std::string TempWorkDir::ReadFile(const std::string& relativePath) const {
    std::ifstream in(m_Path / relativePath, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void TempWorkDir::CopyGameFolder() const { CopyGameCheckout(SourceDir() / "game", m_Path); }

bool TempWorkDir::Exists(const std::string& relativePath) const { return fs::exists(m_Path / relativePath); }

fs::path SourceDir() { return ZARNITH_SOURCE_DIR; }

}  // namespace testing_support
