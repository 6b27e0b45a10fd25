// Reader and writer of reflected members in XML.
#include "scene/PropertyXml.h"

#include <tinyxml2.h>

#include <cstdio>
#include <string>

#include "scene/ComponentRegistry.h"

namespace {

// Turns reflected members into XML elements and back. Reading takes each child element, looks its
// name up in the class's own members and then in its bases, and passes the match through one
// shared step that checks type and bounds before it assigns a string, decodes bytes or descends
// into a nested class. Writing walks the same descriptions and emits a Type with either a Value or
// child elements. Both directions work on raw memory at a start address plus a recorded offset, so
// the object passed in must really be of the named class.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

// Leaves out untouched whenever it returns false. Text after the digits is ignored: " -5" gives -5
// and "12abc" gives 12, but "abc" and "- 5" fail because no digit follows the optional sign.
bool ParseDecimalPiece(std::string_view piece, std::int32_t& out) {
    std::size_t i = 0;
    while (i < piece.size() && IsBlank(piece[i])) ++i;
    bool negative = false;
    if (i < piece.size() && (piece[i] == '+' || piece[i] == '-')) negative = piece[i++] == '-';
    if (i >= piece.size() || piece[i] < '0' || piece[i] > '9') return false;
    std::int64_t value = 0;
    for (; i < piece.size() && piece[i] >= '0' && piece[i] <= '9'; ++i) {
        value = value * 10 + (piece[i] - '0');
        // Checked per digit, so the 64-bit value cannot overflow however long the text is. The
        // bound is one past INT32_MAX to let the magnitude of INT32_MIN through: "-2147483648" is
        // negated below and accepted, while "2147483648" is refused by the range check after the
        // loop.
        if (value > std::int64_t{INT32_MAX} + 1) return false;
    }
    if (negative) value = -value;
    if (value > INT32_MAX || value < INT32_MIN) return false;
    out = static_cast<std::int32_t>(value);
    return true;
}

namespace {

// Cuts at the first blank only: "class ResourceHandle<class Texture>" gives "ResourceHandle<class
// Texture>". A text without a blank comes back whole. The result points into the caller's text and
// must not outlive it.
std::string_view ClassNameOfType(std::string_view typeName) {
    const std::size_t blank = typeName.find(' ');
    return blank == std::string_view::npos ? typeName : typeName.substr(blank + 1);
}

unsigned char* At(void* base, std::uint32_t offset) { return static_cast<unsigned char*>(base) + offset; }

void ReadInherited(const tinyxml2::XMLElement& property, void* object, std::string_view className,
                   std::uint32_t limit);
void ReadStruct(const tinyxml2::XMLElement& property, void* address, std::uint32_t limit);

// Steps shared by own and inherited members once the member is found: the exclusion rule, the
// exact Type, then the value by kind.
void ApplyMember(const tinyxml2::XMLElement& property, void* object, const PropertyInfo& member,
                 std::uint32_t limit) {
    if (IsExcludedTypeName(member.m_TypeName)) return;
    const char* type = property.Attribute("Type");
    if (!type || member.m_TypeName != type) return;
    // Written as a subtraction because offset plus size could wrap around 32 bits. With limit 12,
    // a member at offset 8 of size 8 is skipped, since 8 exceeds the 4 bytes that remain.
    if (member.m_Offset > limit || member.m_Size > limit - member.m_Offset) return;

    const char* value = property.Attribute("Value");
    // Strings must branch off before the byte decoding: a std::string holds its own bookkeeping,
    // which raw bytes from a file would destroy. The assignment needs an already constructed
    // string at that address.
    if (member.m_TypeName == type_names::kString) {
        if (!value) {
            std::printf("Property '%s' has no Value; it is left unchanged.\n", property.Name());
            return;
        }
        reinterpret_cast<std::string*>(At(object, member.m_Offset))->assign(value);
        return;
    }
    if (!property.NoChildren()) {
        // From here offsets count from the member's own start, and the limit shrinks to the
        // member's size, so nested elements cannot write past it.
        ReadStruct(property, At(object, member.m_Offset), member.m_Size);
        return;
    }
    if (!value) {
        std::printf("Property '%s' has no Value; it is left unchanged.\n", property.Name());
        return;
    }
    unsigned char* bytes = At(object, member.m_Offset);
    // Bytes are in memory order: on a little-endian machine "0,0,128,63," sets a float to 1.0. A
    // shorter list changes only the leading bytes.
    DecodeValue(value, bytes, member.m_Size);
    // A bool may only hold 0 or 1; a file's 2 or 255 means true.
    if (member.m_TypeName == type_names::kBool && member.m_Size == 1) bytes[0] = bytes[0] != 0 ? 1 : 0;
}

// First match wins. The pointer refers into info's member list, so it is valid only as long as
// info is.
const PropertyInfo* FindOwn(const ReflectionInfo& info, const char* name) {
    for (const PropertyInfo& p : info.m_Properties)
        if (p.m_MemberName == name) return &p;
    return nullptr;
}

// An own member hides an inherited one of the same name: the bases are searched only when the
// class itself does not list it, even if the own member is then rejected for its Type.
void ApplyOwnOrInherited(const tinyxml2::XMLElement& property, void* object, const ReflectionInfo& info,
                         std::uint32_t limit) {
    if (const PropertyInfo* own = FindOwn(info, property.Name())) {
        ApplyMember(property, object, *own, limit);
    } else {
        ReadInherited(property, object, info.m_ClassName, limit);
    }
}

// Elements are applied in file order, so when a member appears twice the later element overwrites
// what the earlier one set.
void ApplyChildren(const tinyxml2::XMLElement& parent, void* object, const ReflectionInfo& info, std::uint32_t limit) {
    for (const tinyxml2::XMLElement* e = parent.FirstChildElement(); e; e = e->NextSiblingElement())
        ApplyOwnOrInherited(*e, object, info, limit);
}

void WriteMembers(tinyxml2::XMLElement& parent, const unsigned char* base, const ReflectionInfo& info);

void WriteMember(tinyxml2::XMLElement& parent, const unsigned char* base, const PropertyInfo& member) {
    if (IsExcludedTypeName(member.m_TypeName)) return;
    tinyxml2::XMLElement* element = parent.GetDocument()->NewElement(member.m_MemberName.c_str());
    parent.InsertEndChild(element);
    const unsigned char* address = base + member.m_Offset;
    const std::string_view type = member.m_TypeName;

    if (type == type_names::kString) {
        element->SetAttribute("Value", reinterpret_cast<const std::string*>(address)->c_str());
        element->SetAttribute("Type", member.m_TypeName.c_str());
        return;
    }
    // The words are searched anywhere in the spelling, so this also covers handle types. A
    // registered class becomes nested elements without a Value; an unregistered one is reported
    // and then still written as plain bytes below.
    if (type.find("struct") != std::string_view::npos || type.find("class") != std::string_view::npos) {
        if (const ComponentReflection* nested = ComponentRegistry::FindReflection(ClassNameOfType(type))) {
            element->SetAttribute("Type", member.m_TypeName.c_str());
            WriteMembers(*element, address, nested->Info());
            return;
        }
        std::printf("%s is a struct/class which is not registered in the Reflection.\n", member.m_MemberName.c_str());
    }
    element->SetAttribute("Value", EncodeValue(address, member.m_Size).c_str());
    element->SetAttribute("Type", member.m_TypeName.c_str());
}

// Bases receive the same start address as the class itself, so their offsets are applied from the
// start of the whole object. The recursion puts the most distant base's members first.
void WriteMembers(tinyxml2::XMLElement& parent, const unsigned char* base, const ReflectionInfo& info) {
    for (const ReflectionInfo& b : info.m_Bases) WriteMembers(parent, base, b);
    for (const PropertyInfo& p : info.m_Properties) WriteMember(parent, base, p);
}

}  // namespace

void DecodeValue(const char* text, unsigned char* bytes, std::uint32_t size) {
    // The size test is needed because the visitor stores a byte before it compares the index with
    // size.
    if (!text || size == 0) return;
    std::uint32_t index = 0;
    ForEachListPiece(text, [&](std::string_view piece) {
        std::int32_t value = 0;
        if (!ParseDecimalPiece(piece, value)) return false;
        // Going through unsigned makes the low 8 bits well defined for negative numbers: -1 stores
        // 255 and 300 stores 44.
        bytes[index++] = static_cast<unsigned char>(static_cast<std::uint32_t>(value) & 0xFFu);
        return index < size;
    });
}

std::string EncodeValue(const void* bytes, std::uint32_t size) {
    std::string out;
    // Four characters per byte is the most needed: up to three digits and the comma. Bytes 1 and
    // 255 give "1,255,", whose empty last piece the reader drops.
    out.reserve(size * 4);
    const unsigned char* b = static_cast<const unsigned char*>(bytes);
    for (std::uint32_t i = 0; i < size; ++i) {
        out += std::to_string(b[i]);
        out += ',';
    }
    return out;
}

void ReadReflectedProperties(const tinyxml2::XMLElement& component, void* object, std::string_view className) {
    const ComponentReflection* reflection = ComponentRegistry::FindReflection(className);
    if (!reflection) return;
    // The outermost object has no known size here, so the limit is the largest value; the real
    // bounds begin with nested members.
    ApplyChildren(component, object, reflection->Info(), UINT32_MAX);
}

void ReadInheritedProperty(const tinyxml2::XMLElement& property, void* object, std::string_view className) {
    ReadInherited(property, object, className, UINT32_MAX);
}

void ReadReflectedStruct(const tinyxml2::XMLElement& property, void* address, std::uint32_t limit) {
    ReadStruct(property, address, limit);
}

namespace {

// Every base is searched: the element is applied in the first class along each base chain that
// lists the member.
void ReadInherited(const tinyxml2::XMLElement& property, void* object, std::string_view className,
                   std::uint32_t limit) {
    const ComponentReflection* reflection = ComponentRegistry::FindReflection(className);
    if (!reflection) return;
    // There is no early exit after a match: with several bases listing the name, the element is
    // applied once for each.
    for (const ReflectionInfo& base : reflection->Info().m_Bases) {
        if (const PropertyInfo* member = FindOwn(base, property.Name())) {
            ApplyMember(property, object, *member, limit);
        } else {
            ReadInherited(property, object, base.m_ClassName, limit);
        }
    }
}

// The class comes from the element's own Type. ApplyMember has already matched that text against
// the member; a caller coming through ReadReflectedStruct has to ensure that address really holds
// such a class.
void ReadStruct(const tinyxml2::XMLElement& property, void* address, std::uint32_t limit) {
    const char* type = property.Attribute("Type");
    const std::string_view className = ClassNameOfType(type ? type : "");
    const ComponentReflection* reflection = ComponentRegistry::FindReflection(className);
    if (!reflection) {
        std::printf("Property '%s' has child elements but '%.*s' is not a registered class; it is left unchanged.\n",
                    property.Name(), static_cast<int>(className.size()), className.data());
        return;
    }
    ApplyChildren(property, address, reflection->Info(), limit);
}

}  // namespace

void WriteReflectedProperties(tinyxml2::XMLElement& component, const void* object, std::string_view className) {
    const ComponentReflection* reflection = ComponentRegistry::FindReflection(className);
    if (!reflection) return;
    WriteMembers(component, static_cast<const unsigned char*>(object), reflection->Info());
}
