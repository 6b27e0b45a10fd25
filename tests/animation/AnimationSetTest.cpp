// AnimationSet: the import from assimp scenes, the ".anim" cache bytes and their checked reader,
// the lookup by name, and the set's life in the catalogue across starts.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "animation/AnimationFixtures.h"
#include "animation/AnimationSet.h"
#include "animation/AnimationSystem.h"
#include "resources/ResourceManager.h"
#include "resources/ResourcePaths.h"
#include "support/CaptureStdout.h"
#include "support/TempWorkDir.h"

namespace fs = std::filesystem;
using namespace animation_tests;
using testing_support::CaptureStdout;

namespace {

// Each pair of hex digits gives one byte, so "62" becomes 'b'. Blanks and newlines are skipped
// between pairs only, which lets the expected bytes be grouped by field. Digits must come in
// complete pairs: the read takes two characters at a time and steps over both, so a lone last
// digit would carry it past the terminator.
std::string FromHex(const char* hex) {
    std::string bytes;
    for (const char* p = hex; *p;) {
        if (*p == ' ' || *p == '\n') {
            ++p;
            continue;
        }
        bytes.push_back(static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16)));
        p += 2;
    }
    return bytes;
}

// Copies the number's eight bytes as they lie in memory, so on a little-endian machine U64(1) is
// 01 followed by seven zeros, the form the counts and lengths have in the cache.
std::string U64(std::uint64_t v) { return std::string(reinterpret_cast<const char*>(&v), 8); }

// The tests count printed lines, and what was already reported is remembered outside the sets, so
// it is cleared before each test. The resource paths are reset on both sides, so that no test sees
// names taken by another.
class AnimationSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetResourcePaths();
        AnimationSet::ResetReportedFailures();
    }
    void TearDown() override { ResetResourcePaths(); }

    // Imports the scene into a new set at the model path.
    std::unique_ptr<AnimationSet> Import(const std::vector<AnimationShape>& shapes,
                                         const std::string& model = "Resources/Models/Hero.fbx") {
        // The model file need not exist, because the content comes from the built scene. That
        // scene is deleted on return, so the set must hold its own copies of names and keys. As a
        // side effect the import writes the cache file next to the model path.
        auto set = std::make_unique<AnimationSet>("Hero", model);
        std::unique_ptr<aiScene> scene(MakeScene(shapes));
        AnimationSet::ImportFromScene(set.get(), scene.get());
        return set;
    }

    // Relative paths such as "Resources/Models/Hero.anim" land in this directory. As a member it
    // exists before SetUp runs and outlives TearDown.
    testing_support::TempWorkDir m_Dir;
};

TEST_F(AnimationSetTest, ImportKeepsEveryAnimationNamesNodesWithUnderscoresAndFindsTheFirstOfTwoNames) {
    auto set = Import({{"Walk", 30.0, 40.0, {{"Upper Arm"}, {"Hip", 2, 0, 3}}, 1}, {"Walk", 0.0, 12.5, {{"Hip"}}}});

    ASSERT_EQ(set->m_Animations.size(), 2u);
    EXPECT_EQ(set->m_Names, (std::vector<std::string>{"Walk", "Walk"}));
    EXPECT_EQ(set->m_AnimationIndex, (std::map<std::string, std::int32_t>{{"Walk", 0}}));
    // The result points into the set's own vector, not to a copy, and with two animations called
    // "Walk" it is the first.
    EXPECT_EQ(set->GetAnimation("Walk"), &set->m_Animations[0]);

    const Animation& walk = set->m_Animations[0];
    EXPECT_EQ(walk.m_TicksPerSecond, 30.0f);
    EXPECT_EQ(walk.m_Duration, 40.0f);
    ASSERT_EQ(walk.m_Channels.size(), 2u);  // the mesh channel is not read
    EXPECT_EQ(walk.m_Channels[0].m_NodeName, "Upper_Arm");
    // The index is keyed by the converted name, so a lookup has to use "Upper_Arm"; "Upper Arm" is
    // not in the map.
    EXPECT_EQ(walk.m_ChannelIndex, (std::map<std::string, std::int32_t>{{"Upper_Arm", 0}, {"Hip", 1}}));
    // A model that gives no rate keeps 0.
    EXPECT_EQ(set->m_Animations[1].m_TicksPerSecond, 0.0f);
    EXPECT_EQ(set->m_Animations[1].m_Duration, 12.5f);

    // Keys in model order, times as floats, w moved last.
    const AnimationChannel& hip = walk.m_Channels[1];
    ASSERT_EQ(hip.m_PositionKeys.size(), 2u);
    EXPECT_TRUE(hip.m_ScaleKeys.empty());
    ASSERT_EQ(hip.m_RotationKeys.size(), 3u);
    // "Hip" is the second track of the scene, so its base is 2: position key 1 has time 1 and x =
    // 2 + 1 = 3.
    EXPECT_EQ(hip.m_PositionKeys[1], (VectorKey{1.0f, 3.0f, 2.0f, 3.0f}));
    // With base 2, rotation key 2 has time 2 + 0.25 and assimp's (w, x, y, z) = (0.5, 0.2, 2,
    // 0.25); the set stores it as x, y, z, w.
    EXPECT_EQ(hip.m_RotationKeys[2], (RotationKey{2.25f, 0.2f, 2.0f, 0.25f, 0.5f}));

    EXPECT_EQ(set->GetLoadState(), 2);
    // Once the cache is written the set names it instead of the model, so a later load reads the
    // cache.
    EXPECT_EQ(set->GetFilePath(), fs::path("Resources/Models/Hero.anim"));
}

