// ResourceManager: start-up in an empty directory, the catalogue round trip, lookups by name and
// GUID, unique names, the element search, unload and reload, and damaged or overfull catalogues.
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "animation/AnimationSet.h"
#include "audio/AudioResource.h"
#include "resources/Font.h"
#include "resources/Mesh.h"
#include "resources/ResourceManager.h"
#include "resources/Shader.h"
#include "resources/Texture.h"
#include "support/CaptureStdout.h"
#include "resources/CatalogueFixture.h"

namespace fs = std::filesystem;
using resource_tests::Catalogue;
using resource_tests::Element;
using resource_tests::Entry;
using resource_tests::ReadEntries;

namespace {

// The tests share this fixture's catalogue helpers and use paths relative to the current
// directory. The save happens when a ResourceManager is destroyed, so most tests put the manager
// in an inner block and read the catalogue after the block ends. Reading it earlier would show the
// state before the save.
class ResourceManagerTest : public resource_tests::CatalogueTest {};

// The catalogue's own lines of the output, without those of the resources' loads (their files
// do not exist here).
std::string CatalogueLines(const std::string& output) {
    // Output is cut into lines at each newline, and a line is kept with its newline so that
    // results compare directly with the expected text. A last line without a newline runs to the
    // end of the output. Empty output gives an empty string.
    std::string lines;
    for (std::size_t at = 0; at < output.size();) {
        std::size_t end = output.find('\n', at);
        end = end == std::string::npos ? output.size() : end + 1;
        // 16 is the length of "RESOURCE MANAGER". compare() cuts the range at the end of the
        // output, so a shorter last line simply does not match.
        if (output.compare(at, 16, "RESOURCE MANAGER") == 0) lines += output.substr(at, end - at);
        at = end;
    }
    return lines;
}

TEST_F(ResourceManagerTest, FirstRunInAnEmptyDirectoryMakesTheFoldersAndAnEmptyCatalogue) {
    // Both folders are removed before the manager starts, so the constructor has to make them
    // itself. The paths are reset after that, and the script folder path must then be absolute,
    // under the current directory.
    fs::remove_all("Resources");
    fs::remove_all("Scripts");
    ResetResourcePaths();
    EXPECT_TRUE(ScriptFolderPath.is_absolute());
    EXPECT_EQ(ScriptFolderPath, fs::current_path() / "Scripts");
    // The spelling Confiq is part of the file format that is compared here, as are the four-space
    // indents and the final newline.
    const std::string empty = "<ResourceData>\n    <Confiq/>\n    <Resources/>\n</ResourceData>\n";
    {
        testing_support::CaptureStdout out;
        auto manager = std::make_unique<ResourceManager>();
        EXPECT_EQ(out.Stop(), "") << "a missing catalogue is neither reported nor put aside";
        for (const char* dir : {"Resources", "Resources/Audio", "Resources/Models", "Resources/Texture",
                                "Resources/Fonts", "Scripts"}) {
            EXPECT_TRUE(fs::is_directory(dir)) << dir;
        }
        // The empty catalogue is already on disk while the manager is still alive, so start-up
        // writes it without waiting for the save at the end.
        EXPECT_EQ(ReadCatalogue(), empty);
        EXPECT_FALSE(fs::exists("Resources/Resource.xml.bad"));
        manager->Create<Texture>("rock", fs::path("Resources") / "Texture" / "rock.dds");
        manager->Create<Shader>("GeometryShader", "");
    }
    // An entry is kind, GUID, name and path, in that order. The GUID at index 1 is generated in
    // this run, so it is left out of the checks.
    const auto entries = ReadEntries(ReadCatalogue());
    ASSERT_EQ(entries.size(), 1u) << "shaders have no path and are never written";
    EXPECT_EQ(std::get<0>(*entries.begin()), "Texture");
    EXPECT_EQ(std::get<2>(*entries.begin()), "rock");
    EXPECT_EQ(std::get<3>(*entries.begin()), "Resources/Texture/rock.dds");
    // The save goes through a temporary file, which must be gone once the catalogue is in place.
    EXPECT_FALSE(fs::exists("Resources/Resource.xml.tmp"));
}

TEST_F(ResourceManagerTest, CatalogueRoundTripKeepsEveryEntryAndEverythingOutsideResources) {
    // One element of each of the five stored kinds. The GUIDs include one of 17 digits, which does
    // not fit in 32 bits, and a negative one: "-2" has to be written back as "-2" and not as a
    // large unsigned number.
    const std::string resources = Element("Audio", "20261221163317000", "shot", "Resources/Audio/shot.ogg") +
                                  Element("AnimationSet", "-2", "walk", "Resources/Models/walk.anim") +
                                  Element("Mesh", "1293018451201", "crate", "Resources/Models/crate.mesh") +
                                  Element("Texture", "1293018451202", "rock", "Resources/Texture/rock.dds") +
                                  Element("Font", "1293018451203", "arial", "Resources/Fonts/arial.ttf");
    const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- kept by the save -->\n";
    std::string text = header + "<ResourceData><Confiq><Keep a=\"1\"/></Confiq><Resources>" + resources +
                       "</Resources></ResourceData>\n";
    WriteCatalogue(text);
    const auto before = ReadEntries(text);
    ASSERT_EQ(before.size(), 5u);
    { ResourceManager manager; }
    const std::string saved = ReadCatalogue();
    EXPECT_EQ(ReadEntries(saved), before);
    // rfind with position 0 can match only at the very start, so this checks that the saved text
    // begins with the declaration and the comment, unchanged.
    EXPECT_EQ(saved.rfind(header, 0), 0u) << saved;
    EXPECT_NE(saved.find("<Keep a=\"1\"/>"), std::string::npos) << saved;

    // And once more, through a run that reloads: nothing is lost across runs.
    {
        ResourceManager manager;
        // A reload rebuilds the resources while the manager runs. The save that follows must still
        // write the same five entries, with none doubled or dropped.
        manager.ReloadAll();
    }
    EXPECT_EQ(ReadEntries(ReadCatalogue()), before);
}

TEST_F(ResourceManagerTest, ACatalogueMadeOnWindowsIsReadAndWrittenBackWithSlashes) {
    // The C++ escapes put single backslashes into the file, as in Resources\Texture\rock.dds.
    WriteCatalogue(Catalogue(Element("Texture", "3", "rock", "Resources\\Texture\\rock.dds")));
    {
        ResourceManager manager;
        const ResourceHandle<Texture> rock = manager.GetResource<Texture>("rock");
        ASSERT_NE(rock.GetResource(), nullptr);
        EXPECT_EQ(rock.GetResource()->GetFilePath(), fs::path("Resources") / "Texture" / "rock.dds");
        // Where the backslash is not a path separator, an unconverted path would be one long file
        // name. Getting "rock.dds" here shows that the separators were converted on reading,
        // before any save.
        EXPECT_EQ(rock.GetResource()->GetFilePath().filename(), "rock.dds");
    }
    const std::multiset<Entry> expected{{"Texture", "3", "rock", "Resources/Texture/rock.dds"}};
    EXPECT_EQ(ReadEntries(ReadCatalogue()), expected);
}

TEST_F(ResourceManagerTest, UnknownKindsAreSkippedAndGoneAfterTheSave) {
    // Kind names are matched exactly and with case: Shader is not a stored kind, and "texture" is
    // not Texture. The comment inside the list goes too, because the save rebuilds the contents of
    // Resources, while nodes outside the list are kept.
    WriteCatalogue(Catalogue(Element("Shader", "1", "s", "Shaders/a.vert") + "<!-- note -->" +
                             Element("texture", "2", "lower", "Resources/Texture/a.dds") +
                             Element("Texture", "3", "rock", "Resources/Texture/rock.dds")));
    {
        ResourceManager manager;
        EXPECT_EQ(manager.GetGUIDMap().size(), 1u);
        EXPECT_EQ(manager.FindByGUID(1), nullptr);
        EXPECT_EQ(manager.FindByGUID(2), nullptr);
        EXPECT_NE(manager.FindByGUID(3), nullptr);
    }
    const std::multiset<Entry> expected{{"Texture", "3", "rock", "Resources/Texture/rock.dds"}};
    EXPECT_EQ(ReadEntries(ReadCatalogue()), expected);
    EXPECT_EQ(ReadCatalogue().find("note"), std::string::npos);
}

TEST_F(ResourceManagerTest, SlotsFollowDocumentOrderAndTheLaterOfTwoNamesWins) {
    // The unknown Cube element takes no slot, so the GUIDs 10, 11 and 12 land in slots 0, 1 and 2
    // without a gap. Slot 3 is the first free one, and the free list is three short of
    // MaxResources.
    WriteCatalogue(Catalogue(Element("Texture", "10", "rock", "Resources/Texture/a.dds") +
                             Element("Cube", "99", "skipped", "x") +
                             Element("Mesh", "11", "crate", "Resources/Models/crate.mesh") +
                             Element("Texture", "12", "rock", "Resources/Texture/b.dds")));
    ResourceManager manager;
    const std::uint64_t slotGUIDs[] = {10, 11, 12};
    for (std::size_t slot = 0; slot < 3; ++slot) {
        ASSERT_NE(manager.GetResourceInSlot(slot), nullptr) << slot;
        EXPECT_EQ(manager.GetResourceInSlot(slot)->GetGUID(), slotGUIDs[slot]) << slot;
    }
    EXPECT_EQ(manager.GetResourceInSlot(3), nullptr);
    EXPECT_EQ(manager.GetFreeList().size(), ResourceManager::MaxResources - 3);

    // Both textures are loaded under the name rock, since the catalogue is read without renaming.
    // The name leads to the later one, GUID 12, and GUID 10 stays reachable through the GUID map.
    EXPECT_EQ(manager.GetResource<Texture>("rock").GetGUID(), 12u);
    EXPECT_NE(manager.FindByGUID(10), nullptr) << "the earlier one is still found by GUID";

    const ResourceHandle<Shader> shader = manager.Create<Shader>("LightShader", "");
    EXPECT_EQ(manager.GetResourceInSlot(3), shader.GetResource()) << "created resources take the next slot";
}

// The names of the saved catalogue's elements, in file order.
std::vector<std::string> NamesInOrder(const std::string& text) {
    // Unlike ReadEntries, whose result is compared as a multiset, this keeps the file order, which
    // is what the save test needs. A text without a Resources element gives an empty vector.
    std::vector<std::string> names;
    tinyxml2::XMLDocument doc;
    doc.Parse(text.c_str());
    const tinyxml2::XMLElement* list = ResourceManager::FindElement(doc, "Resources");
    for (const tinyxml2::XMLElement* e = list ? list->FirstChildElement() : nullptr; e; e = e->NextSiblingElement()) {
        const tinyxml2::XMLElement* name = e->FirstChildElement("Name");
        // A missing or empty Name adds an empty string instead of being skipped, so positions in
        // the result still match positions in the file.
        names.emplace_back(name && name->GetText() ? name->GetText() : "");
    }
    return names;
}

TEST_F(ResourceManagerTest, TheSaveWritesBySlotAndASavedCatalogueComesBackByteForByte) {
    // GUIDs spread and falling, so that the GUID map's order is not the slots'; "early" shares
    // its GUID with "late" and stays first.
    std::string resources = Element("Mesh", "500", "early", "Resources/Models/early.mesh");
    std::vector<std::string> order{"early"};
    // The GUIDs fall from 9000000 at k = 0 to 9000000 - 7919 * 121 = 8041801 at k = 11. A save
    // that walked a map sorted by GUID would write these meshes in reverse, so the order check
    // would catch it.
    for (int k = 0; k < 12; ++k) {
        std::string name = "m";  // appended: GCC 12 warns wrongly about "m" + to_string(k)
        name += std::to_string(k);
        const std::string guid = std::to_string(9000000 - 7919 * k * k);
        resources += Element("Mesh", guid, name, "Resources/Models/" + name + ".mesh");
        order.push_back(name);
    }
    resources += Element("Mesh", "500", "late", "Resources/Models/late.mesh");
    order.push_back("late");
    WriteCatalogue(Catalogue(resources));
    testing_support::CaptureStdout quiet;  // the shared GUID is reported
    {
        ResourceManager manager;
        // early, m0 to m11 and late fill slots 0 to 13, so added goes to slot 14 and must be the
        // last element of the saved file. NoPath takes a slot as well but has no path, so it is
        // missing from the expected order.
        manager.Create<Mesh>("added", "Resources/Models/added.mesh");
        manager.Create<Shader>("NoPath", "");
    }
    order.push_back("added");
    const std::string saved = ReadCatalogue();
    EXPECT_EQ(NamesInOrder(saved), order) << saved;

    { ResourceManager manager; }
    // The text is compared whole, so order, indents and number format must be stable as well as
    // the entries. That includes both holders of GUID 500, although a lookup by GUID can return
    // just one of them.
    EXPECT_EQ(ReadCatalogue(), saved) << "a start and an end leave the file as it was";
    {
        ResourceManager manager;
        manager.ReloadAll();
    }
    EXPECT_EQ(ReadCatalogue(), saved) << "and so does a reload in between";
}

TEST_F(ResourceManagerTest, MakeUniqueNameAppendsTheSmallestFreeNumber) {
    ResourceManager manager;
    struct Step {
        const char* asked;
        const char* given;
    };
    // The rows build on each other, because each created texture keeps its name taken. With rock
    // and rock(1) in use, the third request gives rock(2). A number already in the requested name
    // is not counted up: rock(1) is taken, so it becomes rock(1)(1). An empty name follows the
    // same rule and gives "(1)" the second time.
    const Step steps[] = {
        {"rock", "rock"}, {"rock", "rock(1)"}, {"rock", "rock(2)"}, {"rock(1)", "rock(1)(1)"},
        {"GausianBlurShader", "GausianBlurShader"}, {"GausianBlurShader", "GausianBlurShader(1)"},
        {"", ""}, {"", "(1)"},
    };
    for (const Step& s : steps) {
        // MakeUniqueName does not reserve the name it returns: Create, called next with the same
        // request, has to arrive at the same result.
        EXPECT_EQ(manager.MakeUniqueName(s.asked), s.given) << s.asked;
        const ResourceHandle<Texture> handle = manager.Create<Texture>(s.asked, "");
        ASSERT_NE(handle.GetResource(), nullptr);
        EXPECT_EQ(handle.GetResource()->GetName(), s.given);
    }
    EXPECT_TRUE(manager.HasResourceName("rock(2)"));
    // Names differ by case, so Rock is still free.
    EXPECT_FALSE(manager.HasResourceName("Rock"));
}

TEST_F(ResourceManagerTest, FindElementComparesDirectChildrenBeforeDescending) {
    struct Case {
        const char* xml;
        const char* expected;  // the id attribute of the hit, or null for none
    };
    // At each level the direct children are compared first, and then each child is searched in
    // document order. So "child" beats the earlier but deeper "grandchild", while "deep-first"
    // beats "second", because neither is a direct child of A and B is searched before D. Text
    // inside a comment is not an element, and the tag name is matched with case.
    const Case cases[] = {
        {R"(<ResourceData><Confiq/><Resources id="plain"/></ResourceData>)", "plain"},
        {R"(<Resources id="top"/>)", "top"},
        {R"(<A><B><Resources id="grandchild"/></B><Resources id="child"/></A>)", "child"},
        {R"(<A><B><C><Resources id="deep-first"/></C></B><D><Resources id="second"/></D></A>)", "deep-first"},
        {R"(<A><Resources id="inside"/></A><Resources id="top-level"/>)", "top-level"},
        {R"(<A><!-- <Resources id="comment"/> --><resources id="case"/></A>)", nullptr},
    };
    for (const Case& c : cases) {
        tinyxml2::XMLDocument doc;
        ASSERT_EQ(doc.Parse(c.xml), tinyxml2::XML_SUCCESS) << c.xml;
        const tinyxml2::XMLElement* hit = ResourceManager::FindElement(doc, "Resources");
        if (!c.expected) {
            EXPECT_EQ(hit, nullptr) << c.xml;
        } else {
            ASSERT_NE(hit, nullptr) << c.xml;
            EXPECT_STREQ(hit->Attribute("id"), c.expected) << c.xml;
        }
    }
}

TEST_F(ResourceManagerTest, HandlesResolveToNullAfterUnloadAllAndAgainAfterReloadAll) {
    WriteCatalogue(Catalogue(Element("Texture", "1293018451200", "rock", "Resources/Texture/rock.dds") +
                             Element("AnimationSet", "1293018451201", "walk", "Resources/Models/walk.anim")));
    ResourceManager manager;
    // A handle holds a GUID and looks the resource up on each call. That is why the same handles
    // can be kept across UnloadAll and ReloadAll below, while a raw pointer taken before the
    // unload must not be used after it.
    const ResourceHandle<Texture> rock = manager.GetResource<Texture>("rock");
    ResourceHandle<AnimationSet> walk(1293018451201ull);  // as a level file gives it
    const ResourceHandle<Texture> none;
    ASSERT_NE(rock.GetResource(), nullptr);
    EXPECT_EQ(rock.GetResource()->GetName(), "rock");
    ASSERT_NE(walk.GetResource(), nullptr);
    EXPECT_EQ(manager.FindResource(walk), walk.GetResourceBase());
    // A default handle has GUID 0, which no element here holds, so it resolves to null.
    EXPECT_EQ(none.GetResourceBase(), nullptr);
    // The GUID exists, but the typed lookup also checks the kind. It gives null for the wrong one
    // instead of a miscast pointer.
    EXPECT_EQ(ResourceHandle<Mesh>(rock.GetGUID()).GetResource(), nullptr) << "a texture is not a mesh";

    manager.UnloadAll();
    EXPECT_EQ(rock.GetResourceBase(), nullptr);
    EXPECT_EQ(walk.GetResourceBase(), nullptr);
    for (std::size_t slot = 0; slot < 2; ++slot) EXPECT_EQ(manager.GetResourceInSlot(slot), nullptr);

    manager.ReloadAll();
    // The reload gives the resources their old GUIDs again. With new ones, the handles made before
    // the unload would stay null.
    ASSERT_NE(rock.GetResource(), nullptr);
    EXPECT_EQ(rock.GetResource()->GetName(), "rock");
    ASSERT_NE(walk.GetResource(), nullptr);
    EXPECT_EQ(walk.GetResource()->GetName(), "walk");
    EXPECT_EQ(manager.GetResourceInSlot(0), rock.GetResourceBase()) << "the same slot numbers again";
}

TEST_F(ResourceManagerTest, AnElementWithoutGUIDMakesGUIDZeroResolve) {
    // A missing GUID element is read as 0, the same value a default handle holds. GUID 0 is
    // therefore not reserved for "no resource": with such an element in the catalogue, an unset
    // handle leads to the font.
    WriteCatalogue(Catalogue("<Font><Name>arial</Name><Filepath>Resources/Fonts/arial.ttf</Filepath></Font>"));
    ResourceManager manager;
    const ResourceHandle<Font> none;
    ASSERT_NE(none.GetResource(), nullptr);
    EXPECT_EQ(none.GetResource()->GetName(), "arial");
}

TEST_F(ResourceManagerTest, LookupByNameOfAnotherKindOrAMissingNamePrintsTheMissLine) {
    WriteCatalogue(Catalogue(Element("Texture", "5", "rock", "Resources/Texture/rock.dds")));
    // The manager is made before any capture starts, so lines printed while rock loads from a file
    // that does not exist stay out of the comparisons.
    ResourceManager manager;
    struct Case {
        std::string (*lookup)(ResourceManager&);
        const char* line;
    };
    // The kind is a template argument, so each row wraps its lookup in a lambda without captures,
    // which converts to the plain function pointer in Case. A miss gives GUID 0 and one line,
    // whether the name is unknown, differs in case or belongs to another kind.
    const Case cases[] = {
        {[](ResourceManager& m) { return std::to_string(m.GetResource<Font>("rock").GetGUID()); },
         "RESOURCE MANAGER : FAIL - No (class Font) resource with name rock\n"},
        {[](ResourceManager& m) { return std::to_string(m.GetResource<Mesh>("rock").GetGUID()); },
         "RESOURCE MANAGER : FAIL - No (class Mesh) resource with name rock\n"},
        {[](ResourceManager& m) { return std::to_string(m.GetResource<AnimationSet>("Rock").GetGUID()); },
         "RESOURCE MANAGER : FAIL - No (class AnimationSet) resource with name Rock\n"},
        {[](ResourceManager& m) { return std::to_string(m.GetResource<Texture>("Daylight Box").GetGUID()); },
         "RESOURCE MANAGER : FAIL - No (class Texture) resource with name Daylight Box\n"},
    };
    for (const Case& c : cases) {
        testing_support::CaptureStdout out;
        EXPECT_EQ(c.lookup(manager), "0");
        EXPECT_EQ(out.Stop(), c.line);
    }
    testing_support::CaptureStdout out;
    // A hit must print nothing, so the miss line cannot come from the lookup itself.
    EXPECT_EQ(manager.GetResource<Texture>("rock").GetGUID(), 5u);
    EXPECT_EQ(out.Stop(), "");
}

TEST_F(ResourceManagerTest, ExtensionSetsHoldExactlyTheListedSpellings) {
    ResourceManager manager;
    // std::set sorts by character code and capitals come first, which fixes the order of the
    // joined text. Each extension is listed in all capitals and in all small letters; a mixed form
    // such as .Ogg is not in the set.
    auto joined = [](const std::set<std::string>& set) {
        std::string s;
        for (const std::string& e : set) s += e + " ";
        return s;
    };
    EXPECT_EQ(joined(manager.GetAudioExtensions()), ".OGG .ogg ");
    EXPECT_EQ(joined(manager.GetTextureExtensions()), ".BMP .DDS .JPG .PNG .TGA .bmp .dds .jpg .png .tga ");
    EXPECT_EQ(joined(manager.GetModelExtensions()), ".DAE .FBX .dae .fbx ");
    EXPECT_EQ(joined(manager.GetFontExtensions()), ".TTF .ttf ");
}

TEST_F(ResourceManagerTest, CreateGivesAudioItsSwitchesAndNeverReusesAGUIDInTheMap) {
    // With the clock held still, a generated GUID depends on the counter alone, so the test can
    // predict it. The constant is static so that the lambda can read it without a capture.
    static const std::time_t now = 1797870797;
    ResourceBase::SetGUIDClock([] { return now; });
    const std::uint16_t oldCounter = ResourceBase::GetGUIDCounter();
    Texture probe("probe", "");
    // The counter is set after the probe is constructed, so whatever its construction does to the
    // counter has no effect on the GUID generated next.
    ResourceBase::SetGUIDCounter(0);
    ResourceBase::GenerateGUID(probe);  // the GUID the next generation would give with counter 0
    WriteCatalogue(Catalogue(Element("Texture", std::to_string(probe.GetGUID()), "rock", "Resources/Texture/r.dds")));
    {
        ResourceManager manager;
        // The counter goes back to 0 after the catalogue is loaded. The first GUID Create would
        // generate is then the probe's, which rock already holds, so Create has to move on to the
        // next value, one higher.
        ResourceBase::SetGUIDCounter(0);
        const ResourceHandle<AudioResource> shot = manager.Create<AudioResource>("shot", "Resources/Audio/shot.ogg");
        EXPECT_EQ(shot.GetGUID(), probe.GetGUID() + 1);
        ASSERT_NE(shot.GetResource(), nullptr);
        EXPECT_TRUE(shot.GetResource()->m_Is3D);
        EXPECT_FALSE(shot.GetResource()->m_IsLoop);
        EXPECT_FALSE(shot.GetResource()->m_IsStream);
        // Had the GUID been reused, rock's handle would now lead to the audio resource. Its path
        // shows that the first holder is untouched.
        EXPECT_EQ(manager.GetResource<Texture>("rock").GetResource()->GetFilePath(), "Resources/Texture/r.dds");
    }
    // The clock and the counter are static and shared by the whole test process, so both are set
    // again before the next test.
    ResourceBase::SetGUIDClock(nullptr);
    ResourceBase::SetGUIDCounter(oldCounter);
}

// Files that tinyxml2 reads without error but that hold no ResourceData: what they hold outside
// the list is written back, and the next run reads the saved file as it is.
TEST_F(ResourceManagerTest, AWellFormedCatalogueWithoutAListKeepsItsNodesAndStaysReadable) {
    const struct {
        const char* contents;
        const char* kept;
    } cases[] = {
        {"<?xml version=\"1.0\"?>\n<!-- only a note -->\n", "<!-- only a note -->"},
        {"<!-- a -->text</Stray>", "<!-- a -->"},
        {"<ResourceData><Confiq/><Resources/></ResourceData>text</Stray>", "<Confiq/>"},
    };
    // The texture has to exist because the second run loads it at start-up and is expected to
    // print nothing at all.
    WriteTextureFile("Resources/Texture/rock.dds");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contents);
        WriteCatalogue(c.contents);
        {
            testing_support::CaptureStdout out;
            ResourceManager manager;
            EXPECT_EQ(out.Stop(), "");
            manager.Create<Texture>("rock", "Resources/Texture/rock.dds");
        }
        const std::string saved = ReadCatalogue();
        EXPECT_NE(saved.find(c.kept), std::string::npos) << saved;
        // The texture created in the first run must be in the saved list even when the file held
        // no Resources element to put it in.
        EXPECT_EQ(ReadEntries(saved).size(), 1u) << saved;
        {
            testing_support::CaptureStdout out;
            ResourceManager manager;
            EXPECT_EQ(out.Stop(), "") << "the saved catalogue reads without error";
            EXPECT_NE(manager.GetResource<Texture>("rock").GetResource(), nullptr);
        }
        EXPECT_FALSE(fs::exists("Resources/Resource.xml.bad"));
    }
}

