// How the editor reads its files: attribute text read the way the file formats define it (the
// XML library reads some values more leniently), and an editor file that is there but cannot be
// used, or holds what its reader leaves out, kept aside before the shutdown writes over it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace tinyxml2 {
class XMLAttribute;
class XMLDocument;
class XMLElement;
}

namespace editor_xml {

// Leading white space, an optional sign, then decimal digits; whatever follows is ignored
// ("1x" reads as 1). Empty when there are no digits or the number does not fit 32 bits.
std::optional<std::int32_t> ReadDecimal(const char* text);
// Whether the text begins with a decimal integer (of any size), as a switch value must.
bool HasLeadingDigits(const char* text);
// A switch: on when the text begins with a decimal integer that is not 0 (also one too large
// for 32 bits); off when the text is missing or has no digits.
bool ReadSwitch(const char* text);
// An XML boolean: a decimal integer (true when not 0) or exactly "true" or "false". Empty
// otherwise, and for a missing attribute.
std::optional<bool> ReadBool(const char* text);
// The standard string-to-float conversion: leading white space, a decimal or hexadecimal number,
// infinity or NaN; the rest ignored; 0 when the text does not begin with a number.
float ReadFloat(const char* text);
// Whether ReadFloat finds a number in the text that fits a float.
bool IsFloat(const char* text);

// What loading an editor file found.
struct LoadResult {
    // The document holds the parsed file; otherwise it is empty.
    bool parsed = false;
    // False only when the file could neither be parsed nor put aside: it must not be overwritten.
    bool writable = true;
    // The file has been put aside already.
    bool keptAside = false;
};

// Loads `path` into `document`. A missing file, or one holding only white space, is not reported.
// A file that exists but fails to parse, holds a NUL byte (the XML library stops reading there),
// or whose first `elementNodes` top-level nodes that are present are not all elements (its
// record would then be lost when the file is rewritten) is copied aside first, as "<name>.bad",
// with one printed line; when no copy can be made it is renamed aside, and when that fails too
// it is left alone and marked not writable.
LoadResult LoadEditorFile(tinyxml2::XMLDocument& document, const std::filesystem::path& path, int elementNodes);

// The first part of a parsed file that its reader cannot read or leaves out (a value it cannot
// use, a record it skips, a component it drops), which the rewrite at shutdown would lose.
class Unkept {
public:
    // Keeps the first item noted.
    void Note(std::string item) {
        if (m_First.empty()) m_First = std::move(item);
    }
    bool Any() const { return !m_First.empty(); }
    const std::string& First() const { return m_First; }

private:
    std::string m_First;
};

// An attribute as the file holds it: Name="value".
std::string Text(const tinyxml2::XMLAttribute& attribute);
// "<Name>" of an element.
std::string Tag(const tinyxml2::XMLElement& element);
// Notes each sibling element after the record as a record the reader skips.
void NoteLaterRecords(const tinyxml2::XMLElement& record, Unkept& unkept);
// Notes the top-level elements after the first `count` top-level nodes, which no reader reads.
void NoteLaterTopLevelElements(const tinyxml2::XMLDocument& document, int count, Unkept& unkept);
// When the reader noted anything and the file is not yet put aside, it is copied aside as a file
// that cannot be parsed is ("<name>.bad", "<name>.bad.1", ...) with one line naming the first
// item; when it can neither be copied nor moved aside, `loaded` is marked not writable.
void KeepUnkeptAside(const std::filesystem::path& path, const Unkept& unkept, LoadResult& loaded);

}  // namespace editor_xml
