/*
 * Turns the layout XML into linked records in memory and back into XML. Construction runs Load,
 * which finds the two top-level nodes by position and hands them to ReadDockSpaces and then
 * ReadDocks, in that order because docks look up their parents among the spaces already read. Both
 * readers report what a rewrite would drop to one shared Unkept, which Load passes on before Save
 * can replace the file. The lists own the records, while docks and spaces point at each other with
 * raw pointers. Save is the end of the cycle: it leaves the object empty, and writes again only
 * after another Load.
 */
#include "editor/DockLayout.h"

#include <imgui.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string_view>

#include "core/SafeFile.h"
#include "editor/EditorXml.h"

namespace fs = std::filesystem;
using tinyxml2::XMLElement;
using tinyxml2::XMLNode;

namespace {

// A failed getcwd, for instance on a path longer than the buffer, gives an empty string, which
// Load and Save both take as having no place for the file.
std::string CurrentDirectory() {
    char buffer[PATH_MAX];
    return ::getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}

// A missing attribute keeps the value; one that does not begin with a number reads as 0.
void ReadFloat(const XMLElement& element, const char* name, float& value) {
    if (const char* text = element.Attribute(name)) value = editor_xml::ReadFloat(text);
}

void ReadPair(const XMLElement& element, const char* x, const char* y, TVector2<float>& value) {
    ReadFloat(element, x, value.x);
    ReadFloat(element, y, value.y);
}

// These names must match the ones ReadDockSpaces reads and Save writes. A name listed here but not
// read would be lost on the rewrite without a note.
constexpr std::string_view kDockSpaceFloats[] = {"Size.x",    "Size.y",    "Pos.x",      "Pos.y",
                                                 "topSize.x", "topSize.y", "btmSize.x",  "btmSize.y",
                                                 "leftSize.x", "leftSize.y", "RightSize.x", "RightSize.y"};
constexpr std::string_view kDockFloats[] = {"Pos.x", "Pos.y", "Size.x", "Size.y"};

// N is deduced from the table, so the tables of twelve and of four names share this code. The
// match is exact, case included: "RightSize.x" is known, "rightSize.x" is not.
template <std::size_t N>
bool IsOneOf(std::string_view name, const std::string_view (&names)[N]) {
    for (std::string_view n : names)
        if (n == name) return true;
    return false;
}

void WritePair(XMLElement& element, const char* x, const char* y, const TVector2<float>& value) {
    element.SetAttribute(x, value.x);
    element.SetAttribute(y, value.y);
}

}  // namespace

DockLayout::DockLayout() { Load(); }

void DockLayout::Load() {
    m_Docks.clear();
    m_DockSpaces.clear();
    m_WorkingDirectory = CurrentDirectory();
    if (m_WorkingDirectory.empty()) return;

    tinyxml2::XMLDocument document;
    const fs::path path(m_WorkingDirectory + "/" + kFileName);
    editor_xml::LoadResult loaded = editor_xml::LoadEditorFile(document, path, 2);
    // Copied before the early return, so that Save also respects the flag when the file did not
    // parse.
    m_Writable = loaded.writable;
    if (!loaded.parsed) return;

    // The first top-level node holds the dock spaces and the one after it the docks, whatever
    // their kinds and names.
    editor_xml::Unkept unkept;
    const XMLNode* spaces = document.FirstChild();
    const XMLNode* docks = spaces != nullptr ? spaces->NextSibling() : nullptr;
    // The spaces come first because ReadDocks resolves parent names against m_DockSpaces; in the
    // other order no dock would find its parent.
    if (spaces != nullptr) ReadDockSpaces(*spaces, unkept);
    if (docks != nullptr) ReadDocks(*docks, unkept);
    editor_xml::NoteLaterTopLevelElements(document, 2, unkept);
    editor_xml::KeepUnkeptAside(path, unkept, loaded);
    // Copied a second time because keeping the file aside works on loaded and can change the flag.
    m_Writable = loaded.writable;
}

void DockLayout::ReadDockSpaces(const XMLNode& spaces, editor_xml::Unkept& unkept) {
    // GetFontSize reads the current context, so it is asked only when there is one. Without a
    // context the title height below is 0 + 35 = 35; with a font size of 13 it would be 48.
    const float fontSize = ImGui::GetCurrentContext() != nullptr ? ImGui::GetFontSize() : 0.0f;
    for (const XMLElement* s = spaces.FirstChildElement(); s != nullptr; s = s->NextSiblingElement()) {
        // Allocated singly so that its address stays the same when m_DockSpaces grows; docks keep
        // that address as m_Parent.
        auto space = std::make_unique<DockSpace>();
        ReadPair(*s, "Size.x", "Size.y", space->m_Size);
        ReadPair(*s, "Pos.x", "Pos.y", space->m_Pos);
        ReadPair(*s, "topSize.x", "topSize.y", space->m_TopSize);
        ReadPair(*s, "btmSize.x", "btmSize.y", space->m_BtmSize);
        ReadPair(*s, "leftSize.x", "leftSize.y", space->m_LeftSize);
        ReadPair(*s, "RightSize.x", "RightSize.y", space->m_RightSize);
        space->m_Name = s->Name();
        space->m_TitleHeight = fontSize + 35.0f;
        space->m_InitialSize = space->m_Size;
        m_DockSpaces.push_back(std::move(space));

        // Every attribute is one of the twelve floats, each a number.
        for (const tinyxml2::XMLAttribute* a = s->FirstAttribute(); a != nullptr; a = a->Next()) {
            if (!IsOneOf(a->Name(), kDockSpaceFloats)) {
                unkept.Note("unknown attribute " + editor_xml::Text(*a) + " of " + editor_xml::Tag(*s));
            } else if (!editor_xml::IsFloat(a->Value())) {
                unkept.Note(editor_xml::Text(*a) + " of " + editor_xml::Tag(*s) + " is not a float");
            }
        }
    }
}

