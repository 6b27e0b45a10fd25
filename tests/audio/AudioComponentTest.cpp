// The audio components and the sound resource: their reflections, level files through the real
// loader and catalogue, the main-listener rules, and loading and unloading sounds.
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "AudioTestFixture.h"
#include "audio/AudioResource.h"
#include "resources/ResourceManager.h"
#include "scene/ComponentRegistry.h"
#include "scene/LevelLoader.h"
#include "scene/Reflection.h"
#include "support/CaptureStdout.h"

namespace audio_test {
namespace {

using testing_support::CaptureStdout;

// ---------------------------------------------------------------------------------------------
// Reflections

TEST(AudioComponentReflection, BothClassesAreCreatableWithTheirDottedPropertiesInOrder) {
    // One expected property. The member is the full dotted path as the reflection reports it, and
    // the offset counts from the start of the component, even for members nested in info_.
    struct Row {
        const char* member;
        std::string_view type;
        std::size_t offset;
        std::size_t size;
    };
    const AudioEmitter emitter(nullptr);
    // Subtracting addresses adds up the nesting by itself: if info_ began at byte 40 and a member
    // lay 8 bytes into it, the result would be 48. Expected offsets thus follow the real layout
    // and need no change when members move.
    const auto at = [&emitter](const void* member) {
        return static_cast<std::size_t>(static_cast<const char*>(member) - reinterpret_cast<const char*>(&emitter));
    };
    const AudioInfo& info = emitter.info_;
    // Rows are compared by index, so their order is part of the check. channelGroupName_ comes
    // second, in the midst of the info_ members, so the order is that of the property list and not
    // of the nesting. The literal sizes 1 and 4 also pin the width of each bool, int and float.
    const std::vector<Row> emitterRows = {
        {"info_.audioClipName_", type_names::kString, at(&info.audioClipName_), sizeof(std::string)},
        {"channelGroupName_", type_names::kString, at(&emitter.channelGroupName_), sizeof(std::string)},
        {"info_.mute_", type_names::kBool, at(&info.mute_), 1},
        {"info_.volume_", type_names::kFloat, at(&info.volume_), 4},
        {"info_.pitch_", type_names::kFloat, at(&info.pitch_), 4},
        {"info_.loop_", type_names::kBool, at(&info.loop_), 1},
        {"info_.loopCount_", type_names::kInt, at(&info.loopCount_), 4},
        {"info_.minDistance3D_", type_names::kFloat, at(&info.minDistance3D_), 4},
        {"info_.maxDistance3D_", type_names::kFloat, at(&info.maxDistance3D_), 4},
    };
    const AudioListener listener(nullptr);
    const std::vector<Row> listenerRows = {
        {"isMain_", type_names::kBool,
         static_cast<std::size_t>(reinterpret_cast<const char*>(&listener.isMain_) -
                                  reinterpret_cast<const char*>(&listener)),
         1},
    };
    // Both classes run through the same checks; the pairs hold copies of the row lists.
    for (const auto& [name, rows] : {std::pair{"AudioEmitter", emitterRows}, std::pair{"AudioListener", listenerRows}}) {
        SCOPED_TRACE(name);
        ComponentReflection* reflection = ComponentRegistry::FindReflection(name);
        // Asserted, because the pointer is dereferenced just below.
        ASSERT_NE(reflection, nullptr);
        ASSERT_NE(ComponentRegistry::FindFactory(name), nullptr);
        EXPECT_TRUE(reflection->IsInstantiable());
        ASSERT_EQ(reflection->GetBases().size(), 1u);
        EXPECT_EQ(reflection->GetBases()[0].m_ClassName, "IComponent");
        const std::vector<PropertyInfo> properties = reflection->GetProperties();
        // The count must match exactly, so a property added to either component needs a row above
        // at its proper place. It also keeps the loop from indexing past the shorter list.
        ASSERT_EQ(properties.size(), rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(properties[i].m_MemberName, rows[i].member);
            EXPECT_EQ(properties[i].m_TypeName, rows[i].type);
            EXPECT_EQ(properties[i].m_Offset, rows[i].offset) << rows[i].member;
            EXPECT_EQ(properties[i].m_Size, rows[i].size) << rows[i].member;
        }
    }
}

TEST_F(AudioTest, NewComponentsHaveTheirDefaultsAndAnObjectMayCarrySeveralEmitters) {
    GameObject* object = Object("O");
    ComponentFactory* factory = ComponentRegistry::FindFactory("AudioEmitter");
    // Add makes a new component on each call, even when the object already has one of that class,
    // while GetOrAdd further down returns the one that was added first.
    auto* first = dynamic_cast<AudioEmitter*>(factory->Add(object));
    auto* second = dynamic_cast<AudioEmitter*>(factory->Add(object));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, first);
    EXPECT_EQ(factory->GetOrAdd(object), first);
    EXPECT_EQ(first->m_Name, "AudioEmitter");
    EXPECT_EQ(first->channelGroupName_, "SFX");
    // A slot index of -1 means that the emitter holds no channel slot, since slot 0 is a valid
    // one.
    EXPECT_EQ(first->slotIndex_, -1);
    EXPECT_FALSE(first->isFading_);
    EXPECT_EQ(first->info_.loopCount_, -1);
    EXPECT_EQ(first->info_.maxDistance3D_, 100.0f);
    auto* listener = dynamic_cast<AudioListener*>(ComponentRegistry::FindFactory("AudioListener")->Add(object));
    ASSERT_NE(listener, nullptr);
    EXPECT_EQ(listener->m_Name, "AudioListener");
}

// ---------------------------------------------------------------------------------------------
// Level files

std::string Property(const std::string& name, std::string_view type, const std::string& value) {
    // Type names may contain angle brackets from templates, which would break the XML attribute,
    // so both are replaced by their entities. The name and the value are inserted as they are and
    // must not contain characters that are special in XML.
    std::string escaped;
    for (char c : type) escaped += c == '<' ? std::string("&lt;") : c == '>' ? std::string("&gt;") : std::string(1, c);
    return "<" + name + " Type=\"" + escaped + "\" Value=\"" + value + "\"/>";
}

// Writes a float as its four bytes in memory order, in decimal, with a comma after each one,
// including the last. On a little-endian machine 0.5f is 3F000000 in hexadecimal and becomes
// "0,0,0,63,", and 1000.0f is 447A0000 and becomes "0,0,122,68,".
std::string FloatBytes(float value) {
    unsigned char bytes[4];
    std::memcpy(bytes, &value, 4);
    std::string text;
    for (unsigned char b : bytes) text += std::to_string(b) + ",";
    return text;
}

// Only five of the nine reflected properties are written; the others stay at the component's
// defaults. A minimum distance of 1000 keeps an emitter near the listener from being attenuated,
// so levels measured in a test depend on the volume alone.
std::string EmitterXml(const std::string& clip, float volume, bool loop) {
    return "<AudioEmitter>" + Property("info_.audioClipName_", type_names::kString, clip) +
           Property("info_.volume_", type_names::kFloat, FloatBytes(volume)) +
           Property("info_.loop_", type_names::kBool, loop ? "1" : "0") +
           Property("info_.minDistance3D_", type_names::kFloat, FloatBytes(1000.0f)) +
           Property("info_.maxDistance3D_", type_names::kFloat, FloatBytes(2000.0f)) + "</AudioEmitter>";
}

std::string ListenerXml(bool isMain) {
    return "<AudioListener>" + Property("isMain_", type_names::kBool, isMain ? "1" : "0") + "</AudioListener>";
}

class AudioLevelTest : public AudioTest {
protected:
    // The level's listeners and emitters are registered with the audio system, so the scene is
    // destroyed before the base fixture tears down.
    void TearDown() override {
        m_Level.reset();
        AudioTest::TearDown();
    }