// ---- damaged, duplicated and overfull catalogues ----

TEST_F(ResourceManagerTest, ATruncatedCatalogueSurvivesARunAsBad) {
    const std::string whole = Catalogue(Element("Texture", "1", "rock", "Resources/Texture/rock.dds") +
                                        Element("Mesh", "2", "crate", "Resources/Models/crate.mesh"));
    // The cut removes the closing tags at the end, so the parse fails on an unclosed element.
    const std::string truncated = whole.substr(0, whole.size() / 2);
    WriteCatalogue(truncated);
    WriteTextureFile("Resources/Texture/new.dds");
    {
        testing_support::CaptureStdout out;
        ResourceManager manager;
        const std::string printed = out.Stop();
        EXPECT_NE(printed.find("Resources/Resource.xml.bad"), std::string::npos) << printed;
        // One newline means one report line for the whole failure, with no extra line for each
        // lost element.
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
        EXPECT_TRUE(manager.GetGUIDMap().empty());
        manager.Create<Texture>("new", "Resources/Texture/new.dds");
    }
    EXPECT_EQ(m_Dir.ReadFile("Resources/Resource.xml.bad"), truncated);
    // The GUID of new is generated during the run and cannot be written down here. It is taken
    // from the saved file, which leaves the kind, name, path and number of entries as the real
    // checks.
    const std::multiset<Entry> expected{{"Texture", std::get<1>(*ReadEntries(ReadCatalogue()).begin()), "new",
                                         "Resources/Texture/new.dds"}};
    EXPECT_EQ(ReadEntries(ReadCatalogue()), expected);

    // The next run reads the rewritten catalogue and leaves the copy alone.
    {
        testing_support::CaptureStdout out;
        ResourceManager manager;
        EXPECT_EQ(out.Stop(), "");
    }
    EXPECT_EQ(m_Dir.ReadFile("Resources/Resource.xml.bad"), truncated);
}

