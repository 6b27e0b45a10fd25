// The editor's docking layout: dock spaces (a name, a position, a size and the sizes of their
// four regions) and docks (a label, a position, a size, an active flag, a status and a slot in a
// parent dock space). Read from "ImGuiDockLayout.xml" in the working directory when it is made
// and written back by Save; nothing changes it in between, so the file passes through memory.
//
// The file holds two top-level elements without a common root: the dock spaces, then the docks.
//   <DockSpaces>
//       <Main Size.x=".." Size.y=".." Pos.x=".." Pos.y=".." topSize.x=".." ... RightSize.y=".."/>
//   </DockSpaces>
//   <Docks>
//       <Console Pos.x=".." Pos.y=".." Size.x=".." Size.y=".." parent="Main" Active="false"
//                Status="0" Slot="4"/>
//   </Docks>
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Vector.h"

namespace editor_xml {
class Unkept;
}
namespace tinyxml2 {
class XMLNode;
}

struct DockSpace;

// Slots 0 to 3 are the four regions of the parent space; 4 means none.
inline constexpr std::int32_t kDockNoSlot = 4;

struct Dock {
    std::string m_Label;
    TVector2<float> m_Pos{0.0f, 0.0f};
    TVector2<float> m_Size{0.0f, 0.0f};
    DockSpace* m_Parent = nullptr;
    bool m_Active = false;
    std::int32_t m_Status = 0;
    std::int32_t m_Slot = kDockNoSlot;
};

struct DockSpace {
    // The docks whose parent is this space, by their slot; rebuilt when the docks are read.
    std::vector<Dock*> m_Slots[4];
    TVector2<float> m_Size{0.0f, 0.0f};
    TVector2<float> m_Pos{0.0f, 0.0f};
    TVector2<float> m_TopSize{0.0f, 0.0f};
    TVector2<float> m_BtmSize{0.0f, 0.0f};
    TVector2<float> m_LeftSize{0.0f, 0.0f};
    TVector2<float> m_RightSize{0.0f, 0.0f};
    std::string m_Name;

    // Working values for drawing the space; not stored, and nothing reads them while no GUI
    // frame runs.
    std::int32_t m_HoveredSlot = kDockNoSlot;
    float m_TitleHeight = 35.0f;
    TVector2<float> m_InitialSize{0.0f, 0.0f};
    bool m_Resizing = false;
    std::int32_t m_ResizeRegion = 0;
};

class DockLayout {
public:
    // Reads the file at once (Load).
    DockLayout();
    ~DockLayout() = default;
    DockLayout(const DockLayout&) = delete;
    DockLayout& operator=(const DockLayout&) = delete;

    // The one process-wide layout, made and deleted by the editor; null outside its lifetime.
    static DockLayout* Instance() { return s_Instance; }
    static void SetInstance(DockLayout* layout) { s_Instance = layout; }

    // Captures the working directory and reads the file into the two lists. A missing or
    // unparsable file leaves the layout empty; one that exists but cannot be used, or holds what
    // the rewrite would lose (a value that is not of its kind, an attribute the layout does not
    // keep, a parent that names no dock space, a third top-level element), is first kept aside as
    // "<name>.bad".
    void Load();
    // Writes the file (through a temporary file renamed over it), then forgets the working
    // directory and empties both lists. A write failure is ignored.
    void Save();

    const std::vector<std::unique_ptr<Dock>>& GetDocks() const { return m_Docks; }
    const std::vector<std::unique_ptr<DockSpace>>& GetDockSpaces() const { return m_DockSpaces; }

    static constexpr const char* kFileName = "ImGuiDockLayout.xml";

private:
    // Append the records of the node's child elements, noting what the rewrite would lose.
    void ReadDockSpaces(const tinyxml2::XMLNode& spaces, editor_xml::Unkept& unkept);
    void ReadDocks(const tinyxml2::XMLNode& docks, editor_xml::Unkept& unkept);

    std::vector<std::unique_ptr<Dock>> m_Docks;
    std::vector<std::unique_ptr<DockSpace>> m_DockSpaces;
    std::string m_WorkingDirectory;
    // False when the file could neither be read nor put aside: it is then left as it is.
    bool m_Writable = true;

    static inline DockLayout* s_Instance = nullptr;
};
