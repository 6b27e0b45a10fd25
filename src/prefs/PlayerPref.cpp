// The preference store's operations and its file: reading "Resources/PlayerPref.xml" into the
// store once, and writing the store back over it through a temporary file.
#include "prefs/PlayerPref.h"

#include "core/SafeFile.h"

#include <tinyxml2.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <limits>
#include <system_error>

namespace fs = std::filesystem;
using tinyxml2::XMLElement;

std::unordered_map<std::string, PlayerPref::VariableTable> PlayerPref::m_Tables;
bool PlayerPref::m_Loaded = false;
tinyxml2::XMLDocument PlayerPref::m_Document;
const fs::path PlayerPref::m_FilePath = "Resources/PlayerPref.xml";
bool PlayerPref::s_KeepUnreadableFile = false;

// ---------------------------------------------------------------------------------------------
// The store

template <PlayerPrefValue T>
T PlayerPref::GetVariable(std::string name, std::string table) {
    Load();
    const auto t = m_Tables.find(table);
    if (t == m_Tables.end()) return T{};
    const auto v = t->second.find(name);
    if (v == t->second.end()) return T{};
    if (const auto* held = dynamic_cast<const Type<T>*>(v->second.get())) return held->value;
    return T{};
}

template <PlayerPrefValue T>
bool PlayerPref::SetVariable(std::string name, T value, std::string table) {
    Load();
    auto held = std::make_shared<Type<T>>();
    held->type = TypeTag<T>();
    held->value = std::move(value);
    m_Tables[std::move(table)][std::move(name)] = std::move(held);
    return true;
}

#define PLAYERPREF_INSTANTIATE(T)                                            \
    template T PlayerPref::GetVariable<T>(std::string, std::string);         \
    template bool PlayerPref::SetVariable<T>(std::string, T, std::string);
PLAYERPREF_INSTANTIATE(int32_t)
PLAYERPREF_INSTANTIATE(float)
PLAYERPREF_INSTANTIATE(bool)
PLAYERPREF_INSTANTIATE(std::string)
PLAYERPREF_INSTANTIATE(TVector3<float>)
PLAYERPREF_INSTANTIATE(std::vector<int32_t>)
PLAYERPREF_INSTANTIATE(std::vector<float>)
PLAYERPREF_INSTANTIATE(std::vector<bool>)
PLAYERPREF_INSTANTIATE(std::vector<std::string>)
PLAYERPREF_INSTANTIATE(std::vector<TVector3<float>>)
#undef PLAYERPREF_INSTANTIATE

bool PlayerPref::CheckExist(std::string name, std::string table) {
    const auto t = m_Tables.find(table);
    return t != m_Tables.end() && t->second.contains(name);
}

void PlayerPref::RemoveVariable(std::string name, std::string table) {
    const auto t = m_Tables.find(table);
    if (t != m_Tables.end()) t->second.erase(name);
}

void PlayerPref::RemoveAll() {
    m_Tables.clear();
    m_Tables.try_emplace("Variables");
}

void PlayerPref::ResetForTesting() {
    m_Tables.clear();
    m_Loaded = false;
    m_Document.Clear();
    s_KeepUnreadableFile = false;
}

// ---------------------------------------------------------------------------------------------
// Value text. tinyxml2's typed readers accept more than the file format does ("0x10" as 16,
// "True" as true), so attribute text is parsed here.

namespace {

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The scanf "%d" form: white space, an optional sign, decimal digits; reading stops at the first
// other character. Values past the 32-bit range are clamped to it.
bool ParseInt(const char* text, int32_t& out) {
    if (!text) return false;
    while (IsSpace(*text)) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    if (*text < '0' || *text > '9') return false;
    int64_t magnitude = 0;
    constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    for (; *text >= '0' && *text <= '9'; ++text) {
        magnitude = std::min<int64_t>(magnitude * 10 + (*text - '0'), kLimit);
    }
    const int64_t value = negative ? -magnitude : magnitude;
    out = static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                   std::numeric_limits<int32_t>::max()));
    return true;
}

// The scanf "%f" form: white space, then a decimal or exponent form (or inf / nan), reading up to
// the first character that does not fit. Independent of the C locale.
bool ParseFloat(const char* text, float& out) {
    if (!text) return false;
    while (IsSpace(*text)) ++text;
    if (*text == '+') {
        ++text;
        if (*text == '-' || *text == '+') return false;
    }
    const char* end = text + std::strlen(text);
    float value = 0.0f;
    const auto [ptr, ec] = std::from_chars(text, end, value, std::chars_format::general);
    if (ec == std::errc()) {
        out = value;
        return true;
    }
    if (ec != std::errc::result_out_of_range) return false;
    // Too large or too small for a float: scanf gives infinity or zero; find out which.
    const bool negative = *text == '-';
    long double wide = 0.0L;
    bool huge;
    if (std::from_chars(text, ptr, wide, std::chars_format::general).ec == std::errc()) {
        huge = std::fabs(wide) > 1.0L;
    } else {
        const char* e = text;
        while (e < ptr && *e != 'e' && *e != 'E') ++e;
        huge = !(e + 1 < ptr && e[1] == '-');
    }
    const float magnitude = huge ? std::numeric_limits<float>::infinity() : 0.0f;
    out = negative ? -magnitude : magnitude;
    return true;
}