TEST_F(ResourceManagerTest, AFailedSaveLeavesTheOldCatalogueWhole) {
    const std::string text = Catalogue(Element("Texture", "1", "rock", "Resources/Texture/rock.dds"));
    WriteCatalogue(text);
    // A directory under the temporary name cannot be opened for writing as a file. The save then
    // fails at its first step, before the real catalogue is touched.
    fs::create_directory("Resources/Resource.xml.tmp");  // the temporary file cannot be made
    // The capture is declared outside the block because the failure is printed by the save in the
    // manager's destructor. Stopping it inside the block would miss that line.
    testing_support::CaptureStdout out;
    {
        ResourceManager manager;
        manager.Create<Texture>("new", "Resources/Texture/new.dds");
    }
    const std::string printed = out.Stop();
    EXPECT_NE(printed.find("RESOURCE MANAGER : FAIL - Cannot write Resources/Resource.xml"), std::string::npos)
        << printed;
    EXPECT_EQ(ReadCatalogue(), text);
}

TEST_F(ResourceManagerTest, TwoElementsWithOneGUIDAreReportedOnceAndBothKept) {
    // Two hand-added elements without a GUID both read 0; a third holds another GUID.
    const std::string first = Element("Texture", "7", "first", "Resources/Texture/a.dds");
    WriteCatalogue(Catalogue(first + Element("Mesh", "7", "second", "Resources/Models/b.mesh") +
                             Element("Font", "9", "other", "Resources/Fonts/c.ttf")));
    const std::string line =
        "RESOURCE MANAGER : FAIL - GUID 7 is held by both first and second; only second can be found, both "
        "stay in the catalogue\n";
    const std::multiset<Entry> expected{{"Texture", "7", "first", "Resources/Texture/a.dds"},
                                        {"Mesh", "7", "second", "Resources/Models/b.mesh"},
                                        {"Font", "9", "other", "Resources/Fonts/c.ttf"}};
    // The font must load without a line of its own.
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", m_Dir.Path() / "Resources/Fonts/c.ttf");
    // Both elements are written back with GUID 7, so the clash is still there at the second start
    // and must be reported again in the same words.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        {
            testing_support::CaptureStdout out;
            ResourceManager manager;
            manager.ReloadAll();  // as the Application does right after
            // The texture and mesh files do not exist and their loads may print, so only the
            // catalogue's own lines are compared. ReloadAll meets the same clash again but must
            // not add a second report.
            EXPECT_EQ(CatalogueLines(out.Stop()), line) << "once per start, and the same at the next start";
            ASSERT_NE(manager.FindByGUID(7), nullptr);
            EXPECT_EQ(manager.FindByGUID(7)->GetName(), "second") << "the later element wins";
            EXPECT_TRUE(manager.HasResourceName("first"));
        }
        EXPECT_EQ(ReadEntries(ReadCatalogue()), expected);
    }
    testing_support::CaptureStdout quiet;
    ResourceManager manager;
    // The GUID map leads to second alone, so an unload that followed the map would miss first. All
    // three slots must be empty afterwards.
    manager.UnloadAll();  // ASan reports the earlier one if it leaks
    for (std::size_t slot = 0; slot < 3; ++slot) EXPECT_EQ(manager.GetResourceInSlot(slot), nullptr);
}