TEST_F(AnimationSetTest, ImportAppendsToWhatTheSetHolds) {
    auto set = Import({{"Run", 1.0, 1.0, {}}});
    std::unique_ptr<aiScene> more(MakeScene({{"Idle", 1.0, 1.0, {}}, {"Run", 1.0, 1.0, {}}}));
    AnimationSet::ImportFromScene(set.get(), more.get());
    // New indices go on from the animations already held: "Idle" gets 1. The second "Run" sits at
    // 2 but leaves the index entry at 0, so a lookup by name keeps its earlier result.
    EXPECT_EQ(set->m_Names, (std::vector<std::string>{"Run", "Idle", "Run"}));
    EXPECT_EQ(set->m_AnimationIndex, (std::map<std::string, std::int32_t>{{"Idle", 1}, {"Run", 0}}));
}

TEST_F(AnimationSetTest, CacheBytesMatchTheFormatWithMapEntriesInAscendingOrder) {
    // The returned set is dropped at once; only the file it left behind is compared. "b" is
    // imported before "a" to show that the animations and names keep that order while the index is
    // written sorted.
    Import({{"b", 24.0, 2.0, {{"y", 1, 0, 0}}}, {"a", 0.0, 0.0, {}}});
    const char* expected =
        "0200000000000000"                                      // two animations
        "0100000000000000 62"                                   // "b"
        "0100000000000000"                                      // one channel
        "0100000000000000 79"                                   // node "y"
        "0100000000000000 00000000 0000803f 00000040 00004040"  // one position key (0, 1, 2, 3)
        "0000000000000000 0000000000000000"                     // no scale, no rotation keys
        "0100000000000000 0100000000000000 79 00000000"         // channel index y -> 0
        "0000c041 00000040"                                     // 24 ticks per second, 2 ticks
        "0100000000000000 61 0000000000000000 0000000000000000" // "a", no channels, no index
        "00000000 00000000"
        "0200000000000000"                                      // animation index, ascending:
        "0100000000000000 61 01000000"                          //   a -> 1
        "0100000000000000 62 00000000"                          //   b -> 0
        "0200000000000000 0100000000000000 62 0100000000000000 61";  // names b, a
    EXPECT_EQ(m_Dir.ReadFile("Resources/Models/Hero.anim"), FromHex(expected));
}

TEST_F(AnimationSetTest, ASetWithoutAnimationsIsThreeZeroCounts) {
    Import({});
    // The three counts of eight bytes are those of the animations, the index entries and the
    // names.
    EXPECT_EQ(m_Dir.ReadFile("Resources/Models/Hero.anim"), std::string(24, '\0'));
}

TEST_F(AnimationSetTest, TheCacheReadsBackEqualInEveryFieldAndASecondLoadChangesNothing) {
    auto imported = Import({{"Walk", 30.0, 40.0, {{"Upper Arm", 3, 2, 4}, {"Hip", 0, 1, 0}}},
                            {"Jump", 25.0, 10.0, {{"Hip", 1, 1, 1}, {"Hip", 2, 2, 2}}},
                            {"Walk", 1.0, 1.0, {}}});
    // The lower-case ".anim" ending sends Load to the cache reader. Loading the same object twice
    // shows that a load replaces the content, where an import appends to it.
    AnimationSet read("Hero", "Resources/Models/Hero.anim");
    for (int load = 0; load < 2; ++load) {
        read.Load();
        EXPECT_EQ(read.GetLoadState(), 2);
        EXPECT_EQ(read.m_Animations, imported->m_Animations);
        EXPECT_EQ(read.m_AnimationIndex, imported->m_AnimationIndex);
        EXPECT_EQ(read.m_Names, imported->m_Names);
    }
    EXPECT_EQ(read.m_Animations[1].m_ChannelIndex.at("Hip"), 0);  // the first of two channels of a node
}

