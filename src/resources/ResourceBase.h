// The base of every file-backed asset: name, file path, 64-bit GUID and load state, with the
// catalogue's XML form and the GUID generator.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
}  // namespace tinyxml2

class ResourceBase {
public:
    ResourceBase(std::string name, std::filesystem::path filePath);
    virtual ~ResourceBase() = default;

    ResourceBase(const ResourceBase&) = delete;
    ResourceBase& operator=(const ResourceBase&) = delete;

    // Appends a "Resource" element with the GUID attribute and a Name child to the parent.
    virtual void ToXML(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* parent);
    // Reads the GUID attribute and the text of the Name child.
    virtual void FromXML(const tinyxml2::XMLElement* element);
    virtual void Load() {}
    virtual void Unload() {}

    // Gives the resource a fresh GUID: the local time read as the 14 digits YYYYMMDDhhmmss,
    // times 64, plus a process-wide 16-bit counter that advances after each use.
    static void GenerateGUID(ResourceBase& resource);

    // Test seams for the generator: the clock it reads (null restores the real one) and its counter.
    using Clock = std::time_t (*)();
    static void SetGUIDClock(Clock clock);
    static void SetGUIDCounter(std::uint16_t value);
    static std::uint16_t GetGUIDCounter();

    // Reads a GUID as scanf's "%lld" does: leading blanks and a sign allowed, reading stops at the
    // first non-digit; null or text that does not begin with a number gives 0. Out-of-range
    // values saturate, as the C library's conversion does.
    static std::uint64_t ParseGUID(const char* text);

    const std::string& GetName() const { return m_Name; }
    const std::filesystem::path& GetFilePath() const { return m_FilePath; }
    std::uint64_t GetGUID() const { return m_GUID; }
    std::int32_t GetLoadState() const { return m_LoadState; }
    void SetName(std::string name) { m_Name = std::move(name); }
    void SetFilePath(std::filesystem::path path) { m_FilePath = std::move(path); }
    void SetGUID(std::uint64_t guid) { m_GUID = guid; }
    void SetLoadState(std::int32_t state) { m_LoadState = state; }

protected:
    // The form every catalogued kind writes: an element named after the kind with the GUID
    // attribute and the children Name and Filepath (written with '/').
    void ToCatalogueXML(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* parent, const char* kind) const;
    // The reader every catalogued kind shares: GUID, first Name child, first Filepath child ('/' or
    // '\' read as separators). A missing child leaves an empty field.
    void FromCatalogueXML(const tinyxml2::XMLElement* element);

    std::string m_Name;
    std::filesystem::path m_FilePath;
    std::uint64_t m_GUID = 0;
    std::int32_t m_LoadState = 0;  // 0 until a load or import fills the data, then 2
};
