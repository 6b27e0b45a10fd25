// The player preference store: named variables of ten value types, grouped in named tables, for
// the whole run. It is filled from "Resources/PlayerPref.xml" on first use and the file is
// rewritten whole from it at shutdown; writing a value changes only memory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "core/Vector.h"

namespace tinyxml2 {
class XMLDocument;
}

// The ten types a preference can hold.
template <typename T>
concept PlayerPrefValue =
    std::is_same_v<T, int32_t> || std::is_same_v<T, float> || std::is_same_v<T, bool> ||
    std::is_same_v<T, std::string> || std::is_same_v<T, TVector3<float>> ||
    std::is_same_v<T, std::vector<int32_t>> || std::is_same_v<T, std::vector<float>> ||
    std::is_same_v<T, std::vector<bool>> || std::is_same_v<T, std::vector<std::string>> ||
    std::is_same_v<T, std::vector<TVector3<float>>>;

class PlayerPref {
public:
    PlayerPref() = delete;

    struct TypeBase {
        virtual ~TypeBase() = default;
        std::string type;  // the value's type tag, "Integer" ... "ArrayVector3"
    };

    template <PlayerPrefValue T>
    struct Type : TypeBase {
        T value{};
    };

    // The tag written to and read from the file for each value type.
    template <PlayerPrefValue T>
    static constexpr const char* TypeTag() {
        if constexpr (std::is_same_v<T, int32_t>) return "Integer";
        else if constexpr (std::is_same_v<T, float>) return "Float";
        else if constexpr (std::is_same_v<T, bool>) return "Bool";
        else if constexpr (std::is_same_v<T, std::string>) return "String";
        else if constexpr (std::is_same_v<T, TVector3<float>>) return "Vector3";
        else if constexpr (std::is_same_v<T, std::vector<int32_t>>) return "ArrayInteger";
        else if constexpr (std::is_same_v<T, std::vector<float>>) return "ArrayFloat";
        else if constexpr (std::is_same_v<T, std::vector<bool>>) return "ArrayBool";
        else if constexpr (std::is_same_v<T, std::vector<std::string>>) return "ArrayString";
        else return "ArrayVector3";
    }

    using VariableTable = std::unordered_map<std::string, std::shared_ptr<TypeBase>>;

    // Loads first. A copy of the stored value, or T's default (0, 0.0, false, empty) when the
    // table, the name or a value of type T is absent. Never creates anything.
    template <PlayerPrefValue T>
    static T GetVariable(std::string name, std::string table);

    // Loads first. Creates the table when needed and replaces any value stored under the name,
    // whatever its type. Always true.
    template <PlayerPrefValue T>
    static bool SetVariable(std::string name, T value, std::string table);

    // These three act on the store as it is: they do not load first.
    static bool CheckExist(std::string name, std::string table);
    static void RemoveVariable(std::string name, std::string table);
    // Leaves exactly one empty table, "Variables".
    static void RemoveAll();

    // Reads "Resources/PlayerPref.xml" once per run; later calls return at once.
    static void Load();
    // Writes "Resources/PlayerPref.xml" whole from the store.
    static void Save();

    // For tests: forgets the tables, the loaded flag and the document, as at start-up. The file
    // path is relative, so a test roots it by working in a temporary directory.
    static void ResetForTesting();

    static std::unordered_map<std::string, VariableTable> m_Tables;
    // Set once, at the very start of the load (the load's own writes re-enter it).
    static bool m_Loaded;
    // The parsed file, kept from the load to the save so nodes outside the root survive.
    static tinyxml2::XMLDocument m_Document;
    static const std::filesystem::path m_FilePath;

private:
    // Set when a file that cannot be read could not be copied aside: it is then never written
    // over during this run.
    static bool s_KeepUnreadableFile;

    static void WriteDocument(bool reportFailure);
};