TEST_F(ResourceManagerTest, ANulByteAfterACompleteRootCountsAsUnreadable) {
    const std::string readable = Catalogue(Element("Texture", "1", "rock", "Resources/Texture/rock.dds"));
    // The NUL is added as a one-character string, because inside a literal it would end the text
    // early. tinyxml2 stops at a NUL as the end of its input, so it sees a complete document and
    // reports no error; the manager has to notice the byte itself.
    const std::string contents = readable + std::string(1, '\0') + "<More/>";
    WriteCatalogue(contents);
    WriteTextureFile("Resources/Texture/rock.dds");
    {
        testing_support::CaptureStdout out;
        ResourceManager manager;
        EXPECT_EQ(CatalogueLines(out.Stop()),
                  "RESOURCE MANAGER : FAIL - Resources/Resource.xml cannot be read (NUL byte); kept as "
                  "Resources/Resource.xml.bad\n");
        // Unlike the truncated catalogue, which yields no resources, the part before the NUL is
        // complete and is loaded. The copy put aside still holds every byte, including those after
        // the NUL.
        EXPECT_NE(manager.GetResource<Texture>("rock").GetResource(), nullptr) << "what was read is used";
    }
    EXPECT_EQ(m_Dir.ReadFile("Resources/Resource.xml.bad"), contents);
    EXPECT_EQ(ReadEntries(ReadCatalogue()).size(), 1u);
    testing_support::CaptureStdout out;
    { ResourceManager manager; }
    EXPECT_EQ(CatalogueLines(out.Stop()), "") << "the rewritten catalogue holds no NUL";
}

