// Import of dropped files: the kind of a file, the copy and the overwrite questions, the texts of
// the two boxes, cube maps, models, sounds and fonts, and the refusals that keep files whole.
#include <GL/glew.h>
#include <assimp/Importer.hpp>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "animation/AnimationFixtures.h"
#include "animation/AnimationSet.h"
#include "audio/AudioResource.h"
#include "audio/AudioSystem.h"
#include "prefs/PlayerPref.h"
#include "resources/Font.h"
#include "resources/ImportFixture.h"
#include "resources/Mesh.h"
#include "resources/Texture.h"
#include "support/CaptureStdout.h"

namespace fs = std::filesystem;
using platform::MessageBoxButtons;
using platform::MessageBoxResult;
using resource_tests::QuestionText;
using resource_tests::RefusalText;
using resource_tests::SuccessText;
using testing_support::CaptureStdout;

namespace {

// Adds nothing to the shared fixture but a suite name. The tests queue their replies with Answer
// before calling Drop, which returns the message boxes shown, in order.
class ResourceImportTest : public resource_tests::ImportTest {};

// Keeps the texts in the order the boxes appeared, so one comparison checks how many boxes were
// shown, their order and their wording. Captions, buttons and owners are dropped and need their
// own checks.
std::vector<std::string> Texts(const std::vector<platform::MessageBoxRequest>& boxes) {
    std::vector<std::string> texts;
    for (const auto& box : boxes) texts.push_back(box.text);
    return texts;
}

std::vector<fs::path> Paths(const std::vector<std::string>& names) { return {names.begin(), names.end()}; }

// Files in a folder, names only.
std::set<std::string> FolderFiles(const fs::path& folder) {
    // Directory iteration has no specified order, so the names go into a set before they are
    // compared. Subfolders would be listed but not entered, and a folder that does not exist
    // throws.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// Equal bytes cannot tell an untouched file from one replaced by an identical copy, but a file
// renamed over the old one brings a new inode number. A failed stat is recorded as a failure and
// the test goes on.
ino_t Inode(const char* path) {
    struct stat info {};
    EXPECT_EQ(::stat(path, &info), 0) << path;
    return info.st_ino;
}

// What assimp says about a file it cannot read with the dropped-model preset.
std::string ErrorOf(const std::string& path) {
    // The expected wording is taken from the installed library by reading the same path again, so
    // it holds across library versions. The text is copied into the returned string before the
    // importer that owns it is destroyed.
    Assimp::Importer importer;
    EXPECT_EQ(importer.ReadFile(path, 0x379ECB), nullptr) << path;
    return importer.GetErrorString();
}

// Asks the texture by name, so no binding is disturbed. A query that fails leaves the 0 set here,
// which matches neither the 2D nor the cube map target.
GLint TextureTarget(const Texture& texture) {
    GLint target = 0;
    glGetTextureParameteriv(texture.GetTextureName(), GL_TEXTURE_TARGET, &target);
    return target;
}

// The rows show 0 for sounds, 1 for images, 2 for models, 3 for fonts and 4 for a refused file.
// Extensions match in all lower or all upper case, so "rock.PNG" is 1 but "rock.Png" is 4. The
// last extension decides ("a.tar.tga" is 1), a name that is just ".ttf" has none, and a dot in the
// folder name does not count.
TEST_F(ResourceImportTest, TheKindOfAFileIsItsExtensionAsWritten) {
    const struct {
        const char* path;
        int kind;
    } cases[] = {
        {"drop/rock.PNG", 1}, {"drop/rock.Png", 4}, {"drop/rock", 4},      {"drop/.ttf", 4},
        {"drop/a.ttf", 3},    {"drop/a.OGG", 0},    {"drop/a.ogg", 0},     {"drop/a.DAE", 2},
        {"drop/a.fbx", 2},    {"drop/a.DDS", 1},    {"drop/a.tar.tga", 1}, {"drop/a.", 4},
        {"drop/a.txt", 4},    {"drop.png/a", 4},
    };
    for (const auto& c : cases) EXPECT_EQ(Manager().GetResourceType(c.path), c.kind) << c.path;
}

// The accepted image is dropped first and the refused text file second, so the box order checked
// below comes from the grouping and not from the order of the drop.
TEST_F(ResourceImportTest, ADropShowsTheRefusedFilesThenTheAddedOnes) {
    Image("drop/rock.png");
    Write("drop/notes.txt", "notes");
    const auto boxes = Drop(Paths({"drop/rock.png", "drop/notes.txt"}));

    // A fatal check, because the lines below index both boxes.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, RefusalText({"drop/notes.txt"}));
    EXPECT_EQ(boxes[0].caption, "Error");
    EXPECT_EQ(boxes[0].buttons, MessageBoxButtons::Ok);
    EXPECT_EQ(boxes[1].text, SuccessText({"rock"}));
    EXPECT_EQ(boxes[1].caption, "Success");
    EXPECT_EQ(boxes[1].buttons, MessageBoxButtons::Ok);
    for (const auto& box : boxes) EXPECT_EQ(box.owner, testing_support::TestWindow());

    // The image is copied and converted beside the copy; the refused file is copied nowhere.
    const Texture* rock = Find<Texture>("rock");
    ASSERT_NE(rock, nullptr);
    EXPECT_EQ(rock->GetFilePath(), fs::path("Resources/Texture/rock.dds"));
    EXPECT_EQ(FolderFiles("Resources/Texture"), (std::set<std::string>{"rock.png", "rock.dds"}));
    // The copy must match the dropped file byte for byte; the conversion writes its result to the
    // .dds and leaves the image alone.
    EXPECT_EQ(m_Dir.ReadFile("Resources/Texture/rock.png"), m_Dir.ReadFile("drop/rock.png"));
    for (const char* folder : {"Resources/Audio", "Resources/Models", "Resources/Fonts"})
        EXPECT_TRUE(fs::is_empty(folder)) << folder;

    // Only refusals, or only additions, show one box.
    EXPECT_EQ(Texts(Drop(Paths({"drop/notes.txt", "drop/rock"}))),
              (std::vector<std::string>{RefusalText({"drop/notes.txt", "drop/rock"})}));
    Image("drop/pebble.png");
    EXPECT_EQ(Texts(Drop(Paths({"drop/pebble.png"}))), (std::vector<std::string>{SuccessText({"pebble"})}));

    // The catalogue written at shutdown holds the new textures under their caches.
    m_Manager.reset();
    // The file is written when the manager is destroyed, so it can be read only after the reset
    // above. Kind and guid are left out, and the set makes the order of the entries irrelevant.
    std::set<std::pair<std::string, std::string>> saved;
    for (const auto& [kind, guid, name, path] : resource_tests::ReadEntries(ReadCatalogue())) saved.emplace(name, path);
    EXPECT_EQ(saved, (std::set<std::pair<std::string, std::string>>{{"rock", "Resources/Texture/rock.dds"},
                                                                       {"pebble", "Resources/Texture/pebble.dds"}}));
}

// A drop becomes a cube map when it is exactly six files that together hold all six face parts.
// Five faces, or six faces plus a font, stay separate 2D textures, and "sky_DN" does not count as
// "_dn" because the match respects case.
TEST_F(ResourceImportTest, SixFilesWithTheSixFacePartsMakeOneCubeMap) {
    const struct {
        const char* name;
        std::vector<std::string> files;
        std::set<std::string> textures;
        bool cube;
        std::set<std::string> fonts;
    } cases[] = {
        {"six faces", {"sky_up.png", "sky_ft.png", "sky_lf.png", "sky_bk.png", "sky_dn.png", "sky_rt.png"}, {"sky_up"}, true, {}},
        {"five faces", {"sky_up.png", "sky_ft.png", "sky_lf.png", "sky_bk.png", "sky_dn.png"},
         {"sky_up", "sky_ft", "sky_lf", "sky_bk", "sky_dn"}, false, {}},
        {"six and a font",
         {"sky_up.png", "sky_ft.png", "sky_lf.png", "sky_bk.png", "sky_dn.png", "sky_rt.png", "sans.ttf"},
         {"sky_up", "sky_ft", "sky_lf", "sky_bk", "sky_dn", "sky_rt"}, false, {"sans"}},
        {"six without _dn", {"sky_up.png", "sky_ft.png", "sky_lf.png", "sky_bk.png", "sky_DN.png", "sky_rt.png"},
         {"sky_up", "sky_ft", "sky_lf", "sky_bk", "sky_DN", "sky_rt"}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs an empty catalogue, or names such as "sky_up" would already be taken and
        // the new textures would be numbered.
        Restart();
        std::vector<fs::path> dropped;
        std::vector<std::string> stems;
        for (const std::string& file : c.files) {
            const std::string path = "drop/" + file;
            // The cases share file names, so an image already in the drop folder is used again
            // instead of being written twice.
            if (!fs::exists(path)) fs::path(file).extension() == ".ttf" ? FontFile(path) : Image(path);
            dropped.push_back(path);
            stems.push_back(fs::path(file).stem().string());
        }
        // The success box lists every dropped stem even when the six files became one texture.
        EXPECT_EQ(Texts(Drop(dropped)), (std::vector<std::string>{SuccessText(stems)}));
        // The cube takes the name of the first dropped file, here "sky_up", and not that of the
        // file for the first face in cube order.
        EXPECT_EQ(Names<Texture>(), c.textures);
        EXPECT_EQ(Names<Font>(), c.fonts);
        for (const std::string& name : c.textures) {
            const Texture* texture = Find<Texture>(name);
            ASSERT_NE(texture, nullptr);
            EXPECT_EQ(TextureTarget(*texture), c.cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D) << name;
            // The cache path follows the same rule as the name: a cube dropped with "sky_up.png"
            // first is stored in "sky_up.dds".
            EXPECT_EQ(texture->GetFilePath(), fs::path("Resources/Texture") / (name + ".dds"));
            EXPECT_TRUE(fs::exists(texture->GetFilePath())) << name;
        }
    }
}

TEST_F(ResourceImportTest, EachCubePathTakesTheFirstFacePartItHoldsAndUnclaimedFacesTakeTheFirstPath) {
    // Colours that DXT1 keeps exactly, one per file.
    const struct {
        const char* file;
        std::array<unsigned char, 4> colour;
    } files[] = {
        {"a_ft_bk.png", {255, 0, 0, 255}},  // claims +X only: "_ft" comes first in face order
        {"b_ft.png", {0, 255, 0, 255}},     // claims +X again and keeps it
        {"c_up.png", {0, 0, 255, 255}},     {"d_dn.png", {255, 255, 0, 255}},
        {"e_rt.png", {0, 255, 255, 255}},   {"f_lf.png", {255, 0, 255, 255}},
    };
    std::vector<fs::path> paths;
    // The images are written straight into the resource folder and passed to ImportTexture, so the
    // copy and the questions of a drop play no part here.
    for (const auto& f : files) paths.push_back(Image(std::string("Resources/Texture/") + f.file, f.colour));
    Manager().ImportTexture(paths);

    const Texture* cube = Find<Texture>("a_ft_bk");
    ASSERT_NE(cube, nullptr);
    ASSERT_EQ(TextureTarget(*cube), GL_TEXTURE_CUBE_MAP);
    EXPECT_EQ(cube->GetFilePath(), fs::path("Resources/Texture/a_ft_bk.dds"));
    // +X, -X, +Y, -Y, +Z, -Z: b, a (no file claims -X), c, d, e, f.
    const int expected[6] = {1, 0, 2, 3, 4, 5};
    // Reading a face back needs the cube bound to its own target; the loop then adds 0 to 5 to the
    // +X constant, which GL numbers in the order +X, -X, +Y, -Y, +Z, -Z.
    glBindTexture(GL_TEXTURE_CUBE_MAP, cube->GetTextureName());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (int face = 0; face < 6; ++face) {
        // Room for 4 x 4 pixels of four bytes, 64 in all. glGetTexImage writes the whole level, so
        // larger test images would need a larger buffer.
        std::vector<unsigned char> pixels(4 * 4 * 4);
        glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        // For face 1 the table gives index 0, the red of "a_ft_bk.png": its "_bk" was not used
        // because "_ft" was found first, and the unclaimed face then fell back to the first path.
        const auto& colour = files[expected[face]].colour;
        EXPECT_EQ((std::array<unsigned char, 3>{pixels[0], pixels[1], pixels[2]}),
                  (std::array<unsigned char, 3>{colour[0], colour[1], colour[2]}))
            << "face " << face;
    }
}

// The cube decision looks at the number of files and their names, not at their kind, so six sounds
// reach the texture conversion.
TEST_F(ResourceImportTest, SixSoundsNamedWithTheFacePartsGoToTheCubeConversion) {
    std::vector<fs::path> dropped;
    // "_ft" comes first, so "wind_ft.ogg" gives the texture its name and is also the file named in
    // the decoding error.
    for (const char* part : {"_ft", "_bk", "_up", "_dn", "_rt", "_lf"}) dropped.push_back(Sound(std::string("drop/wind") + part + ".ogg"));
    CaptureStdout out;
    const auto boxes = Drop(dropped);
    EXPECT_EQ(out.Stop(), "ERROR: Failed to convert cube map - Resources/Audio/wind_ft.ogg could not be decoded.\n");
    EXPECT_EQ(Texts(boxes), (std::vector<std::string>{
                                SuccessText({"wind_ft", "wind_bk", "wind_up", "wind_dn", "wind_rt", "wind_lf"})}));
    // One texture (the conversion refused it, it stays catalogued) and no sound.
    EXPECT_EQ(Names<Texture>(), (std::set<std::string>{"wind_ft"}));
    EXPECT_TRUE(Names<AudioResource>().empty());
    // Six entries are just the copied sounds: the extension still chose the audio folder, and the
    // failed conversion left no cache file beside them.
    EXPECT_EQ(FolderFiles("Resources/Audio").size(), 6u);
}

// A .dds needs no conversion, so the copy itself is the file the texture loads. The test then
// drops the same name twice more, answering No and then Yes.
TEST_F(ResourceImportTest, ADroppedDdsIsLoadedAsCopiedAndAnExistingNameIsAskedAbout) {
    WriteTextureFile("drop/stone.dds");
    const std::string first = m_Dir.ReadFile("drop/stone.dds");
    EXPECT_EQ(Texts(Drop(Paths({"drop/stone.dds"}))), (std::vector<std::string>{SuccessText({"stone"})}));
    const Texture* stone = Find<Texture>("stone");
    ASSERT_NE(stone, nullptr);
    EXPECT_EQ(stone->GetFilePath(), fs::path("Resources/Texture/stone.dds"));
    EXPECT_EQ(stone->GetLoadState(), 2);
    EXPECT_EQ(TextureTarget(*stone), GL_TEXTURE_2D);
    // The folder holds a single file, which shows that no second cache was made.
    EXPECT_EQ(FolderFiles("Resources/Texture"), (std::set<std::string>{"stone.dds"}));

    // The same name again, from a changed file: No keeps the old copy and refuses the file.
    m_Dir.WriteFile("drop/stone.dds", first + std::string(8, '\x7f'));
    // The reply must be queued before the drop that asks for it. The dropped file is now eight
    // bytes longer than the copy, so the byte checks below can tell which of the two is in the
    // folder.
    Answer({MessageBoxResult::No});
    auto boxes = Drop(Paths({"drop/stone.dds"}));
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, QuestionText("stone.dds"));
    EXPECT_EQ(boxes[0].caption, "Error");
    EXPECT_EQ(boxes[0].buttons, MessageBoxButtons::YesNo);
    EXPECT_EQ(boxes[0].owner, testing_support::TestWindow());
    // A No counts as a refusal, so the file is listed in the refusal box after the question.
    EXPECT_EQ(boxes[1].text, RefusalText({"drop/stone.dds"}));
    EXPECT_EQ(m_Dir.ReadFile("Resources/Texture/stone.dds"), first);
    EXPECT_EQ(Names<Texture>(), (std::set<std::string>{"stone"}));

    // Yes overwrites it and imports it again under a free name.
    Answer({MessageBoxResult::Yes});
    EXPECT_EQ(Texts(Drop(Paths({"drop/stone.dds"}))),
              (std::vector<std::string>{QuestionText("stone.dds"), SuccessText({"stone"})}));
    EXPECT_EQ(m_Dir.ReadFile("Resources/Texture/stone.dds"), m_Dir.ReadFile("drop/stone.dds"));
    // The overwrite does not reuse the old resource: "stone" stays and the new import becomes
    // "stone(1)". Both names refer to the one file on disk.
    EXPECT_EQ(Names<Texture>(), (std::set<std::string>{"stone", "stone(1)"}));
    EXPECT_EQ(FolderFiles("Resources/Texture"), (std::set<std::string>{"stone.dds"}));
}

// A model can yield two resources from one file. The mesh is named first and takes "robot"; names
// are shared between the kinds, so the animation set becomes "robot(1)".
TEST_F(ResourceImportTest, AModelMakesAMeshAndAnAnimationSetForWhatItHolds) {
    const struct {
        const char* name;
        bool geometry, animation;
        std::set<std::string> meshes, sets;
        std::set<std::string> files;
    } cases[] = {
        {"crate", true, false, {"crate"}, {}, {"crate.dae", "crate.mesh"}},
        {"robot", true, true, {"robot"}, {"robot(1)"}, {"robot.dae", "robot.mesh", "robot.anim"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        const fs::path dropped = Model(std::string("drop/") + c.name + ".dae", c.geometry, c.animation);
        EXPECT_EQ(Texts(Drop({dropped})), (std::vector<std::string>{SuccessText({c.name})}));
        EXPECT_EQ(Names<Mesh>(), c.meshes);
        EXPECT_EQ(Names<AnimationSet>(), c.sets);
        EXPECT_EQ(FolderFiles("Resources/Models"), c.files);
        for (const std::string& name : c.meshes) {
            const Mesh* mesh = Find<Mesh>(name);
            ASSERT_NE(mesh, nullptr);
            // The path is built from the file's stem and not from the resource's name, which
            // matters for the set below: "robot(1)" is stored in "robot.anim".
            EXPECT_EQ(mesh->GetFilePath(), fs::path("Resources/Models") / (std::string(c.name) + ".mesh"));
            EXPECT_EQ(mesh->GetIndices().size(), 3u);
        }
        for (const std::string& name : c.sets) {
            AnimationSet* set = Find<AnimationSet>(name);
            ASSERT_NE(set, nullptr);
            EXPECT_EQ(set->GetFilePath(), fs::path("Resources/Models") / (std::string(c.name) + ".anim"));
            EXPECT_EQ(set->m_Names, std::vector<std::string>{"Wave"});
        }
    }
}

TEST_F(ResourceImportTest, AnAnimationWithoutAMeshMakesOnlyAnAnimationSet) {
    // The dropped-model preset removes every mesh-less scene read from a file ("No meshes
    // remaining"), so the scene is built here.
    std::unique_ptr<aiScene> scene(animation_tests::MakeScene({{"Wave", 25.0, 10.0, {{"arm"}}}}));
    // The scene stays owned by the unique_ptr here, so the import must neither delete it nor keep
    // a pointer to it. The path only supplies the name and the folder for the files written.
    EXPECT_TRUE(Manager().ImportModelScene("Resources/Models/wave.dae", scene.get()));
    EXPECT_TRUE(Names<Mesh>().empty());
    EXPECT_EQ(Names<AnimationSet>(), (std::set<std::string>{"wave"}));
    EXPECT_EQ(Find<AnimationSet>("wave")->GetFilePath(), fs::path("Resources/Models/wave.anim"));
    EXPECT_TRUE(fs::exists("Resources/Models/wave.anim"));

    // A scene with neither makes nothing.
    std::unique_ptr<aiScene> empty(animation_tests::MakeScene({}));
    CaptureStdout out;
    // The false result is what a caller can act on; the printed line gives the reason. The
    // catalogue check after it shows that no empty set was added.
    EXPECT_FALSE(Manager().ImportModelScene("Resources/Models/empty.dae", empty.get()));
    EXPECT_EQ(out.Stop(), "RESOURCE MANAGER : FAIL - Model Resources/Models/empty.dae holds no mesh and no animation\n");
    EXPECT_EQ(Names<AnimationSet>(), (std::set<std::string>{"wave"}));
}

// Broken text and a model with animation alone both fail in the importer, which runs after the
// copy. The good image between them shows that one refusal does not stop the rest of the drop.
TEST_F(ResourceImportTest, AModelTheImporterCannotReadIsRefusedAndItsCopyStays) {
    Write("drop/broken.dae", "<COLLADA>not a model");
    Model("drop/wave.dae", false, true);
    Image("drop/rock.png");
    CaptureStdout out;
    const auto boxes = Drop(Paths({"drop/broken.dae", "drop/rock.png", "drop/wave.dae"}));
    // ErrorOf reads the copies in the resource folder, not the dropped files, so this comparison
    // also relies on the copies still being there after the refusal.
    EXPECT_EQ(out.Stop(),
              "RESOURCE MANAGER : FAIL - Cannot import model Resources/Models/broken.dae : " +
                  ErrorOf("Resources/Models/broken.dae") + "\n" +
                  "RESOURCE MANAGER : FAIL - Cannot import model Resources/Models/wave.dae : " + ErrorOf("Resources/Models/wave.dae") +
                  "\n");
    // Refused after the copy: listed as dropped, after the files refused before it.
    EXPECT_EQ(Texts(boxes), (std::vector<std::string>{RefusalText({"drop/broken.dae", "drop/wave.dae"}),
                                                      SuccessText({"rock"})}));
    EXPECT_TRUE(Names<Mesh>().empty());
    EXPECT_TRUE(Names<AnimationSet>().empty());
    EXPECT_EQ(FolderFiles("Resources/Models"), (std::set<std::string>{"broken.dae", "wave.dae"}));
}

// The sound loads into the current AudioSystem, so an instance has to be set before the drop.
// Preferences are reset at both ends to keep their state from passing between tests.
TEST_F(ResourceImportTest, SoundsAndFontsAreCreatedAndLoadedUnderFreeNames) {
    PlayerPref::ResetForTesting();
    AudioSystemOptions options;
    options.output = platform::sound::SoundOutput::Loopback;
    options.sampleRate = 44100;
    auto audio = std::make_unique<AudioSystem>(options);
    AudioSystem::SetInstance(audio.get());

    FontFile("drop/arial.ttf");
    Sound("drop/tone.ogg");
    CaptureStdout out;
    EXPECT_EQ(Texts(Drop(Paths({"drop/arial.ttf", "drop/tone.ogg"}))), (std::vector<std::string>{SuccessText({"arial", "tone"})}));
    // Stopping the capture here keeps the output of the later font drop out of the comparison.
    // Only the sound prints a line; the font loads silently.
    EXPECT_EQ(out.Stop(), "AUDIO SYSTEM : Pass - Audio creation : tone\n");
    const Font* arial = Find<Font>("arial");
    ASSERT_NE(arial, nullptr);
    EXPECT_EQ(arial->GetFilePath(), fs::path("Resources/Fonts/arial.ttf"));
    EXPECT_NE(arial->GetAtlasTexture(), 0u);
    const AudioResource* tone = Find<AudioResource>("tone");
    ASSERT_NE(tone, nullptr);
    EXPECT_EQ(tone->GetFilePath(), fs::path("Resources/Audio/tone.ogg"));
    EXPECT_EQ(tone->GetLoadState(), 2);
    // The audio system registers the sound under the resource's name, not its path.
    EXPECT_EQ(audio->sounds_.count("tone"), 1u);

    // Again, with Yes: the font takes the next free name.
    Answer({MessageBoxResult::Yes});
    EXPECT_EQ(Texts(Drop(Paths({"drop/arial.ttf"}))),
              (std::vector<std::string>{QuestionText("arial.ttf"), SuccessText({"arial"})}));
    EXPECT_EQ(Names<Font>(), (std::set<std::string>{"arial", "arial(1)"}));

    // The order matters. The manager belongs to the fixture and would outlive the local audio
    // system, so it is destroyed first, while the system its sounds were loaded into still exists.
    // The instance pointer is cleared before the object it refers to is deleted.
    m_Manager.reset();
    AudioSystem::SetInstance(nullptr);
    audio.reset();
    PlayerPref::ResetForTesting();
}

TEST_F(ResourceImportTest, AFileDroppedFromItsOwnFolderIsNotCopiedOntoItself) {
    Image("Resources/Texture/rock.png");
    const std::string image = m_Dir.ReadFile("Resources/Texture/rock.png");
    // Taken before the first drop, as the bytes alone could not show a copy of the file onto
    // itself.
    const auto inode = Inode("Resources/Texture/rock.png");
    // Through a link as well as by its own path.
    fs::create_directory_symlink(fs::absolute("Resources/Texture"), "link");
    // The first pass imports "rock" and the second, through the link, "rock(1)". The question
    // still comes both times because the name exists in the folder. By the second pass "rock.dds"
    // exists too, yet a single question is asked, about the dropped name.
    for (const char* path : {"Resources/Texture/rock.png", "link/rock.png"}) {
        SCOPED_TRACE(path);
        Answer({MessageBoxResult::Yes});
        EXPECT_EQ(Texts(Drop(Paths({path}))), (std::vector<std::string>{QuestionText("rock.png"), SuccessText({"rock"})}));
        EXPECT_EQ(m_Dir.ReadFile("Resources/Texture/rock.png"), image);
        EXPECT_EQ(Inode("Resources/Texture/rock.png"), inode) << "the file was not copied at all";
    }
    EXPECT_EQ(Names<Texture>(), (std::set<std::string>{"rock", "rock(1)"}));
    // The second import shares the first one's cache: the number in the resource name does not
    // reach the file name.
    EXPECT_EQ(Find<Texture>("rock(1)")->GetFilePath(), fs::path("Resources/Texture/rock.dds"));
    EXPECT_EQ(FolderFiles("Resources/Texture"), (std::set<std::string>{"rock.png", "rock.dds"}));
}

// Two source files with the same stem but different extensions write the same cache, so the second
// would silently replace the first one's result. The pairs that differ in case, such as
// "crate.dae" and "crate.DAE", are two files only on a file system that tells case apart.
TEST_F(ResourceImportTest, ACacheFileTheConversionWouldReplaceIsAskedAbout) {
    struct File {
        std::string name;
        bool geometry = false, animation = false;  // for models
    };
    const struct {
        const char* name;
        File first, second;
        // Lists the caches the second file would write, not those that exist. In the last case
        // "still.anim" is there from the first model, but the second has no animation, so only
        // "still.mesh" is asked about.
        std::vector<std::string> caches;  // asked about, in order
    } cases[] = {
        {"texture", {"rock.png"}, {"rock.jpg"}, {"Resources/Texture/rock.dds"}},
        {"upper-case dds", {"slab.png"}, {"slab.DDS"}, {"Resources/Texture/slab.dds"}},
        {"mesh", {"crate.dae", true}, {"crate.DAE", true}, {"Resources/Models/crate.mesh"}},
        {"mesh and animation", {"robot.dae", true, true}, {"robot.DAE", true, true},
         {"Resources/Models/robot.mesh", "Resources/Models/robot.anim"}},
        {"a model without animations", {"still.dae", true, true}, {"still.DAE", true}, {"Resources/Models/still.mesh"}},
    };
    // Creates the file in the drop folder with the writer its extension calls for. The two flags
    // matter for models only; any other name gets an image of a fixed colour.
    auto make = [&](const File& file) {
        const std::string path = "drop/" + file.name;
        const std::string extension = fs::path(path).extension().string();
        if (extension == ".DDS") {
            WriteTextureFile(path);
        } else if (extension == ".dae" || extension == ".DAE") {
            Model(path, file.geometry, file.animation);
        } else {
            Image(path, {10, 200, 10, 255});
        }
        return fs::path(path);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        const fs::path first = make(c.first);
        Drop({first});
        // The cache bytes are saved after the first import, which creates them, and before the
        // second file is dropped.
        std::vector<std::string> before, questions;
        for (const std::string& cache : c.caches) {
            before.push_back(m_Dir.ReadFile(cache));
            questions.push_back(QuestionText(fs::path(cache).filename().string()));
        }
        const fs::path second = make(c.second);
        // The copy keeps the dropped name and lands in the folder of the caches, so "slab.DDS"
        // would stand beside "slab.dds".
        const fs::path copy = fs::path(c.caches[0]).parent_path() / c.second.name;
        const std::string secondStem = fs::path(c.second.name).stem().string();

        // No to the first question: nothing is copied and every cache stays as it was.
        Answer({MessageBoxResult::No});
        // The first No ends the questions: for "robot.DAE" the box about "robot.mesh" appears and
        // the one about "robot.anim" does not.
        EXPECT_EQ(Texts(Drop({second})), (std::vector<std::string>{questions[0], RefusalText({second.string()})}));
        EXPECT_FALSE(fs::exists(copy));
        for (std::size_t i = 0; i < c.caches.size(); ++i) EXPECT_EQ(m_Dir.ReadFile(c.caches[i]), before[i]);

        // Yes to each: the file is imported.
        for (std::size_t i = 0; i < questions.size(); ++i) Answer({MessageBoxResult::Yes});
        // With Yes the questions come in cache order and the success box last. For "robot.DAE"
        // that makes three boxes: mesh, animation, success.
        std::vector<std::string> expected = questions;
        expected.push_back(SuccessText({secondStem}));
        EXPECT_EQ(Texts(Drop({second})), expected);
        EXPECT_TRUE(fs::exists(copy));

        // The first file dropped again asks one question, about its own name.
        Answer({MessageBoxResult::Yes});
        // The caches exist now as well, but a file whose own name is already in the folder gets
        // just the question about that name, so one queued reply is enough.
        EXPECT_EQ(Texts(Drop({first})), (std::vector<std::string>{QuestionText(c.first.name),
                                                                  SuccessText({fs::path(c.first.name).stem().string()})}));
    }
}

// The questions about caches come once the drop is known to make a cube: the cube writes one file,
// beside its first face, and the 2D caches of the other faces are never written.
TEST_F(ResourceImportTest, ASixFaceDropAsksOnlyAboutTheCubesOwnCache) {
    // "sky_bk.png" is first, so the cube is named "sky_bk" and its one output is "sky_bk.dds".
    const std::vector<std::string> faces = {"sky_bk.png", "sky_dn.png", "sky_ft.png", "sky_lf.png", "sky_rt.png", "sky_up.png"};
    const std::vector<std::string> stems = {"sky_bk", "sky_dn", "sky_ft", "sky_lf", "sky_rt", "sky_up"};
    std::vector<fs::path> dropped;
    for (const std::string& face : faces) dropped.push_back(Image("drop/" + face));
    std::vector<std::string> droppedNames(dropped.begin(), dropped.end());
    // Lists the folder without the two caches this test puts there, which leaves the copied face
    // images.
    auto copies = [&] {
        std::set<std::string> names = FolderFiles("Resources/Texture");
        for (const char* cache : {"sky_ft.dds", "sky_bk.dds"}) names.erase(cache);
        return names;
    };

    // A 2D cache of another face is there: no question, one cube, and that file stays as it was.
    WriteTextureFile("Resources/Texture/sky_ft.dds");
    const std::string other = m_Dir.ReadFile("Resources/Texture/sky_ft.dds");
    EXPECT_EQ(Texts(Drop(dropped)), (std::vector<std::string>{SuccessText(stems)}));
    EXPECT_EQ(Names<Texture>(), (std::set<std::string>{"sky_bk"}));
    EXPECT_EQ(TextureTarget(*Find<Texture>("sky_bk")), GL_TEXTURE_CUBE_MAP);
    EXPECT_EQ(m_Dir.ReadFile("Resources/Texture/sky_ft.dds"), other);

    // The cube's own cache is there: one question about it. No refuses all six and takes the new
    // copies away; the cache stays as it was.
    Restart();
    WriteTextureFile("Resources/Texture/sky_bk.dds");
    const std::string cache = m_Dir.ReadFile("Resources/Texture/sky_bk.dds");
    Answer({MessageBoxResult::No});
    // A single No refuses all six files, since a cube cannot be made from some of its faces. The
    // refusal lists the paths as dropped, in drop order.
    EXPECT_EQ(Texts(Drop(dropped)), (std::vector<std::string>{QuestionText("sky_bk.dds"), RefusalText(droppedNames)}));
    EXPECT_TRUE(Names<Texture>().empty());
    // The copies are made before this question is asked, so a No has to remove them again.
    EXPECT_TRUE(copies().empty());
    EXPECT_EQ(m_Dir.ReadFile("Resources/Texture/sky_bk.dds"), cache);

    Answer({MessageBoxResult::Yes});
    // No restart is needed before this drop. Had the refused copies stayed in the folder, there
    // would be questions about the six image names here too.
    EXPECT_EQ(Texts(Drop(dropped)), (std::vector<std::string>{QuestionText("sky_bk.dds"), SuccessText(stems)}));
    EXPECT_EQ(TextureTarget(*Find<Texture>("sky_bk")), GL_TEXTURE_CUBE_MAP);
    EXPECT_EQ(copies().size(), 6u);
}

// On POSIX a backslash is an ordinary character in a file name, so both images can be created and
// "..\rock.png" is one name, not a path. They are refused without a question and before anything
// is copied.
TEST_F(ResourceImportTest, ANameHoldingABackslashIsRefused) {
    Image("drop/a\\b.png");
    Image("drop/..\\rock.png");
    EXPECT_EQ(Texts(Drop(Paths({"drop/a\\b.png", "drop/..\\rock.png"}))),
              (std::vector<std::string>{RefusalText({"drop/a\\b.png", "drop/..\\rock.png"})}));
    EXPECT_TRUE(fs::is_empty("Resources/Texture"));
    EXPECT_TRUE(Names<Texture>().empty());
}

TEST_F(ResourceImportTest, AFailedCopyRefusesTheFileAndKeepsTheOldOneWhole) {
    Image("Resources/Texture/rock.png");
    // Kept for the comparison at the end, which shows that a failed overwrite leaves the old image
    // as it was, even after a Yes.
    const std::string old = m_Dir.ReadFile("Resources/Texture/rock.png");
    fs::create_directories("drop/rock.png");  // a folder: its bytes cannot be read
    Sound("drop/tone.ogg");
    // fs::remove deletes a folder only when it is empty, which holds as no sound has been imported
    // yet. With a plain file in its place, no path below "Resources/Audio" can be created.
    fs::remove("Resources/Audio");
    m_Dir.WriteFile("Resources/Audio", "a file where the folder should be");

    // One reply is enough: "rock.png" exists and is asked about, while "tone.ogg" has no earlier
    // copy and goes straight to the failing copy.
    Answer({MessageBoxResult::Yes});
    CaptureStdout out;
    const auto boxes = Drop(Paths({"drop/rock.png", "drop/tone.ogg"}));
    const std::string printed = out.Stop();
    EXPECT_EQ(Texts(boxes), (std::vector<std::string>{QuestionText("rock.png"),
                                                      RefusalText({"drop/rock.png", "drop/tone.ogg"})}));
    // Only the start of each line is searched for, so the reason printed after the two paths is
    // left unchecked.
    EXPECT_NE(printed.find("RESOURCE MANAGER : FAIL - Cannot copy drop/rock.png to Resources/Texture/rock.png"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("RESOURCE MANAGER : FAIL - Cannot copy drop/tone.ogg to Resources/Audio/tone.ogg"),
              std::string::npos)
        << printed;
    EXPECT_EQ(m_Dir.ReadFile("Resources/Texture/rock.png"), old);
    // The single name also shows that no "rock.dds" was made: a failed copy stops the import
    // before the conversion.
    EXPECT_EQ(FolderFiles("Resources/Texture"), (std::set<std::string>{"rock.png"})) << "no temporary file is left";
    EXPECT_TRUE(Names<Texture>().empty());
    EXPECT_TRUE(Names<AudioResource>().empty());
}

}  // namespace