TEST_F(AnimationSetTest, AnUpperCaseExtensionIsAModelForTheImporter) {
    // The file holds COLLADA text under a cache-like name. The ending is compared with its case,
    // so ".ANIM" goes to the importer, and the cache is then written under the lower-case name.
    m_Dir.WriteFile("Resources/Models/Hero.ANIM", ColladaModel("Wave"));
    AnimationSet set("Hero", "Resources/Models/Hero.ANIM");
    set.Load();
    EXPECT_EQ(set.m_Names, (std::vector<std::string>{"Wave"}));
    ASSERT_EQ(set.m_Animations.size(), 1u);
    ASSERT_EQ(set.m_Animations[0].m_Channels.size(), 1u);
    EXPECT_EQ(set.m_Animations[0].m_Channels[0].m_NodeName, "arm");
    // The arm goes from x = 0 to x = 2 in one second, so x = 1 is the halfway point. Reaching it
    // at 500 means the imported key times count in milliseconds.
    EXPECT_EQ(set.m_Animations[0].m_Channels[0].SamplePosition(500.0f).x, 1.0f);
    EXPECT_EQ(set.GetFilePath(), fs::path("Resources/Models/Hero.anim"));
    EXPECT_TRUE(m_Dir.Exists("Resources/Models/Hero.anim"));
}

TEST_F(AnimationSetTest, AModelTheImporterCannotReadLeavesTheSetEmptyWithOneLine) {
    m_Dir.WriteFile("Resources/Models/Broken.dae", "<COLLADA>no model here");
    AnimationSet set("Broken", "Resources/Models/Broken.dae");
    CaptureStdout capture;
    set.Load();
    set.Load();
    const std::string out = capture.Stop();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_NE(out.find("Resources/Models/Broken.dae"), std::string::npos) << out;
    EXPECT_TRUE(set.m_Animations.empty());
    // State 2 says that loading is over, not that it succeeded; a caller has to look at the
    // content to tell the two apart.
    EXPECT_EQ(set.GetLoadState(), 2);
    // The path still names the model and no cache is written, so an empty cache can't take the
    // model's place at a later start.
    EXPECT_EQ(set.GetFilePath(), fs::path("Resources/Models/Broken.dae"));
    EXPECT_FALSE(m_Dir.Exists("Resources/Models/Broken.anim"));
}

TEST_F(AnimationSetTest, AnUnknownNamePrintsTheKnownNamesInOrderAndGivesNull) {
    auto set = Import({{"Walk", 1.0, 1.0, {}}, {"Idle", 1.0, 1.0, {}}});
    CaptureStdout capture;
    EXPECT_EQ(set->GetAnimation("Fly"), nullptr);
    // "Walk" was imported first, yet "Idle" is listed first: the names come out in ascending
    // order, not in import order.
    EXPECT_EQ(capture.Stop(), "All available animations : \nIdle\nWalk\nAnimation Fly could not be found.\n");
}

// A valid cache of one animation with one channel, to be damaged.
std::string SmallCache() {
    // Filled by hand and only serialized, never imported, so no file is involved. With one entry
    // in each list and one-letter names the result is 177 bytes, and the offsets used by the
    // damage test depend on exactly this content.
    AnimationSet set("S", "");
    Animation& animation = set.m_Animations.emplace_back();
    animation.m_Name = "A";
    AnimationChannel& channel = animation.m_Channels.emplace_back();
    channel.m_NodeName = "N";
    channel.m_PositionKeys = {{0, 1, 2, 3}};
    channel.m_ScaleKeys = {{0, 1, 1, 1}};
    channel.m_RotationKeys = {{0, 0, 0, 0, 1}};
    animation.m_ChannelIndex = {{"N", 0}};
    set.m_AnimationIndex = {{"A", 0}};
    set.m_Names = {"A"};
    return set.Serialize();
}

