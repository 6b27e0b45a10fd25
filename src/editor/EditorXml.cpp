/*
 * Turns attribute text into numbers, switches and booleans, and loads an editor file so that
 * unusable content is kept aside before a later save replaces it. The decimal, switch and boolean
 * readers share one scan of the leading integer and differ in what they take from its result. The
 * loader gives two separate answers: whether the document holds the file, and whether the path may
 * be written again.
 */
#include "editor/EditorXml.h"

#include <tinyxml2.h>

#include <cerrno>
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
        // Accumulation stops once the magnitude passes 2147483648, so the 64-bit value cannot
        // overflow however many digits follow. The limit is one above INT32_MAX because
        // -2147483648 is valid; the same digits without a minus are turned away after the loop.
        if (fits) {
            magnitude = magnitude * 10 + digit;
            if (magnitude > 2147483648LL) fits = false;
        }
    }
    if (!result.hasDigits || !fits) return result;
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > INT32_MAX) return result;
    result.value = static_cast<std::int32_t>(value);
    return result;
}

// Nodes that are absent are no problem, so a shorter file passes. Comments and XML declarations
// count as nodes: a file opening with a declaration is reported at i = 0.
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

}  // namespace

std::optional<std::int32_t> ReadDecimal(const char* text) { return ReadLeadingInteger(text).value; }

bool ReadSwitch(const char* text) { return ReadLeadingInteger(text).nonzero; }

std::optional<bool> ReadBool(const char* text) {
    if (text == nullptr) return std::nullopt;
    const LeadingInteger integer = ReadLeadingInteger(text);
    // Digits decide before the words do, so "2x" is true and "0" is false. The words must match
    // whole: " true" with a leading space gives an empty result.
    if (integer.hasDigits) return integer.nonzero;
    if (std::strcmp(text, "true") == 0) return true;
    if (std::strcmp(text, "false") == 0) return false;
    return std::nullopt;
}

float ReadFloat(const char* text) {
    if (text == nullptr) return 0.0f;
    return std::strtof(text, nullptr);
}

LoadResult LoadEditorFile(tinyxml2::XMLDocument& document, const fs::path& path, int elementNodes) {
    LoadResult result;
    std::error_code ec;
    // An error while asking counts as existing, so a file that cannot be examined goes on to the
    // load instead of passing as missing.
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
    // A NUL byte or a misplaced node leaves this true: the caller still gets what was parsed, and
    // the reason alone causes the file to be kept aside.
    result.parsed = error == tinyxml2::XML_SUCCESS;
    if (!result.parsed) document.Clear();
    if (reason.empty()) return result;

    // What the user had is kept before the shutdown writes the file anew.
    fs::path aside = KeepAside(path);
    if (aside.empty()) aside = MoveAside(path);
    if (aside.empty()) {
        result.writable = false;
        std::cout << "EDITOR : " << path.string() << " cannot be read (" << reason
                  << ") nor put aside; it will not be overwritten" << std::endl;
    } else {
        std::cout << "EDITOR : " << path.string() << " cannot be read (" << reason << "); kept as "
                  << aside.string() << std::endl;
    }
    return result;
}

}  // namespace editor_xml