    // Runs the XML through a real file and the real loader, and returns whatever was printed while
    // loading. The scene itself ends up in m_Level.
    std::string Load(const std::string& xml) {
        m_Dir->WriteFile("Resources/Level.xml", xml);
        CaptureStdout out;
        LoadLevel("Resources/Level.xml", [this](const std::string& name) {
            // The old scene is destroyed before the new one is built. With the assignment alone
            // the new scene would be constructed first, and for a moment both would exist.
            m_Level.reset();
            m_Level = std::make_unique<Scene>(name);
            // The loader gets a plain pointer, and ownership stays with m_Level.
            return m_Level.get();
        });
        return out.Stop();
    }

    template <typename T>
    T* Find(const std::string& objectName) {
        // Needs a level that is already loaded. Only the first layer is searched, and when several
        // objects share the name the first one counts; an unknown object name gives null.
        Layer* layer = m_Level->GetLayers().at(0);
        std::vector<GameObject*> objects = layer->GetObjectsListByName(objectName);
        return objects.empty() ? nullptr : objects[0]->GetComponent<T>();
    }

    std::unique_ptr<Scene> m_Level;
};

TEST_F(AudioLevelTest, ALevelWithTwoListenersAndAnUnknownClipLoadsThroughTheCatalogueAndPlays) {
    // The sound comes from the catalogue, as the game loads it.
    WriteTone("Resources/Audio/Chime.wav", 1.0);
    // The catalogue has to be on disk before the ResourceManager is constructed, because the
    // constructor is what loads it.
    m_Dir->WriteFile("Resources/Resource.xml",
                     "<ResourceData><Confiq/><Resources><Audio GUID=\"7\"><Name>Chime</Name>"
                     "<Filepath>Resources/Audio/Chime.wav</Filepath></Audio></Resources></ResourceData>\n");
    CaptureStdout catalogueOut;
    auto resources = std::make_unique<ResourceManager>();
    // The creation line was printed while the manager was being constructed, which shows that the
    // sound was registered from the catalogue and not by the test.
    EXPECT_NE(catalogueOut.Stop().find("AUDIO SYSTEM : Pass - Audio creation : Chime\n"), std::string::npos);

    const std::string output = Load(
        "<Level><Main>"
        "<First><Transform/>" + ListenerXml(true) + "</First>"
        "<Second><Transform/>" + ListenerXml(false) + "</Second>"
        "<Bell><Transform/>" + EmitterXml("Chime", 0.5f, true) + "</Bell>"
        "<Mute><Transform/>" + EmitterXml("NoSuchClip", 0.5f, false) + "</Mute>"
        "</Main></Level>");
    // A clip name that is not registered must pass without a message, and nothing else in the
    // audio system may complain during the load either.
    EXPECT_EQ(output.find("AUDIO SYSTEM"), std::string::npos) << output;

    // The last listener created ends up the main one, whatever the file's flags.
    auto* first = Find<AudioListener>("First");
    auto* second = Find<AudioListener>("Second");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Listeners are kept in order of creation, which the rules for handing on the main role depend
    // on.
    EXPECT_EQ(m_Audio->listeners_, (std::vector<AudioListener*>{first, second}));
    EXPECT_EQ(m_Audio->mainListener_, second);
    // The file marked First as main and Second as not, and the outcome is the reverse for both.
    EXPECT_FALSE(first->isMain_);
    EXPECT_TRUE(second->isMain_);

    auto* bell = Find<AudioEmitter>("Bell");
    auto* mute = Find<AudioEmitter>("Mute");
    ASSERT_NE(bell, nullptr);
    ASSERT_NE(mute, nullptr);
    EXPECT_EQ(bell->info_.audioClipName_, "Chime");
    // The unknown name was already cleared while loading, so the emitter has no clip to look up
    // and playing it takes no slot.
    EXPECT_EQ(mute->info_.audioClipName_, "");
    m_Audio->Play(mute);
    EXPECT_EQ(mute->slotIndex_, -1);

    // The file's settings are what the first play uses: half volume, looping past the sound's end.
    m_Audio->Play(bell);
    const float level = Frame(1.0f / 60.0f, 0.2).Peak();
    // Together with the 0.2 seconds before it, this passes the end of the 1.0 second sound, so a
    // level measured afterwards can only come from looping.
    Render(1.0);
    EXPECT_GT(level, 0.1f);
    EXPECT_NEAR(Frame(1.0f / 60.0f, 0.2).Peak(), level, 0.01f);
    // The bell gets slot 0 because the attempt to play the other emitter took none.
    EXPECT_EQ(bell->slotIndex_, 0);
    bell->Stop();
    EXPECT_EQ(bell->info_.volume_, 1.0f);  // back at the defaults after its sound

    // The scene goes first, while the sounds its emitters may refer to are still registered. The
    // capture keeps whatever the manager prints on destruction out of the test output.
    m_Level.reset();
    CaptureStdout quiet;
    resources.reset();
}

TEST_F(AudioLevelTest, ListenersAddedToALoadedSceneOrDestroyedMoveTheMainRole) {
    Load("<Level><Main><A><Transform/>" + ListenerXml(true) + "</A><B><Transform/>" + ListenerXml(true) +
         "</B><C><Transform/>" + ListenerXml(true) + "</C></Main></Level>");
    auto* a = Find<AudioListener>("A");
    auto* b = Find<AudioListener>("B");
    auto* c = Find<AudioListener>("C");
    // All three were flagged as main in the file, and the one loaded last wins.
    ASSERT_EQ(m_Audio->mainListener_, c);

    // A new one in the loaded scene takes the role and clears the previous one's flag.
    Layer* layer = m_Level->GetLayers().at(0);
    GameObject* d = layer->Create("D");
    auto* dListener = d->AddComponent<AudioListener>();
    EXPECT_EQ(m_Audio->mainListener_, dListener);
    EXPECT_TRUE(dListener->isMain_);
    EXPECT_FALSE(c->isMain_);

    // Destroying the main listener hands the role to the last remaining one.
    d->Destroy();
    // Destroy only marks the object; the deletion, and with it the handover of the role, happens
    // at the end of the frame.
    layer->EndFrame();
    EXPECT_EQ(m_Audio->listeners_, (std::vector<AudioListener*>{a, b, c}));
    EXPECT_EQ(m_Audio->mainListener_, c);
    EXPECT_TRUE(c->isMain_);

    // SetMain(false) hands the role to the last other listener even when it was not main, and the
    // displaced listener keeps its flag.
    a->SetMain(false);
    // The last listener other than a is c, which was already main, so nothing changes.
    EXPECT_EQ(m_Audio->mainListener_, c);
    // Now c gives the role up itself. The list is a, b, c, so the last one that is not c is b.
    c->SetMain(false);
    EXPECT_EQ(m_Audio->mainListener_, b);
    EXPECT_TRUE(b->isMain_);
    a->SetMain(true);
    EXPECT_FALSE(b->isMain_);

    // A removed listener leaves the list when it is deleted at the end of the frame.
    Find<AudioListener>("B")->m_OwnerObject->RemoveComponent<AudioListener>();
    // RemoveComponent is deferred in the same way as Destroy, so the list is checked only after
    // this call.
    layer->EndFrame();
    EXPECT_EQ(m_Audio->listeners_, (std::vector<AudioListener*>{a, c}));
}

// ---------------------------------------------------------------------------------------------
// The listener's place

TEST_F(AudioTest, WithoutAMainListenerTheSoundIsHeardFromTheOriginFacingForward) {
    LoadTone("tone", 2.0);
    // A sound straight ahead of the listener's object, which is far to the right of the origin.
    AudioEmitter* emitter = Emitter("tone", {50.0f, 0.0f, 10.0f});
    // The listener stands at (50, 0, 0) and the sound at (50, 0, 10), so it is 10 units straight
    // ahead and must be equally loud in both channels.
    auto* listener = Object("Ears", {50.0f, 0.0f, 0.0f})->AddComponent<AudioListener>();
    m_Audio->Play(emitter);
    const Mix ahead = Frame(1.0f / 60.0f, 0.1);
    EXPECT_NEAR(ahead.Peak(0), ahead.Peak(1), 0.01f);

    // There is no other listener to take over, so the role stays empty.
    listener->SetMain(false);
    EXPECT_EQ(m_Audio->mainListener_, nullptr);
    const Mix fromOrigin = Frame(1.0f / 60.0f, 0.1);
    // Seen from the origin, the sound at (50, 0, 10) lies about 79 degrees to the right, since the
    // arctangent of 50 / 10 is 78.7. The right channel must therefore clearly dominate.
    EXPECT_GT(fromOrigin.Peak(1), 2.0f * fromOrigin.Peak(0));
}

TEST_F(AudioTest, AMainListenerOutsideAnyLayerGivesTheRoleUpWhenDestroyed) {
    AudioListener* inLayer = Object("Ears")->AddComponent<AudioListener>();
    {
        // An archetype's prototype: outside any layer, so never listed, but made main by its
        // post-load step.
        GameObject prototype(nullptr, 0);
        auto* listener = prototype.AddComponent<AudioListener>();
        // Adding the component neither listed it nor gave it the main role, because the owning
        // object has no layer.
        EXPECT_EQ(m_Audio->listeners_, (std::vector<AudioListener*>{inLayer}));
        listener->isMain_ = true;
        // The flag alone changes nothing in the audio system; this step reads it, claims the role
        // and clears the flag of the previous main listener.
        prototype.PostLoadInit();
        EXPECT_EQ(m_Audio->mainListener_, listener);
        EXPECT_FALSE(inLayer->isMain_);
        Frame(1.0f / 60.0f);
    }
    // The prototype was destroyed at the end of the block. The system must not keep a pointer to
    // its listener, so the role has gone to the last listed one.
    EXPECT_EQ(m_Audio->mainListener_, inLayer);
    EXPECT_TRUE(inLayer->isMain_);
    CaptureStdout out;
    // An update right after the handover has to work with the remaining listener and print no
    // failure.
    Frame(1.0f / 60.0f);
    EXPECT_EQ(out.Stop(), "");
}

// ---------------------------------------------------------------------------------------------
// Clips

TEST_F(AudioTest, SetClipStopsTheSoundAndKeepsOnlyAKnownName) {
    LoadTone("tone", 1.0);
    LoadTone("other", 1.0);
    AudioEmitter* emitter = Emitter("tone");
    // Set by hand to show that starting a clip cancels a fade that is still marked as running.
    emitter->isFading_ = true;
    EXPECT_TRUE(emitter->SetClipAndPlay("tone"));
    EXPECT_FALSE(emitter->isFading_);
    ASSERT_EQ(emitter->slotIndex_, 0);
    // The channel handle is copied, because the slot is reset when the sound stops and could no
    // longer be asked about it.
    const platform::sound::Channel channel = m_Audio->channelSlots_[0].channel_;
    EXPECT_TRUE(Playing(channel));

    EXPECT_TRUE(emitter->SetClip("other"));
    EXPECT_FALSE(Playing(channel));
    EXPECT_EQ(emitter->slotIndex_, -1);
    EXPECT_EQ(emitter->info_.audioClipName_, "other");
    EXPECT_FALSE(emitter->SetClipAndPlay("unknown"));
    // A name that is not registered does not leave the previous clip in place: the stored name is
    // emptied, and the call reports false.
    EXPECT_EQ(emitter->info_.audioClipName_, "");
    EXPECT_EQ(SlotsInUse(), 0);

    // A destroyed emitter frees its slot and its sound stops.
    EXPECT_TRUE(emitter->SetClipAndPlay("tone"));
    emitter->m_OwnerObject->Destroy();
    // The slot is released when the emitter is deleted, which happens here and not in Destroy.
    m_Layer->EndFrame();
    EXPECT_EQ(SlotsInUse(), 0);
    EXPECT_EQ(Frame(1.0f / 60.0f, 0.05).Peak(), 0.0f);
}

// ---------------------------------------------------------------------------------------------
// The resource

TEST_F(AudioTest, TheResourceRegistersItsSoundWhenLoadedAndRemovesItWhenUnloaded) {
    WriteTone("Resources/Audio/Bell.wav", 1.0);
    AudioResource bell("Bell", "Resources/Audio/Bell.wav");
    AudioResource broken("Broken", "Resources/Audio/none.wav");
    CaptureStdout out;
    bell.Load();
    broken.Load();
    EXPECT_EQ(out.Stop(),
              "AUDIO SYSTEM : Pass - Audio creation : Bell\nAUDIO SYSTEM : FAIL - Audio creation : Broken\n");
    EXPECT_EQ(bell.GetLoadState(), 2);
    // A failed load still reaches state 2, so the state says that loading was carried out and not
    // that a sound exists.
    EXPECT_EQ(broken.GetLoadState(), 2);
    platform::sound::SoundMode mode = 0;
    m_Audio->sounds_.at("Bell").GetMode(mode);
    // The mode is a set of bits compared as a whole, so any additional bit would fail too. These
    // are the modes that follow from a resource's defaults: 3D, not streamed, not looping.
    EXPECT_EQ(mode, platform::sound::kMode3D | platform::sound::kModeInMemory | platform::sound::kModeLoopOff);

    AudioEmitter* emitter = Emitter("Bell");
    m_Audio->Play(emitter);
    EXPECT_GT(Frame(1.0f / 60.0f, 0.1).Peak(), 0.1f);

    // Unloading stops what plays it, and later plays of the name do nothing.
    bell.Unload();
    broken.Unload();
    EXPECT_EQ(bell.GetLoadState(), 0);
    // The map is empty only if the failed resource's entry was removed as well, because a failed
    // creation also registers its name.
    EXPECT_TRUE(m_Audio->sounds_.empty());
    EXPECT_EQ(Frame(1.0f / 60.0f, 0.05).Peak(), 0.0f);
    EXPECT_EQ(emitter->slotIndex_, -1);
    EXPECT_FALSE(emitter->SetClipAndPlay("Bell"));
    m_Audio->PlayOneShot("Bell", {}, 1.0f, 1.0f, 10.0f, "SFX");
    EXPECT_EQ(SlotsInUse(), 0);
    EXPECT_EQ(Frame(1.0f / 60.0f, 0.05).Peak(), 0.0f);
}

TEST(AudioResourceCatalogue, TheElementIsAudioWithItsGuidNameAndPathAndNoSwitches) {
    AudioResource written("Bell", "Resources/Audio/Bell.ogg");
    // The number is larger than a 32-bit integer can hold (at most 4294967295), so a GUID narrowed
    // on writing or reading would come back changed.
    written.SetGUID(1234567890123ull);
    written.m_Is3D = false;  // not stored: a read resource has the defaults
    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* root = document.NewElement("Resources");
    document.InsertEndChild(root);
    written.ToXML(document, root);
    // The second argument selects compact output without line breaks or indentation, which is what
    // allows the exact comparison below.
    tinyxml2::XMLPrinter printer(nullptr, true);
    document.Print(&printer);
    EXPECT_STREQ(printer.CStr(),
                 "<Resources><Audio GUID=\"1234567890123\"><Name>Bell</Name>"
                 "<Filepath>Resources/Audio/Bell.ogg</Filepath></Audio></Resources>");

    // Starts out with an empty name and path, so the values checked below can only have come from
    // the element.
    AudioResource read("", "");
    read.FromXML(root->FirstChildElement("Audio"));
    EXPECT_EQ(read.GetGUID(), 1234567890123ull);
    EXPECT_EQ(read.GetName(), "Bell");
    EXPECT_EQ(read.GetFilePath(), "Resources/Audio/Bell.ogg");
    EXPECT_TRUE(read.m_Is3D);
    EXPECT_FALSE(read.m_IsLoop);
    EXPECT_FALSE(read.m_IsStream);
}

}  // namespace
}  // namespace audio_test