TEST_F(AnimationSetTest, EveryTruncationOfACacheIsRefusedAndLeavesTheSetEmpty) {
    const std::string cache = SmallCache();
    AnimationSet set("S", "");
    ASSERT_TRUE(set.Deserialize(cache));
    for (std::size_t size = 0; size < cache.size(); ++size) {
        // The set is filled again before each cut, so the emptiness checked below comes from the
        // refused read and not from the round before. This also covers the longest prefix, where
        // just the last byte is absent.
        ASSERT_TRUE(set.Deserialize(cache));
        EXPECT_FALSE(set.Deserialize(std::string_view(cache).substr(0, size))) << size;
        EXPECT_TRUE(set.m_Animations.empty() && set.m_AnimationIndex.empty() && set.m_Names.empty()) << size;
    }
}

TEST_F(AnimationSetTest, HugeCountsLengthsAndBadIndicesAreRefused) {
    const std::string cache = SmallCache();
    // The largest signed 64-bit number. Multiplied by a 16-byte key it wraps to 2^64 - 16, and
    // adding the offset 42 where the keys start gives 26, which lies inside the data. A reader
    // that multiplies before it compares would accept it.
    const std::string huge = U64(0x7fffffffffffffffull);
    const std::string animationCount = U64(1);
    // Offsets into SmallCache(): 0 animation count, 8 name length, 17 channel count, 25 node name
    // length, 34 position key count, ...; the channel index entry's i32 sits after its name.
    const std::size_t channelIndexValue = 34 + 8 + 16 + 8 + 16 + 8 + 20 + 8 + 8 + 1;
    // An animation count of two makes the reader take the animation index at offset 139 for a
    // second animation: name length 1, one name byte, then a channel count whose top byte is the
    // letter 'A', far too large. A position key count of 1000 asks for 16000 bytes where 135 are
    // left.
    struct Case {
        const char* what;
        // The channel index value lies at 127, where the sum above ends. The animation index value
        // is found from the end: 177 less 9 for the one name, 8 for the name count and 4 for the
        // value itself gives 156.
        std::size_t offset;
        std::string bytes;
    } cases[] = {
        {"animation count", 0, huge},
        {"animation count of two", 0, U64(2)},
        {"name length", 8, huge},
        {"channel count", 17, huge},
        {"node name length", 25, huge},
        {"position key count", 34, huge},
        {"position key count past the end", 34, U64(1000)},
        {"negative channel index", channelIndexValue, std::string("\xff\xff\xff\xff", 4)},
        {"channel index past the channels", channelIndexValue, std::string("\x01\x00\x00\x00", 4)},
        {"animation index past the animations", cache.size() - 8 - 9 - 4, std::string("\x05\x00\x00\x00", 4)},
    };
    for (const Case& c : cases) {
        std::string damaged = cache;
        // Overwrites as many bytes as it inserts, so the size stays the same and the refusal comes
        // from the value, not from a shifted or shortened cache.
        damaged.replace(c.offset, c.bytes.size(), c.bytes);
        AnimationSet set("S", "");
        EXPECT_FALSE(set.Deserialize(damaged)) << c.what;
        EXPECT_TRUE(set.m_Animations.empty()) << c.what;
    }
}

TEST_F(AnimationSetTest, ADamagedOrMissingCacheFileIsReportedOncePerStartAndTheSetStaysEmptyAndLoaded) {
    // Eight bytes only: an animation count with nothing behind it.
    m_Dir.WriteFile("Resources/Models/Bad.anim", U64(0x7fffffffffffffffull));
    // A folder with a cache's name exists but can't be read as a file, so it must be reported like
    // an absent one.
    fs::create_directories(m_Dir.Path() / "Resources/Models/Folder.anim");
    struct Case {
        const char* path;
        const char* words;
    } cases[] = {{"Resources/Models/Bad.anim", "truncated or damaged"},
                 {"Resources/Models/Gone.anim", "Cannot read"},
                 {"Resources/Models/Folder.anim", "Cannot read"}};
    for (const Case& c : cases) {
        CaptureStdout capture;
        {
            AnimationSystem start;  // a start forgets what was reported
            for (int load = 0; load < 2; ++load) {
                // A new set for each load: the single line shows that the memory of reported
                // failures is shared between sets and not kept in one.
                AnimationSet set("Hero", c.path);
                set.Load();
                EXPECT_TRUE(set.m_Animations.empty()) << c.path;
                EXPECT_EQ(set.GetLoadState(), 2) << c.path;
            }
        }
        const std::string out = capture.Stop();
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
        EXPECT_NE(out.find(c.words), std::string::npos) << out;
        EXPECT_NE(out.find(c.path), std::string::npos) << out;
    }
}

