// Shared helpers for the resource tests: a temporary working directory with the resource paths
// rooted in it, catalogue text builders and a reader of a saved catalogue's entries.
#pragma once

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <set>
#include <string>
#include <tuple>

#include "resources/ResourcePaths.h"
#include "support/TempWorkDir.h"

namespace resource_tests {

// The arguments are joined into the text as they are, without XML escaping, so a name or path with
// an ampersand or an angle bracket must arrive already escaped.
inline std::string Element(const std::string& kind, const std::string& guid, const std::string& name,
                           const std::string& path) {
    return "<" + kind + " GUID=\"" + guid + "\"><Name>" + name + "</Name><Filepath>" + path + "</Filepath></" +
           kind + ">";
}

// The text in before lands ahead of the root element. The nesting of ResourceData and Resources is
// the one ReadEntries walks down.
inline std::string Catalogue(const std::string& resources, const std::string& before = "") {
    return before + "<ResourceData><Confiq/><Resources>" + resources + "</Resources></ResourceData>\n";
}

// kind, GUID attribute text, Name text, Filepath text
using Entry = std::tuple<std::string, std::string, std::string, std::string>;

// A multiset ignores the order of the entries but keeps duplicates, so an entry saved twice still
// shows up in a comparison. Errors use ADD_FAILURE because the ASSERT macros cannot be used in a
// function that returns a value.
inline std::multiset<Entry> ReadEntries(const std::string& text) {
    std::multiset<Entry> entries;
    tinyxml2::XMLDocument doc;
    if (doc.Parse(text.c_str()) != tinyxml2::XML_SUCCESS) {
        ADD_FAILURE() << "saved catalogue does not parse:\n" << text;
        return entries;
    }
    const tinyxml2::XMLElement* list = doc.FirstChildElement("ResourceData");
    list = list ? list->FirstChildElement("Resources") : nullptr;
    if (!list) {
        ADD_FAILURE() << "saved catalogue has no ResourceData/Resources:\n" << text;
        return entries;
    }
    // GetText returns null for an element without text, so a missing child and an empty one both
    // come back as an empty string.
    auto text_of = [](const tinyxml2::XMLElement* e, const char* child) {
        const tinyxml2::XMLElement* c = e->FirstChildElement(child);
        return std::string(c && c->GetText() ? c->GetText() : "");
    };
    for (const tinyxml2::XMLElement* e = list->FirstChildElement(); e; e = e->NextSiblingElement()) {
        entries.emplace(e->Name(), e->Attribute("GUID") ? e->Attribute("GUID") : "", text_of(e, "Name"),
                        text_of(e, "Filepath"));
    }
    return entries;
}

class CatalogueTest : public ::testing::Test {
protected:
    // The paths are reset on both sides of a test so that no test sees those of another. m_Dir is
    // a member, so it exists before SetUp runs and is destroyed after TearDown.
    void SetUp() override { ResetResourcePaths(); }
    void TearDown() override { ResetResourcePaths(); }

    // A 4 x 4 DXT1 texture file, for catalogued textures that must load without a message.
    void WriteTextureFile(const std::string& path) const {
        // The 128 bytes are the 4-byte magic and the 124-byte header. Words are little-endian, so
        // setting the low byte is enough for small values: height at 12, width at 16, mip count at
        // 28.
        std::string file(128, '\0');
        const unsigned char words[][2] = {{0, 'D'}, {1, 'D'}, {2, 'S'}, {3, ' '}, {12, 4}, {16, 4}, {28, 1}};
        for (const auto& w : words) file[w[0]] = static_cast<char>(w[1]);
        file.replace(84, 4, "DXT1");
        // One 4 x 4 DXT1 block takes 8 bytes, which is all the pixel data this size needs.
        m_Dir.WriteFile(path, file + std::string(8, '\0'));
    }

    void WriteCatalogue(const std::string& text) const { m_Dir.WriteFile("Resources/Resource.xml", text); }
    std::string ReadCatalogue() const { return m_Dir.ReadFile("Resources/Resource.xml"); }

    testing_support::TempWorkDir m_Dir;
};

}  // namespace resource_tests