// An integer in the "%d" form (non-zero is true), else exactly "true" or "false".
bool ParseBool(const char* text, bool& out) {
    if (!text) return false;
    int32_t number = 0;
    if (ParseInt(text, number)) {
        out = number != 0;
        return true;
    }
    if (std::strcmp(text, "true") == 0) return out = true, true;
    if (std::strcmp(text, "false") == 0) return out = false, true;
    return false;
}

std::string FormatInt(int32_t value) {
    char buffer[16];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

// The printf "%.8g" form.
std::string FormatFloat(float value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 8);
    return std::string(buffer, result.ptr);
}

// ---------------------------------------------------------------------------------------------
// Values from and to elements. A value attribute that is missing or does not parse reads as the
// type's default.

void ReadValue(const XMLElement& e, int32_t& out) {
    if (!ParseInt(e.Attribute("Value"), out)) out = 0;
}
void ReadValue(const XMLElement& e, float& out) {
    if (!ParseFloat(e.Attribute("Value"), out)) out = 0.0f;
}
void ReadValue(const XMLElement& e, bool& out) {
    if (!ParseBool(e.Attribute("Value"), out)) out = false;
}
void ReadValue(const XMLElement& e, std::string& out) {
    const char* text = e.Attribute("Value");
    out = text ? text : "";
}
void ReadValue(const XMLElement& e, TVector3<float>& out) {
    if (!ParseFloat(e.Attribute("x"), out.x)) out.x = 0.0f;
    if (!ParseFloat(e.Attribute("y"), out.y)) out.y = 0.0f;
    if (!ParseFloat(e.Attribute("z"), out.z)) out.z = 0.0f;
}
template <typename E>
void ReadValue(const XMLElement& e, std::vector<E>& out) {
    out.clear();
    for (const XMLElement* item = e.FirstChildElement(); item; item = item->NextSiblingElement()) {
        E element{};
        ReadValue(*item, element);
        out.push_back(std::move(element));
    }
}

void WriteValue(XMLElement& e, int32_t value) { e.SetAttribute("Value", FormatInt(value).c_str()); }
void WriteValue(XMLElement& e, float value) { e.SetAttribute("Value", FormatFloat(value).c_str()); }
void WriteValue(XMLElement& e, bool value) { e.SetAttribute("Value", value ? "true" : "false"); }
void WriteValue(XMLElement& e, const std::string& value) { e.SetAttribute("Value", value.c_str()); }
void WriteValue(XMLElement& e, const TVector3<float>& value) {
    e.SetAttribute("x", FormatFloat(value.x).c_str());
    e.SetAttribute("y", FormatFloat(value.y).c_str());
    e.SetAttribute("z", FormatFloat(value.z).c_str());
}
template <typename E>
void WriteValue(XMLElement& e, const std::vector<E>& values) {
    for (size_t i = 0; i < values.size(); ++i) {
        XMLElement* item = e.GetDocument()->NewElement(("Index" + std::to_string(i)).c_str());
        WriteValue(*item, values[i]);
        e.InsertEndChild(item);
    }
}

// One reader and one writer per value type, looked up by tag.
struct ValueKind {
    const char* tag;
    void (*read)(const XMLElement& variable, const std::string& name, const std::string& table);
    bool (*write)(XMLElement& variable, const PlayerPref::TypeBase& value);
};

template <PlayerPrefValue T>
constexpr ValueKind KindOf() {
    return {PlayerPref::TypeTag<T>(),
            [](const XMLElement& variable, const std::string& name, const std::string& table) {
                T value{};
                ReadValue(variable, value);
                PlayerPref::SetVariable<T>(name, std::move(value), table);
            },
            [](XMLElement& variable, const PlayerPref::TypeBase& held) {
                const auto* typed = dynamic_cast<const PlayerPref::Type<T>*>(&held);
                if (!typed) return false;
                WriteValue(variable, typed->value);
                return true;
            }};
}

constexpr ValueKind kKinds[] = {
    KindOf<int32_t>(),
    KindOf<float>(),
    KindOf<bool>(),
    KindOf<std::string>(),
    KindOf<TVector3<float>>(),
    KindOf<std::vector<int32_t>>(),
    KindOf<std::vector<float>>(),
    KindOf<std::vector<bool>>(),
    KindOf<std::vector<std::string>>(),
    KindOf<std::vector<TVector3<float>>>(),
};