TEST_F(AnimationSetTest, ACacheThatCannotBeWrittenKeepsTheModelPathWithOneLine) {
    fs::create_directories(m_Dir.Path() / "Resources/Models/Hero.anim");  // a folder takes the name
    CaptureStdout capture;
    auto set = Import({{"Walk", 1.0, 1.0, {}}});
    const std::string out = capture.Stop();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_NE(out.find("Resources/Models/Hero.anim"), std::string::npos) << out;
    // The import itself succeeded, so the animations stay usable in memory. The path must stay on
    // the model, or the next load would try to read the folder.
    EXPECT_EQ(set->GetFilePath(), fs::path("Resources/Models/Hero.fbx"));
    EXPECT_EQ(set->m_Names.size(), 1u);
    EXPECT_EQ(set->GetLoadState(), 2);
    EXPECT_FALSE(m_Dir.Exists("Resources/Models/Hero.anim.tmp"));
}

// --- in the catalogue ----------------------------------------------------------------------

class AnimationCatalogueTest : public AnimationSetTest {
protected:
    // The handle is gone when this returns, so the pointer is good only while the manager keeps
    // the resource. The name is the catalogue name, not the file's stem.
    AnimationSet* Set(ResourceManager& manager, const char* name) {
        return manager.GetResource<AnimationSet>(name).GetResource();
    }
};

TEST_F(AnimationCatalogueTest, ADroppedModelIsCachedAndTheNextStartReadsTheCache) {
    {
        ResourceManager manager;
        const ResourceHandle<AnimationSet> hero = manager.Create<AnimationSet>("Hero", "Resources/Models/Hero.fbx");
        std::unique_ptr<aiScene> scene(MakeScene({{"Walk", 30.0, 40.0, {{"Upper Arm"}}}}));
        AnimationSet::ImportFromScene(hero.GetResource(), scene.get());
    }
    // The catalogue must name the cache: no Hero.fbx exists in the test directory, so the second
    // manager could not get the animation from the model.
    EXPECT_NE(m_Dir.ReadFile("Resources/Resource.xml").find("<Filepath>Resources/Models/Hero.anim</Filepath>"),
              std::string::npos);

    // A start loads every set twice; the second load must not add to the first.
    CaptureStdout capture;
    ResourceManager manager;
    manager.ReloadAll();
    EXPECT_EQ(capture.Stop(), "");
    AnimationSet* hero = Set(manager, "Hero");
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->m_Names, (std::vector<std::string>{"Walk"}));
    ASSERT_EQ(hero->m_Animations.size(), 1u);
    EXPECT_EQ(hero->m_Animations[0].m_ChannelIndex.count("Upper_Arm"), 1u);
}

TEST_F(AnimationCatalogueTest, TwoModelsOfOneStemKeepTheirOwnCachesAcrossStarts) {
    // The two files differ only in the case of their ending, so this needs a file system that
    // tells case apart. Both would take Hero.anim as their cache, and the second must move to a
    // numbered name.
    m_Dir.WriteFile("Resources/Models/Hero.dae", ColladaModel("Wave"));
    m_Dir.WriteFile("Resources/Models/Hero.DAE", ColladaModel("Dance"));
    m_Dir.WriteFile("Resources/Resource.xml",
                    "<ResourceData><Confiq/><Resources>"
                    "<AnimationSet GUID=\"11\"><Name>HeroA</Name><Filepath>Resources/Models/Hero.dae</Filepath></AnimationSet>"
                    "<AnimationSet GUID=\"22\"><Name>HeroB</Name><Filepath>Resources/Models/Hero.DAE</Filepath></AnimationSet>"
                    "</Resources></ResourceData>\n");
    std::set<fs::path> caches;
    {
        ResourceManager manager;
        manager.ReloadAll();
        for (const char* name : {"HeroA", "HeroB"}) caches.insert(Set(manager, name)->GetFilePath());
    }
    // Compared as a set, because it doesn't matter which of the two gets the plain name, only that
    // they differ.
    EXPECT_EQ(caches, (std::set<fs::path>{"Resources/Models/Hero.anim", "Resources/Models/Hero(1).anim"}));

    // The second start works from the paths the first one saved. Had the two shared a cache, both
    // would now show the same animation.
    ResourceManager manager;
    manager.ReloadAll();
    EXPECT_EQ(Set(manager, "HeroA")->m_Names, (std::vector<std::string>{"Wave"}));
    EXPECT_EQ(Set(manager, "HeroB")->m_Names, (std::vector<std::string>{"Dance"}));
}

}  // namespace
