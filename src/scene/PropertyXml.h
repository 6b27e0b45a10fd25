// Component state in XML: one child element per reflected member, named after the member, with
// the member's type-name string in Type and its value in Value (the text for strings, otherwise
// the member's bytes in memory order as "b0,b1,...,"); a member whose type is a registered class
// holds child elements instead. Level files and the editor's archetype file share this form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tinyxml2 {
class XMLElement;
}

// Applies every child element of a component element to the object, a component of the named
// class. Elements that do not fit (unknown name, another Type, an excluded member) are ignored.
void ReadReflectedProperties(const tinyxml2::XMLElement& component, void* object, std::string_view className);

// Looks the element's name up among the bases of the named class and applies it there.
void ReadInheritedProperty(const tinyxml2::XMLElement& property, void* object, std::string_view className);

// Applies the child elements of a nested-structure element to the member at address; the class
// is the text of Type after its first blank. A nested member is only written when it lies within
// the first limit bytes of the structure.
void ReadReflectedStruct(const tinyxml2::XMLElement& property, void* address,
                         std::uint32_t limit = UINT32_MAX);

// Decodes a Value text into size bytes: pieces between commas (empty ones dropped) fill bytes 0,
// 1, ... with the low 8 bits of each signed 32-bit decimal piece. Bytes without a piece keep their
// values; a piece without digits or out of range ends the decoding there.
void DecodeValue(const char* text, unsigned char* bytes, std::uint32_t size);

// One number of a comma-separated list: leading blanks, one optional sign, at least one digit,
// read up to the first other character. False when there is no digit or the number leaves the
// signed 32-bit range.
bool ParseDecimalPiece(std::string_view piece, std::int32_t& out);

// Calls visit(piece) for each piece of a comma-separated list in order, empty pieces dropped,
// until visit returns false.
template <typename Visit>
void ForEachListPiece(std::string_view list, Visit&& visit) {
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t comma = list.find(',', start);
        if (comma == std::string_view::npos) comma = list.size();
        const std::string_view piece = list.substr(start, comma - start);
        start = comma + 1;
        if (!piece.empty() && !visit(piece)) return;
    }
}

// The Value text of size bytes: each byte in decimal followed by a comma.
std::string EncodeValue(const void* bytes, std::uint32_t size);

// Appends one element per reflected member of the object (inherited members first) to the
// component element.
void WriteReflectedProperties(tinyxml2::XMLElement& component, const void* object, std::string_view className);
