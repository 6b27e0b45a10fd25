// The audio system: set-up and its failures, sounds and groups, emitter plays and their slots,
// one-shots, fades, the playing statistic, and the velocities handed to the Doppler effect.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "AudioTestFixture.h"
#include "prefs/PlayerPref.h"
#include "support/CaptureStdout.h"

namespace audio_test {
namespace {

using platform::sound::SoundResult;
using testing_support::CaptureStdout;

// ---------------------------------------------------------------------------------------------
// Set-up

TEST_F(AudioTest, SetUpReportsEachFailedStepAndGoesOnWithoutWhatItLacks) {
    // Expected when both groups are made. The listener and 3D settings cases put their own failure
    // line in front of it, so they also check that set-up carries on past those two steps.
    const std::string groupsMade =
        "AUDIO SYSTEM : PASS - New channel group created : SFX\n"
        "AUDIO SYSTEM : PASS - New channel group created : BGM\n";
    struct Case {
        const char* name;
        // When false, no stepResult hook is installed, so the step given beside it has no effect.
        bool fails;
        AudioSetUpStep step;
        std::string setUpLines;
        std::string laterLines;  // what a sound's creation, its plays and an update print afterwards
        // Entries in channelGroups_, not usable groups: the "channels" case expects 2 although
        // both creations are reported as FAIL.
        std::size_t groups;
    } cases[] = {
        {"none", false, AudioSetUpStep::CreateSystem, groupsMade, "AUDIO SYSTEM : Pass - Audio creation : tone\n", 2},
        // No system: every later step and operation is skipped.
        {"system", true, AudioSetUpStep::CreateSystem, "AUDIO SYSTEM : FAIL - FMOD Studio System\n", "", 0},
        // An uninitialised system has a core whose calls all fail, the listener's every frame.
        {"channels", true, AudioSetUpStep::Initialise,
         "AUDIO SYSTEM : FAIL - Channels\nAUDIO SYSTEM : FAIL - Listener\nAUDIO SYSTEM : FAIL - 3D settings\n"
         "AUDIO SYSTEM : FAIL - New channel group created : SFX\n"
         "AUDIO SYSTEM : FAIL - New channel group created : BGM\n",
         "AUDIO SYSTEM : FAIL - Audio creation : tone\nAUDIO SYSTEM : FAIL - Set Listener position\n", 2},
        {"core", true, AudioSetUpStep::GetCore, "AUDIO SYSTEM : FAIL - FMOD System\n", "", 0},
        {"listener", true, AudioSetUpStep::SetListenerCount, "AUDIO SYSTEM : FAIL - Listener\n" + groupsMade,
         "AUDIO SYSTEM : Pass - Audio creation : tone\n", 2},
        {"3D settings", true, AudioSetUpStep::Set3DSettings, "AUDIO SYSTEM : FAIL - 3D settings\n" + groupsMade,
         "AUDIO SYSTEM : Pass - Audio creation : tone\n", 2},
    };
    WriteTone("tone.wav", 0.1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioSystemOptions options = LoopbackOptions();
        if (c.fails) {
            // Copied into a local so that the hook, which is stored in the options, holds the step
            // by value and does not refer to the loop's case.
            const AudioSetUpStep failing = c.step;
            // One step is answered with a failure and the others with Ok. In the "channels" case
            // the listener, 3D settings and group failures therefore come from the uninitialised
            // system itself, not from this hook.
            options.stepResult = [failing](AudioSetUpStep step) {
                return step == failing ? SoundResult::InvalidParam : SoundResult::Ok;
            };
        }
        // The instance is cleared before the system it points to is deleted, and set again once
        // the new one exists. The old system also goes before the capture starts, so anything its
        // destruction prints stays out of the set-up lines.
        AudioSystem::SetInstance(nullptr);
        m_Audio.reset();
        CaptureStdout setUp;
        m_Audio = std::make_unique<AudioSystem>(options);
        EXPECT_EQ(setUp.Stop(), c.setUpLines);
        AudioSystem::SetInstance(m_Audio.get());
        EXPECT_EQ(m_Audio->channelGroups_.size(), c.groups);

        // Later operations print only what their own failures say, and never crash.
        CaptureStdout later;
        m_Audio->CreateSound("tone", "tone.wav", true, false, false);
        AudioEmitter* emitter = Object("E")->AddComponent<AudioEmitter>();
        emitter->SetClipAndPlay("tone");
        m_Audio->PlayOneShot("tone", {}, 1.0f, 1.0f, 10.0f, "SFX");
        m_Audio->Update(1.0f / 60.0f);
        EXPECT_EQ(later.Stop(), c.laterLines);
        // "Pass" in this spelling appears only in the line of a created sound; the set-up lines
        // use capitals. A created sound fills two slots, one for the emitter and one for the
        // one-shot, and otherwise neither play takes any.
        EXPECT_EQ(SlotsInUse(), c.laterLines.find("Pass") != std::string::npos ? 2 : 0);
        // Done while the system that the emitter played on still exists, because the next case
        // deletes that system first.
        m_Layer->GetObject(emitter->m_OwnerObject->m_Id)->Destroy();
        m_Layer->EndFrame();
    }
}

TEST_F(AudioTest, ASoundIsRegisteredOnceByNameAndAFailedOneStaysRegisteredWithoutASound) {
    WriteTone("tone.wav", 0.1);
    CaptureStdout out;
    m_Audio->CreateSound("tone", "tone.wav", true, false, false);
    // The repeat differs in file and in every flag, so a replacement would show in the mode read
    // below. The test writes no other.wav, so an attempt to load it would be reported as a failed
    // creation and not as an existing name.
    m_Audio->CreateSound("tone", "other.wav", false, true, true);
    m_Audio->CreateSound("missing", "no-such-file.wav", true, false, false);
    // Set-up has already made SFX, so this single call is the duplicate.
    m_Audio->CreateChannelGroup("SFX");
    EXPECT_EQ(out.Stop(),
              "AUDIO SYSTEM : Pass - Audio creation : tone\n"
              "AUDIO SYSTEM : FAIL - Audio already exist : tone\n"
              "AUDIO SYSTEM : FAIL - Audio creation : missing\n"
              "AUDIO SYSTEM : FAIL - Channel group already exist : SFX\n");

    // The first creation holds: a 3D sound loaded into memory without looping.
    platform::sound::SoundMode mode = 0;
    ASSERT_EQ(m_Audio->sounds_.at("tone").GetMode(mode), SoundResult::Ok);
    // The whole mode is compared, not single bits, so an extra flag fails the test as well.
    EXPECT_EQ(mode, platform::sound::kMode3D | platform::sound::kModeInMemory | platform::sound::kModeLoopOff);
    // at() throws for an absent key, so this line checks both that the name stayed registered and
    // that its sound is null.
    EXPECT_TRUE(m_Audio->sounds_.at("missing").IsNull());

    // The failed name is a known clip, but it plays nothing and takes no slot.
    AudioEmitter* emitter = Object("E")->AddComponent<AudioEmitter>();
    // True means that the name is registered, not that anything plays. Compare SetClip("nothing")
    // further down, which returns false for a name that was never registered.
    EXPECT_TRUE(emitter->SetClipAndPlay("missing"));
    m_Audio->PlayOneShot("missing", {}, 1.0f, 1.0f, 10.0f, "SFX");
    EXPECT_EQ(emitter->slotIndex_, -1);
    EXPECT_EQ(SlotsInUse(), 0);
}

// ---------------------------------------------------------------------------------------------
// Emitters and slots

TEST_F(AudioTest, AnEmitterSoundPlaysToItsEndThenTheEmitterIsBackAtItsDefaults) {
    LoadTone("short", 0.2);
    AudioEmitter* emitter = Emitter("short");
    emitter->info_.volume_ = 0.5f;
    emitter->info_.pitch_ = 1.0f;
    m_Audio->Play(emitter);
    ASSERT_EQ(emitter->slotIndex_, 0);
    EXPECT_EQ(m_Audio->channelSlots_[0].owner_, emitter);
    // The slot points at the emitter's own info_ and holds no copy, so the pointer has to be
    // cleared when the slot is freed, as checked at the end of this test.
    EXPECT_EQ(m_Audio->channelSlots_[0].ownerInfo_, &emitter->info_);

    // The 0.2 s tone is used up in steps: 0.1 s here and 0.05 s on the next line leave 0.05 s, so
    // both peaks lie inside the tone. The 0.2 s rendered after that runs past its end.
    const float heard = Frame(1.0f / 60.0f, 0.1).Peak();
    EXPECT_NEAR(heard, Render(0.05).Peak(), 0.02f);
    EXPECT_GT(heard, 0.1f);
    Render(0.2);  // past its end
    EXPECT_EQ(emitter->slotIndex_, 0);  // freed only by the next update
    const Mix after = Frame(1.0f / 60.0f, 0.05);
    EXPECT_EQ(after.Peak(), 0.0f);
    EXPECT_EQ(emitter->slotIndex_, -1);
    EXPECT_FALSE(m_Audio->channelSlots_[0].inUse_);
    EXPECT_EQ(m_Audio->channelSlots_[0].ownerInfo_, nullptr);
    // The volume of 0.5 set above is gone along with the clip name, so the emitter needs its clip
    // and settings given again before another play.
    EXPECT_EQ(emitter->info_.audioClipName_, "");
    EXPECT_EQ(emitter->info_.volume_, 1.0f);
    EXPECT_EQ(emitter->info_.minDistance3D_, 5.0f);
}

TEST_F(AudioTest, AVolumeOfHalfIsHeardAtHalfTheLevelOfAFullOne) {
    LoadTone("tone", 1.0);
    AudioEmitter* full = Emitter("tone");
    m_Audio->Play(full);
    const float fullLevel = Frame(1.0f / 60.0f, 0.1).Peak();
    // Stopped so that the second measurement hears the half-volume emitter alone and not the sum
    // of both.
    full->Stop();
    AudioEmitter* half = Emitter("tone");
    half->info_.volume_ = 0.5f;
    m_Audio->Play(half);
    const float halfLevel = Frame(1.0f / 60.0f, 0.1).Peak();
    // Guards the ratio below, which would mean nothing if the first tone had been silent. The
    // ratio itself makes the test independent of the tone's amplitude.
    EXPECT_GT(fullLevel, 0.1f);
    EXPECT_NEAR(halfLevel / fullLevel, 0.5f, 0.02f);
}

TEST_F(AudioTest, PlayingAnEmitterAgainReusesItsSlotAndStopsTheFirstChannel) {
    LoadTone("tone", 1.0);
    // Plays first and takes slot 0, which puts the emitter under test in slot 1, where a mix-up
    // with the first slot would show.
    AudioEmitter* other = Emitter("tone");
    AudioEmitter* emitter = Emitter("tone");
    m_Audio->Play(other);
    m_Audio->Play(emitter);
    ASSERT_EQ(emitter->slotIndex_, 1);
    // A copy of the handle, because the replay puts a new channel into the same slot and the first
    // could not be asked about afterwards.
    const platform::sound::Channel first = m_Audio->channelSlots_[1].channel_;
    Frame(1.0f / 60.0f);
    m_Audio->Play(emitter);
    EXPECT_EQ(emitter->slotIndex_, 1);
    // One slot for each emitter; a replay that took a new slot without freeing the old one would
    // give 3.
    EXPECT_EQ(SlotsInUse(), 2);
    EXPECT_FALSE(Playing(first));
    EXPECT_TRUE(Playing(m_Audio->channelSlots_[1].channel_));

    // A stopped emitter's slot is the first free one again.
    other->Stop();
    // Stop() frees the slot at once, with no update in between, unlike a sound that runs out.
    EXPECT_EQ(other->slotIndex_, -1);
    AudioEmitter* third = Emitter("tone");
    m_Audio->Play(third);
    EXPECT_EQ(third->slotIndex_, 0);
}

TEST_F(AudioTest, WithAllSlotsHeldNothingMorePlays) {
    LoadTone("tone", 1.0);
    for (int i = 0; i < AudioSystem::kChannelCount; ++i) m_Audio->PlayOneShot("tone", {}, 0.001f, 1.0f, 10.0f, "SFX");
    ASSERT_EQ(SlotsInUse(), AudioSystem::kChannelCount);
    // A slot marked in use is not enough: the channel behind each one must really play, or the
    // sound layer would have fewer voices than there are slots.
    for (const AudioChannelSlot& slot : m_Audio->channelSlots_) ASSERT_TRUE(Playing(slot.channel_));

    AudioEmitter* emitter = Emitter("tone");
    m_Audio->Play(emitter);
    EXPECT_EQ(emitter->slotIndex_, -1);
    // Index 299 is the last of the 300 slots. Its handle is kept to show that a further one-shot
    // does not cut off a sound that already plays.
    const platform::sound::Channel last = m_Audio->channelSlots_[299].channel_;
    m_Audio->PlayOneShot("tone", {1.0f, 2.0f, 3.0f}, 1.0f, 1.0f, 10.0f, "SFX");
    EXPECT_TRUE(Playing(last));
    EXPECT_EQ(SlotsInUse(), AudioSystem::kChannelCount);

    // A freed slot in the middle is the one the next play takes.
    m_Audio->channelSlots_[137].Reset();
    // The same emitter that was refused above: the refusal left its clip in place, so it can be
    // played again without being set up anew.
    m_Audio->Play(emitter);
    EXPECT_EQ(emitter->slotIndex_, 137);
}

TEST_F(AudioTest, AOneShotKeepsItsOwnSettingsAndStaysWhereItWasPlayed) {
    LoadTone("tone", 1.0);
    m_Audio->PlayOneShot("tone", {3.0f, 0.0f, 4.0f}, 0.7f, 2.0f, 50.0f, "BGM");
    const AudioChannelSlot& slot = m_Audio->channelSlots_[0];
    ASSERT_TRUE(slot.inUse_);
    // A one-shot's slot has neither owner nor ownerInfo_; its settings live in the slot's own
    // ownInfo_.
    EXPECT_EQ(slot.owner_, nullptr);
    EXPECT_EQ(slot.ownerInfo_, nullptr);
    EXPECT_EQ(slot.ownInfo_.audioClipName_, "tone");
    EXPECT_EQ(slot.ownInfo_.volume_, 0.7f);
    EXPECT_EQ(slot.ownInfo_.minDistance3D_, 2.0f);
    EXPECT_EQ(slot.ownInfo_.maxDistance3D_, 50.0f);
    EXPECT_EQ(slot.ownInfo_.position_, (TVector3<float>{3.0f, 0.0f, 4.0f}));
    // Equal to the position from the start, so the first update finds no displacement and
    // therefore no speed.
    EXPECT_EQ(slot.ownInfo_.lastPosition_, (TVector3<float>{3.0f, 0.0f, 4.0f}));
    float volume = 0.0f;
    slot.channel_.GetVolume(volume);
    // Read before any update, so the play itself has to set the channel's volume. The comparison
    // is exact because the value is passed through without arithmetic.
    EXPECT_EQ(volume, 0.7f);
    // Within its minimum distance it is heard at the level its volume gives.
    const float level = Frame(1.0f / 60.0f, 0.1).Peak();
    EXPECT_GT(level, 0.1f);
    EXPECT_NEAR(Frame(1.0f / 60.0f, 0.1).Peak(), level, 0.01f);
}

TEST_F(AudioTest, AnEmitterPlaysOnItsNamedGroupAndAnUnknownNamePlaysOnTheMaster) {
    LoadTone("tone", 1.0);
    // Muting BGM makes the group audible in the result: a tone on BGM is silent, while one on SFX
    // or on the master is heard.
    m_Audio->channelGroups_.at("BGM").SetVolume(0.0f);
    struct Case {
        const char* group;
        bool heard;
    } cases[] = {{"BGM", false}, {"SFX", true}, {"Voices", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        AudioEmitter* emitter = Emitter("tone");
        emitter->channelGroupName_ = c.group;
        m_Audio->Play(emitter);
        EXPECT_EQ(Frame(1.0f / 60.0f, 0.1).Peak() > 0.1f, c.heard);
        emitter->Stop();
    }
    // Set-up makes SFX and BGM only, so the play itself added "Voices", with a null group. Code
    // that walks channelGroups_ must expect such entries.
    ASSERT_EQ(m_Audio->channelGroups_.count("Voices"), 1u);
    EXPECT_TRUE(m_Audio->channelGroups_.at("Voices").IsNull());
}

TEST_F(AudioTest, PlayIgnoresANullEmitterOneWithoutAnObjectAndAnUnknownClip) {
    LoadTone("tone", 1.0);
    // Its clip is a registered one, so the missing object is the sole reason for this play to be
    // ignored.
    AudioEmitter orphan(nullptr);
    orphan.info_.audioClipName_ = "tone";
    AudioEmitter* unknown = Object("E")->AddComponent<AudioEmitter>();
    // Written straight into info_ because SetClip refuses an unregistered name, as the end of this
    // test shows. Play therefore has to check the name for itself.
    unknown->info_.audioClipName_ = "nothing";
    CaptureStdout out;
    m_Audio->Play(nullptr);
    m_Audio->Play(&orphan);
    m_Audio->Play(unknown);
    m_Audio->PlayOneShot("nothing", {}, 1.0f, 1.0f, 10.0f, "SFX");
    EXPECT_EQ(out.Stop(), "");
    EXPECT_EQ(SlotsInUse(), 0);
    EXPECT_FALSE(unknown->SetClip("nothing"));
    EXPECT_EQ(unknown->info_.audioClipName_, "");
}

// ---------------------------------------------------------------------------------------------
// Fades

float ChannelVolume(const AudioChannelSlot& slot) {
    // Starts at -1, which no test here expects, so a read that fails without writing cannot pass
    // for silence.
    float volume = -1.0f;
    slot.channel_.GetVolume(volume);
    return volume;
}

TEST_F(AudioTest, AFadeLowersTheVolumeLinearlyAndStopsTheEmitterAtItsEnd) {
    LoadTone("tone", 3.0);
    AudioEmitter* emitter = Emitter("tone");
    emitter->info_.volume_ = 0.8f;
    m_Audio->Play(emitter);
    const float start = Frame(1.0f / 60.0f, 0.1).Peak();
    emitter->isFading_ = true;
    emitter->fadeDuration_ = 2.0f;

    // The fade runs on dt, not on rendered time. Two updates of 0.5 s bring it to 1.0 of 2.0 s, so
    // the volume is 0.8 * (1 - 1.0 / 2.0) = 0.4. About 0.4 s of the 3 s tone is rendered in the
    // whole test, so the tone cannot end by itself.
    Frame(0.5f, 0.05);
    const Mix halfway = Frame(0.5f, 0.1);
    EXPECT_FLOAT_EQ(emitter->fadeElapsed_, 1.0f);
    EXPECT_FLOAT_EQ(ChannelVolume(m_Audio->channelSlots_[0]), 0.4f);
    EXPECT_NEAR(halfway.Peak() / start, 0.5f, 0.02f);

    // At 1.5 s the emitter still holds its slot. The next update reaches 2.0 s, stops it and
    // resets it, before that frame's mix is rendered.
    Frame(0.5f, 0.05);
    EXPECT_EQ(emitter->slotIndex_, 0);
    const Mix end = Frame(0.5f, 0.1);
    EXPECT_EQ(emitter->slotIndex_, -1);
    EXPECT_FALSE(emitter->isFading_);
    EXPECT_EQ(emitter->info_.audioClipName_, "");
    EXPECT_EQ(end.Peak(), 0.0f);
    EXPECT_EQ(SlotsInUse(), 0);
}

TEST_F(AudioTest, AtTimeScaleZeroTheFadeHoldsAndAMovingEmitterHasNoVelocity) {
    LoadTone("tone", 3.0);
    AudioEmitter* emitter = Emitter("tone", {0.0f, 0.0f, 10.0f});
    emitter->info_.volume_ = 0.8f;
    m_Audio->Play(emitter);
    emitter->isFading_ = true;
    emitter->fadeDuration_ = 2.0f;
    // Brings the fade to 1.0 of 2.0 s, a volume of 0.4, which the frames with dt 0 must then leave
    // as it is.
    Frame(1.0f);
    Transform* transform = emitter->m_OwnerObject->GetComponent<Transform>();
    for (int i = 0; i < 5; ++i) {
        transform->m_WorldPosition.z += 20.0f;  // would be a fast retreat with any time passing
        // A velocity is displacement over time, and dt 0 offers nothing to divide 20 units by. The
        // emitter must count as standing still, which is heard as an unchanged 441 Hz.
        const Mix mix = Frame(0.0f, 0.1);
        EXPECT_FLOAT_EQ(emitter->fadeElapsed_, 1.0f);
        EXPECT_FLOAT_EQ(ChannelVolume(m_Audio->channelSlots_[0]), 0.4f);
        EXPECT_NEAR(mix.Frequency(), kToneHz, 2.0);
    }
    // While paused through the script API the fade holds too.
    emitter->info_.paused_ = true;
    // Without the pause this update would take the fade to 1.5 s.
    Frame(0.5f);
    EXPECT_FLOAT_EQ(emitter->fadeElapsed_, 1.0f);
}

TEST_F(AudioTest, AFadeWithoutAPositiveLengthSilencesAndStopsAtOnce) {
    LoadTone("tone", 1.0);
    // Neither value can go through the linear formula: 0 would be a division by zero, and -1 would
    // raise the volume, since 1 - 0.0167 / -1 is above 1.
    for (float duration : {0.0f, -1.0f}) {
        SCOPED_TRACE(duration);
        AudioEmitter* emitter = Emitter("tone");
        m_Audio->Play(emitter);
        const int slot = emitter->slotIndex_;
        ASSERT_GE(slot, 0);
        // Taken before the update, which sets slotIndex_ to -1. The ASSERT above has to come
        // first, because -1 cast to size_t would be a huge index.
        const platform::sound::Channel channel = m_Audio->channelSlots_[static_cast<std::size_t>(slot)].channel_;
        emitter->isFading_ = true;
        emitter->fadeDuration_ = duration;
        const Mix mix = Frame(1.0f / 60.0f, 0.05);
        EXPECT_EQ(emitter->slotIndex_, -1);
        EXPECT_FALSE(Playing(channel));
        EXPECT_EQ(mix.Peak(), 0.0f);
        EXPECT_EQ(SlotsInUse(), 0);
        // It was found playing, so it counts in the frame its fade ended.
        EXPECT_EQ(m_Audio->maxPlayingPerFrame_, 1);
    }
}

// ---------------------------------------------------------------------------------------------
// The statistic

TEST_F(AudioTest, TheStatisticCountsPlayingEmittersButNotOneShotsAndKeepsItsHighest) {
    auto stat = [] { return PlayerPref::GetVariable<std::int32_t>("MaxNumberOfAudioPlayingPerFrame", "ENGINE_STATS"); };
    LoadTone("tone", 1.0);
    std::vector<AudioEmitter*> emitters;
    for (int i = 0; i < 3; ++i) {
        emitters.push_back(Emitter("tone"));
        m_Audio->Play(emitters.back());
    }
    // Eight sounds play in the next frame, three from emitters and five one-shots, and the
    // statistic must say 3.
    for (int i = 0; i < 5; ++i) m_Audio->PlayOneShot("tone", {}, 0.1f, 1.0f, 10.0f, "SFX");
    Frame(1.0f / 60.0f);
    EXPECT_EQ(stat(), 3);
    emitters[0]->Stop();
    emitters[1]->Stop();
    Frame(1.0f / 60.0f);
    // One emitter is left playing in this frame, yet the stored maximum does not go down.
    EXPECT_EQ(stat(), 3);
    EXPECT_EQ(m_Audio->maxPlayingPerFrame_, 3);

    // A new system starts from the stored value and writes it even with nothing playing.
    PlayerPref::SetVariable<std::int32_t>("MaxNumberOfAudioPlayingPerFrame", 9, "ENGINE_STATS");
    // The value has to be stored before this call, because the system reads it while it is being
    // made.
    RemakeSystem(LoopbackOptions());
    EXPECT_EQ(m_Audio->maxPlayingPerFrame_, 9);
    // With the stored value removed after the system was made, the 9 read below can only have been
    // written by the update.
    PlayerPref::RemoveAll();
    Frame(1.0f / 60.0f);
    EXPECT_EQ(stat(), 9);
}

// ---------------------------------------------------------------------------------------------
// Velocities

TEST_F(AudioTest, TheFirstUpdateAfterAPlayGivesTheEmitterNoVelocityWhateverItsPosition) {
    LoadTone("tone", 2.0);
    AudioEmitter* emitter = Emitter("tone", {100.0f, 0.0f, 0.0f});
    m_Audio->Play(emitter);
    // Play takes the object's position as the last one. Left at the origin, it would make the
    // first update see 100 units in 0.1 s, which is 1000 units a second.
    EXPECT_EQ(emitter->info_.lastPosition_, (TVector3<float>{100.0f, 0.0f, 0.0f}));
    EXPECT_NEAR(Frame(0.1f, 0.1).Frequency(), kToneHz, 2.0);

    // Moving away at 100 units a second lowers the pitch by the Doppler factor.
    emitter->m_OwnerObject->GetComponent<Transform>()->m_WorldPosition.x += 10.0f;
    // 10 units in 0.1 s, away from a listener at the origin: 441 * 343.3 / 443.3 is about 341.5
    // Hz.
    EXPECT_NEAR(Frame(0.1f, 0.1).Frequency(), kToneHz * 343.3 / (343.3 + 100.0), 4.0);
    // The object has not moved since the last update, so the velocity is back to zero and the
    // pitch with it.
    EXPECT_NEAR(Frame(0.1f, 0.1).Frequency(), kToneHz, 2.0);

    // A 2D sound far from the origin, replayed: no jump either.
    LoadTone("flat", 2.0, false);
    AudioEmitter* flat = Emitter("flat", {-500.0f, 0.0f, 0.0f});
    m_Audio->Play(flat);
    EXPECT_EQ(flat->info_.lastPosition_, (TVector3<float>{-500.0f, 0.0f, 0.0f}));
}

TEST_F(AudioTest, AListenerThatBecomesTheMainOneStartsWithNoVelocity) {
    LoadTone("tone", 3.0);
    AudioEmitter* emitter = Emitter("tone", {200.0f, 0.0f, 0.0f});
    m_Audio->Play(emitter);
    Frame(0.1f);

    // First appearance, at (100, 0, 0): the last listener position is the origin.
    Object("Ears", {100.0f, 0.0f, 0.0f})->AddComponent<AudioListener>();
    // A velocity taken from the origin would be 100 units in 0.1 s towards the sound, or 1000
    // units a second, and the pitch would be far off.
    EXPECT_NEAR(Frame(0.1f, 0.1).Frequency(), kToneHz, 2.0);
    // A change of main listener, from (100, 0, 0) to (-50, 0, 0).
    Object("Other", {-50.0f, 0.0f, 0.0f})->AddComponent<AudioListener>();
    EXPECT_NEAR(Frame(0.1f, 0.1).Frequency(), kToneHz, 2.0);

    // The main listener moving towards the sound at 100 units a second raises the pitch.
    m_Audio->mainListener_->m_OwnerObject->GetComponent<Transform>()->m_WorldPosition.x += 10.0f;
    EXPECT_NEAR(Frame(0.1f, 0.1).Frequency(), kToneHz * (343.3 + 100.0) / 343.3, 4.0);
}

}  // namespace
}  // namespace audio_test