TEST_F(ResourceManagerTest, EachBadCatalogueIsPutAsideUnderTheFirstFreeName) {
    const std::string names[] = {"Resources/Resource.xml.bad", "Resources/Resource.xml.bad.1",
                                 "Resources/Resource.xml.bad.2"};
    for (int run = 0; run < 3; ++run) {
        // The run number makes each broken file different, so the loop below can tell whether a
        // later copy replaced an earlier one.
        const std::string broken = "<ResourceData><Resources>" + std::to_string(run);
        WriteCatalogue(broken);
        testing_support::CaptureStdout out;
        { ResourceManager manager; }
        // The newline ends the match: in run 0 the name has to be Resource.xml.bad exactly, as
        // .bad.1 would not fit.
        EXPECT_NE(out.Stop().find("kept as " + names[run] + "\n"), std::string::npos);
        for (int earlier = 0; earlier <= run; ++earlier) {
            EXPECT_EQ(m_Dir.ReadFile(names[earlier]), "<ResourceData><Resources>" + std::to_string(earlier));
        }
    }
}

TEST_F(ResourceManagerTest, MoreResourcesThanSlotsAreRefusedAndKeptInTheCatalogue) {
    // One more than fits. The indexes start at 0, so the last element is t65536 with GUID 1000 +
    // 65536 = 66536, and that is the one refused.
    const std::size_t count = ResourceManager::MaxResources + 1;
    std::string resources;
    // 96 is a rough size per element that saves repeated growth of the string; the result does not
    // depend on it.
    resources.reserve(count * 96);
    for (std::size_t i = 0; i < count; ++i) {
        std::string name = "t";
        name += std::to_string(i);
        resources += Element("Texture", std::to_string(1000 + i), name, "Resources/Texture/t.dds");
    }
    WriteCatalogue(Catalogue(resources));
    // All elements share one file, which has to exist: failed loads could print, and the whole
    // output is compared with a single line.
    WriteTextureFile("Resources/Texture/t.dds");
    {
        testing_support::CaptureStdout out;
        ResourceManager manager;
        std::string printed = out.Stop();
        EXPECT_EQ(printed,
                  "RESOURCE MANAGER : FAIL - No free resource slot for Texture t65536; it stays in the catalogue\n");
        EXPECT_TRUE(manager.GetFreeList().empty());
        EXPECT_EQ(manager.GetGUIDMap().size(), ResourceManager::MaxResources);
        EXPECT_EQ(manager.FindByGUID(1000 + count - 1), nullptr);

        testing_support::CaptureStdout out2;
        // Create with no free slot returns a handle with GUID 0 and leaves no name behind. The
        // message does not promise a place in the catalogue, unlike the one for a refused
        // catalogue element.
        const ResourceHandle<Shader> refused = manager.Create<Shader>("LateShader", "");
        EXPECT_EQ(refused.GetGUID(), 0u);
        EXPECT_EQ(out2.Stop(), "RESOURCE MANAGER : FAIL - No free resource slot for LateShader\n");
        EXPECT_FALSE(manager.HasResourceName("LateShader"));
    }
    const auto entries = ReadEntries(ReadCatalogue());
    // The save writes the refused element along with the 65536 loaded ones, so an overfull
    // catalogue loses nothing by being opened and closed.
    EXPECT_EQ(entries.size(), count);
    EXPECT_EQ(entries.count({"Texture", "66536", "t65536", "Resources/Texture/t.dds"}), 1u);
}

}  // namespace
