// ResourceBase: catalogue XML forms and GUID generation.
#include "resources/ResourceBase.h"

#include <tinyxml2.h>

#include <algorithm>
#include <climits>
#include <cstdio>

namespace {

ResourceBase::Clock g_Clock = nullptr;
std::uint16_t g_GUIDCounter = 0;  // main thread only

// A missing child and a child without text both become "", because the callers build a std::string
// from the result and a null pointer there would be undefined.
const char* ChildText(const tinyxml2::XMLElement* element, const char* name) {
    const tinyxml2::XMLElement* child = element->FirstChildElement(name);
    const char* text = child ? child->GetText() : nullptr;
    return text ? text : "";
}

// The GUID is written as a signed number, so one with its top bit set comes out negative: all 64
// bits set is written as -1. ParseGUID reads the sign and casts back, which restores the same
// bits.
void WriteGUIDAttribute(tinyxml2::XMLElement* element, std::uint64_t guid) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(guid));
    element->SetAttribute("GUID", buffer);
}

}  // namespace

ResourceBase::ResourceBase(std::string name, std::filesystem::path filePath)
    : m_Name(std::move(name)), m_FilePath(std::move(filePath)) {}

void ResourceBase::ToXML(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* parent) {
    tinyxml2::XMLElement* element = document.NewElement("Resource");
    WriteGUIDAttribute(element, m_GUID);
    element->InsertNewChildElement("Name")->SetText(m_Name.c_str());
    parent->InsertEndChild(element);
}

void ResourceBase::FromXML(const tinyxml2::XMLElement* element) {
    m_GUID = ParseGUID(element->Attribute("GUID"));
    m_Name = ChildText(element, "Name");
}

void ResourceBase::ToCatalogueXML(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* parent,
                                  const char* kind) const {
    tinyxml2::XMLElement* element = document.NewElement(kind);
    WriteGUIDAttribute(element, m_GUID);
    element->InsertNewChildElement("Name")->SetText(m_Name.c_str());
    element->InsertNewChildElement("Filepath")->SetText(m_FilePath.generic_string().c_str());
    parent->InsertEndChild(element);
}

void ResourceBase::FromCatalogueXML(const tinyxml2::XMLElement* element) {
    m_GUID = ParseGUID(element->Attribute("GUID"));
    m_Name = ChildText(element, "Name");
    // A catalogue written on Windows separates with '\'.
    std::string path = ChildText(element, "Filepath");
    std::replace(path.begin(), path.end(), '\\', '/');
    // A missing Filepath leaves this empty, and ResourceManager::SaveResourceList writes no
    // element for a resource with an empty path.
    m_FilePath = path;
}

std::uint64_t ResourceBase::ParseGUID(const char* text) {
    if (!text) return 0;
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = (*p++ == '-');
    // Tested after the sign, so "-" alone or "- 5" also gives 0.
    if (*p < '0' || *p > '9') return 0;
    // Accumulate as a negative number so LLONG_MIN is reachable; saturate like strtoll.
    long long value = 0;
    bool overflow = false;
    for (; *p >= '0' && *p <= '9'; ++p) {
        const int digit = *p - '0';
        // Division truncates toward zero, so this tests whether the next step would pass
        // LLONG_MIN. At value -922337203685477580 the digit 8 is accepted and lands on LLONG_MIN
        // exactly, while 9 gives a limit of -922337203685477579 and overflows.
        if (value < (LLONG_MIN + digit) / 10) {
            overflow = true;
        } else if (!overflow) {
            // Skipped once overflow is set, since a smaller digit later on could pass the test
            // again.
            value = value * 10 - digit;
        }
    }
    long long result;
    if (overflow) {
        result = negative ? LLONG_MIN : LLONG_MAX;
    } else if (negative) {
        result = value;
    } else {
        // Without a minus sign this magnitude is LLONG_MAX + 1, and negating it would overflow.
        result = value == LLONG_MIN ? LLONG_MAX : -value;
    }
    return static_cast<std::uint64_t>(result);
}

void ResourceBase::GenerateGUID(ResourceBase& resource) {
    const std::time_t now = g_Clock ? g_Clock() : std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char digits[32] = {};
    std::strftime(digits, sizeof digits, "%Y%m%d%H%M%S", &local);
    const long long t = static_cast<long long>(ParseGUID(digits));
    // The counter can outgrow the gap of 64, so time t with counter 64 equals t + 1 with counter
    // 0. ResourceManager::FreshGUID therefore checks its map and generates again on a clash.
    resource.m_GUID = static_cast<std::uint64_t>(t) * 64u + g_GUIDCounter;
    ++g_GUIDCounter;  // wraps from 65,535 to 0
}

void ResourceBase::SetGUIDClock(Clock clock) { g_Clock = clock; }
void ResourceBase::SetGUIDCounter(std::uint16_t value) { g_GUIDCounter = value; }
std::uint16_t ResourceBase::GetGUIDCounter() { return g_GUIDCounter; }
