/*
 * Reads attribute text strictly and guards editor files against being overwritten with less than
 * they held. The integer, switch and boolean readers share one scanner of leading digits, so they
 * agree on what counts as a number. LoadEditorFile parses a file and puts an unusable one aside at
 * once. A reader then notes in an Unkept whatever it has to drop, and KeepUnkeptAside puts the
 * file aside for that, unless loading already did. Both record the outcome in the same LoadResult,
 * whose writable flag must be checked before the file is rewritten.
 */
#include "editor/EditorXml.h"

#include <tinyxml2.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <system_error>

#include "core/SafeFile.h"

namespace fs = std::filesystem;

namespace editor_xml {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The leading integer of a text: whether it has digits, whether any is not 0, and its value
// when it fits 32 bits.
struct LeadingInteger {
    bool hasDigits = false;
    bool nonzero = false;
    std::optional<std::int32_t> value;
};

// One pass collects all three answers, because they can differ: "99999999999" has digits and is
// nonzero but has no value, so it works as a switch and not as a number.
LeadingInteger ReadLeadingInteger(const char* text) {
    LeadingInteger result;
    if (text == nullptr) return result;
    while (IsSpace(*text)) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    std::int64_t magnitude = 0;
    bool fits = true;
    for (; IsDigit(*text); ++text) {
        result.hasDigits = true;
        const int digit = *text - '0';
        if (digit != 0) result.nonzero = true;
        if (fits) {
            magnitude = magnitude * 10 + digit;
            // The limit is one above INT32_MAX so that "-2147483648" gets through. Past it the
            // magnitude stops growing, which keeps the 64-bit sum from overflowing, while the loop
            // goes on looking for a nonzero digit.
            if (magnitude > 2147483648LL) fits = false;
        }
    }
    if (!result.hasDigits || !fits) return result;
    const std::int64_t value = negative ? -magnitude : magnitude;
    // Only a positive 2147483648 is caught here.
    if (value > INT32_MAX) return result;
    result.value = static_cast<std::int32_t>(value);
    return result;
}

// Returns an empty view when nothing is wrong, including when the document has fewer nodes than
// asked for. Comments and XML declarations are nodes too, so one ahead of the record is reported.
std::string_view TopLevelProblem(const tinyxml2::XMLDocument& document, int elementNodes) {
    const tinyxml2::XMLNode* node = document.FirstChild();
    for (int i = 0; i < elementNodes && node != nullptr; ++i, node = node->NextSibling()) {
        if (node->ToElement() == nullptr) {
            return i == 0 ? "its first top-level node is not an element"
                          : "its second top-level node is not an element";
        }
    }
    return {};
}

// Copies the file aside, or failing that moves it aside, with one line; false when neither works.
bool PutAside(const fs::path& path, const std::string& why) {
    fs::path aside = KeepAside(path);
    if (aside.empty()) aside = MoveAside(path);
    if (aside.empty()) {
        std::cout << "EDITOR : " << path.string() << " " << why << " nor put aside; it will not be overwritten"
                  << std::endl;
        return false;
    }
    std::cout << "EDITOR : " << path.string() << " " << why << "; kept as " << aside.string() << std::endl;
    return true;
}

}  // namespace

std::optional<std::int32_t> ReadDecimal(const char* text) { return ReadLeadingInteger(text).value; }

bool HasLeadingDigits(const char* text) { return ReadLeadingInteger(text).hasDigits; }

bool ReadSwitch(const char* text) { return ReadLeadingInteger(text).nonzero; }

// Digits are tried first and may follow white space, but the words must match exactly: " 1" is
// true, while " true" and "True" are empty.
std::optional<bool> ReadBool(const char* text) {
    if (text == nullptr) return std::nullopt;
    const LeadingInteger integer = ReadLeadingInteger(text);
    if (integer.hasDigits) return integer.nonzero;
    if (std::strcmp(text, "true") == 0) return true;
    if (std::strcmp(text, "false") == 0) return false;
    return std::nullopt;
}

float ReadFloat(const char* text) {
    if (text == nullptr) return 0.0f;
    return std::strtof(text, nullptr);
}

bool IsFloat(const char* text) {
    if (text == nullptr) return false;
    char* end = nullptr;
    // strtof sets errno only on failure, so an old ERANGE has to be cleared first. "1e999" is then
    // refused, while a literal "inf" passes.
    errno = 0;
    const float value = std::strtof(text, &end);
    // An overflow reads as infinity; an underflow still reads as a float close to the text.
    return end != text && !(errno == ERANGE && std::isinf(value));
}

LoadResult LoadEditorFile(tinyxml2::XMLDocument& document, const fs::path& path, int elementNodes) {
    LoadResult result;
    std::error_code ec;
    // An error while checking counts as existing, so a file that cannot be examined is not
    // mistaken for a missing one.
    const bool exists = fs::exists(path, ec) || ec;
    if (!exists) return result;

    const tinyxml2::XMLError error = document.LoadFile(path.c_str());
    if (error == tinyxml2::XML_ERROR_FILE_NOT_FOUND) return result;
    // Nothing but white space: rewriting it loses nothing.
    if (error == tinyxml2::XML_ERROR_EMPTY_DOCUMENT) {
        document.Clear();
        return result;
    }

    std::string reason;
    if (error != tinyxml2::XML_SUCCESS) {
        reason = tinyxml2::XMLDocument::ErrorIDToName(error);
    } else if (HoldsNulByte(path)) {
        reason = "NUL byte";
    } else {
        reason = TopLevelProblem(document, elementNodes);
    }
    // A NUL byte or a misplaced node still leaves the document parsed and filled, so the caller
    // can use what was read although the file is put aside.
    result.parsed = error == tinyxml2::XML_SUCCESS;
    if (!result.parsed) document.Clear();
    if (reason.empty()) return result;

    // What the user had is kept before the shutdown writes the file anew.
    result.writable = PutAside(path, "cannot be read (" + reason + ")");
    // Set even when PutAside failed, so KeepUnkeptAside neither tries again nor changes writable.
    result.keptAside = true;
    return result;
}

std::string Text(const tinyxml2::XMLAttribute& attribute) {
    return std::string(attribute.Name()) + "=\"" + attribute.Value() + "\"";
}

std::string Tag(const tinyxml2::XMLElement& element) { return std::string("<") + element.Name() + ">"; }

void NoteLaterRecords(const tinyxml2::XMLElement& record, Unkept& unkept) {
    for (const tinyxml2::XMLElement* e = record.NextSiblingElement(); e != nullptr; e = e->NextSiblingElement())
        unkept.Note("a second record " + Tag(*e));
}

// The first loop skips nodes of any kind, the second notes only elements, so trailing comments go
// unreported.
void NoteLaterTopLevelElements(const tinyxml2::XMLDocument& document, int count, Unkept& unkept) {
    const tinyxml2::XMLNode* node = document.FirstChild();
    for (int i = 0; i < count && node != nullptr; ++i) node = node->NextSibling();
    for (; node != nullptr; node = node->NextSibling()) {
        if (const tinyxml2::XMLElement* e = node->ToElement()) unkept.Note("a further top-level element " + Tag(*e));
    }
}

void KeepUnkeptAside(const fs::path& path, const Unkept& unkept, LoadResult& loaded) {
    if (!unkept.Any() || loaded.keptAside) return;
    loaded.writable = PutAside(path, "cannot be read whole (" + unkept.First() + ")");
    loaded.keptAside = true;
}

}  // namespace editor_xml