void DockLayout::ReadDocks(const XMLNode& docks, editor_xml::Unkept& unkept) {
    for (const XMLElement* d = docks.FirstChildElement(); d != nullptr; d = d->NextSiblingElement()) {
        auto dock = std::make_unique<Dock>();
        dock->m_Label = d->Name();
        ReadPair(*d, "Size.x", "Size.y", dock->m_Size);
        ReadPair(*d, "Pos.x", "Pos.y", dock->m_Pos);
        // An empty result leaves the member's default in place: inactive here, and below status 0
        // and slot 4.
        if (const std::optional<bool> active = editor_xml::ReadBool(d->Attribute("Active"))) dock->m_Active = *active;
        if (const std::optional<std::int32_t> status = editor_xml::ReadDecimal(d->Attribute("Status"))) {
            dock->m_Status = *status;
        }
        if (const std::optional<std::int32_t> slot = editor_xml::ReadDecimal(d->Attribute("Slot"))) {
            dock->m_Slot = *slot;
        }
        // Taken before the move, which leaves dock null; the steps below still need the record.
        Dock* added = dock.get();
        m_Docks.push_back(std::move(dock));

        // The dock joins every space of that exact name; its parent is the last of them.
        if (const char* parent = d->Attribute("parent")) {
            for (const std::unique_ptr<DockSpace>& space : m_DockSpaces) {
                if (space->m_Name != parent) continue;
                added->m_Parent = space.get();
                // The range test guards the index into the four lists. A dock with parent="Main"
                // and Slot="4" gets its m_Parent but stands in no list; with Slot="2" it is also
                // appended to m_Slots[2].
                if (added->m_Slot >= 0 && added->m_Slot < 4) space->m_Slots[added->m_Slot].push_back(added);
            }
        }

        // Every attribute is one the dock keeps, with a value of its kind; a parent names a space.
        for (const tinyxml2::XMLAttribute* a = d->FirstAttribute(); a != nullptr; a = a->Next()) {
            const std::string_view name = a->Name();
            const std::string where = editor_xml::Text(*a) + " of " + editor_xml::Tag(*d);
            if (IsOneOf(name, kDockFloats)) {
                if (!editor_xml::IsFloat(a->Value())) unkept.Note(where + " is not a float");
            } else if (name == "Active") {
                if (!editor_xml::ReadBool(a->Value())) unkept.Note(where + " is not true, false or an integer");
            } else if (name == "Status" || name == "Slot") {
                if (!editor_xml::ReadDecimal(a->Value())) unkept.Note(where + " is not a 32-bit decimal integer");
            } else if (name == "parent") {
                // Relies on the parent search above having run: m_Parent is still null only when
                // no space had that name.
                if (added->m_Parent == nullptr) unkept.Note(where + " names no dock space");
            } else {
                unkept.Note("unknown attribute " + where);
            }
        }
    }
}

void DockLayout::Save() {
    // Without a working directory (never captured, or already saved) there is nowhere to write.
    if (!m_WorkingDirectory.empty() && m_Writable) {
        tinyxml2::XMLDocument document;
        XMLElement* spaces = document.NewElement("DockSpaces");
        // Nothing is inserted ahead of this element, not even a declaration, since Load takes the
        // first node for the spaces and the second for the docks.
        document.InsertEndChild(spaces);
        for (const std::unique_ptr<DockSpace>& space : m_DockSpaces) {
            XMLElement* e = document.NewElement(space->m_Name.c_str());
            WritePair(*e, "Size.x", "Size.y", space->m_Size);
            WritePair(*e, "Pos.x", "Pos.y", space->m_Pos);
            WritePair(*e, "topSize.x", "topSize.y", space->m_TopSize);
            WritePair(*e, "btmSize.x", "btmSize.y", space->m_BtmSize);
            WritePair(*e, "leftSize.x", "leftSize.y", space->m_LeftSize);
            WritePair(*e, "RightSize.x", "RightSize.y", space->m_RightSize);
            spaces->InsertEndChild(e);
        }
        XMLElement* docks = document.NewElement("Docks");
        document.InsertEndChild(docks);
        for (const std::unique_ptr<Dock>& dock : m_Docks) {
            XMLElement* e = document.NewElement(dock->m_Label.c_str());
            WritePair(*e, "Pos.x", "Pos.y", dock->m_Pos);
            WritePair(*e, "Size.x", "Size.y", dock->m_Size);
            // The name is enough to restore the link, as reading matches by name; a dock that
            // joined two spaces of the same name joins both again.
            if (dock->m_Parent != nullptr) e->SetAttribute("parent", dock->m_Parent->m_Name.c_str());
            e->SetAttribute("Active", dock->m_Active);
            e->SetAttribute("Status", dock->m_Status);
            e->SetAttribute("Slot", dock->m_Slot);
            docks->InsertEndChild(e);
        }
        SaveXmlSafely(document, fs::path(m_WorkingDirectory + "/" + kFileName));
    }
    // Clearing the directory makes a second Save write nothing; otherwise it would replace the
    // file with the lists emptied below. This happens even when the write was skipped, and
    // pointers taken from the lists earlier are then dangling.
    m_WorkingDirectory.clear();
    m_Docks.clear();
    m_DockSpaces.clear();
}