const ValueKind* FindKind(const char* tag) {
    for (const ValueKind& kind : kKinds) {
        if (std::strcmp(kind.tag, tag) == 0) return &kind;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// The file

enum class FileState { Parsed, Missing, Empty, Broken };

bool HoldsNulByte(FILE* file) {
    std::rewind(file);
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        if (std::memchr(buffer, '\0', n)) return true;
    }
    return false;
}

// Parses the file into the document. A malformed file leaves the top-level nodes that were
// complete before the fault (tinyxml2's LoadFile keeps them).
FileState ParseFile(tinyxml2::XMLDocument& document, const fs::path& path) {
    document.Clear();
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        const int error = errno;
        std::error_code ec;
        const bool exists = fs::exists(fs::symlink_status(path, ec));
        return (error == ENOENT && !exists) ? FileState::Missing : FileState::Broken;
    }
    const tinyxml2::XMLError result = document.LoadFile(file);
    const bool holdsNul = HoldsNulByte(file);
    std::fclose(file);
    // tinyxml2 takes text between top-level nodes when markup follows it (even a stray end tag,
    // which it drops); text left last would make the saved file unreadable.
    while (document.LastChild() && document.LastChild()->ToText()) document.DeleteChild(document.LastChild());
    // tinyxml2 stops at a NUL byte: what follows it was never read and would be lost unseen.
    if (holdsNul) return FileState::Broken;
    if (result == tinyxml2::XML_SUCCESS) return FileState::Parsed;
    // Nothing but white space: nothing a user stored can be lost by rewriting it.
    if (result == tinyxml2::XML_ERROR_EMPTY_DOCUMENT) return FileState::Empty;
    return FileState::Broken;
}

}  // namespace

void PlayerPref::WriteDocument(bool reportFailure) {
    bool ok = false;
    if (!s_KeepUnreadableFile) {
        ok = SaveXmlSafely(m_Document, m_FilePath);
    }
    if (!ok && reportFailure) {
        std::cout << "Player preferences could not be saved to " << m_FilePath.string() << std::endl;
    }
}

void PlayerPref::Load() {
    if (m_Loaded) return;
    m_Loaded = true;  // first: the SetVariable calls below come back here
    m_Tables.try_emplace("Variables");

    const FileState state = ParseFile(m_Document, m_FilePath);
    if (state == FileState::Broken) {
        // Keep what the user had before anything is written over it.
        const fs::path copy = KeepAside(m_FilePath);
        if (!copy.empty()) {
            std::cout << "Player preference file " << m_FilePath.string()
                      << " cannot be read; a copy is kept as " << copy.string() << std::endl;
        } else {
            s_KeepUnreadableFile = true;
            std::cout << "Player preference file " << m_FilePath.string()
                      << " cannot be read nor copied aside; it is left as it is and not saved this run"
                      << std::endl;
        }
    }

    XMLElement* root = m_Document.FirstChildElement("PlayerPref");
    if (!root) {
        root = m_Document.NewElement("PlayerPref");
        XMLElement* table = m_Document.NewElement("Table");
        table->SetAttribute("TableName", "Variables");
        root->InsertEndChild(table);
        m_Document.InsertEndChild(root);
        // On a first run the folder may not exist yet; the shutdown save writes the file then.
        WriteDocument(false);
        return;
    }

    // Every child element is a table and every grandchild a variable, whatever their names.
    for (const XMLElement* table = root->FirstChildElement(); table; table = table->NextSiblingElement()) {
        const char* tableName = table->Attribute("TableName");
        if (!tableName) continue;
        for (const XMLElement* variable = table->FirstChildElement(); variable;
             variable = variable->NextSiblingElement()) {
            const char* name = variable->Attribute("Name");
            const char* tag = variable->Attribute("Type");
            if (!name || !tag) continue;
            if (const ValueKind* kind = FindKind(tag)) kind->read(*variable, name, tableName);
        }
    }
}

void PlayerPref::Save() {
    XMLElement* root = m_Document.FirstChildElement("PlayerPref");
    // Without a load there is no root, and writing would replace a file that was never read.
    if (!root) return;
    root->DeleteChildren();
    for (const auto& [tableName, variables] : m_Tables) {
        XMLElement* table = m_Document.NewElement("Table");
        table->SetAttribute("TableName", tableName.c_str());
        for (const auto& [name, held] : variables) {
            const ValueKind* kind = held ? FindKind(held->type.c_str()) : nullptr;
            if (!kind) continue;
            XMLElement* variable = m_Document.NewElement("Variable");
            variable->SetAttribute("Name", name.c_str());
            kind->write(*variable, *held);
            variable->SetAttribute("Type", held->type.c_str());
            table->InsertEndChild(variable);
        }
        root->InsertEndChild(table);
    }
    WriteDocument(true);
}
