// The audio script API: the listener's and the emitter's methods, which act on the component's
// fields and on the emitter's channel slot in the audio system directly, and the global one-shot
// and channel-group functions.
#include <algorithm>
#include <string>

#include "audio/AudioEmitter.h"
#include "audio/AudioListener.h"
#include "audio/AudioSystem.h"
#include "scripting/LuaBinding.h"

namespace LuaBinding {

namespace audio {

namespace {

// A missing or non-numeric argument becomes 0 instead of raising an error, and a numeric string is
// converted.
float Lenient(lua_State* L, int index) { return static_cast<float>(lua_tonumberx(L, index, nullptr)); }

// The slot the emitter plays in, or null when it is not playing (or no audio system exists).
AudioChannelSlot* PlayingSlot(const AudioEmitter* emitter) {
    // The range test covers the idle value -1 and also guards the array access below.
    if (emitter->slotIndex_ < 0 || emitter->slotIndex_ >= AudioSystem::kChannelCount) return nullptr;
    AudioSystem* system = AudioSystem::Instance();
    if (system == nullptr) return nullptr;
    return &system->channelSlots_[static_cast<std::size_t>(emitter->slotIndex_)];
}

// The settings the slot plays with: its owner's, else the emitter's own.
AudioInfo& SlotInfo(AudioChannelSlot* slot, AudioEmitter* emitter) {
    // Pause writes and IsPaused reads the paused flag through this same choice, so the two agree
    // on which settings hold it.
    return slot->ownerInfo_ != nullptr ? *slot->ownerInfo_ : emitter->info_;
}

// The created group of that name; null when the name is not in the map or names no group.
platform::sound::ChannelGroup* FindGroup(const char* name, std::size_t length) {
    AudioSystem* system = AudioSystem::Instance();
    if (system == nullptr) return nullptr;
    const auto found = system->channelGroups_.find(std::string(name, length));
    if (found == system->channelGroups_.end() || !found->second) return nullptr;
    return &found->second;
}

}  // namespace

int ListenerIsMain(lua_State* L) {
    AudioListener* listener = Check<AudioListener>(L, 1, true);
    lua_pushboolean(L, listener->isMain_);
    return 1;
}

// Acts only on a real boolean: SetMain(1) does nothing.
int ListenerSetMain(lua_State* L) {
    AudioListener* listener = Check<AudioListener>(L, 1, true);
    if (lua_type(L, 2) != LUA_TBOOLEAN) return 0;
    listener->SetMain(lua_toboolean(L, 2) != 0);
    return 0;
}

int Play(lua_State* L) {
    AudioEmitter* emitter = Check<AudioEmitter>(L, 1, true);
    if (AudioSystem* system = AudioSystem::Instance()) system->Play(emitter);
    // FadeOut refuses an emitter that is marked as fading, so clearing the mark lets a new fade
    // start after a replay. It is cleared even when there is no audio system.
    emitter->isFading_ = false;
    return 0;
}

int Stop(lua_State* L) {
    AudioEmitter* emitter = Check<AudioEmitter>(L, 1, true);
    emitter->Stop();
    // Stopping ends a running fade as well, so the mark does not linger into the next playback.
    emitter->isFading_ = false;
    return 0;
}

int Pause(lua_State* L) {
    AudioEmitter* emitter = Check<AudioEmitter>(L, 1, true);
    const bool paused = lua_toboolean(L, 2) != 0;
    AudioChannelSlot* slot = PlayingSlot(emitter);
    // An idle emitter is left untouched, its fade mark included.
    if (slot == nullptr) return 0;
    slot->channel_.SetPaused(paused);
    // The flag is recorded beside the channel call because IsPaused reads the settings and does
    // not ask the channel.
    SlotInfo(slot, emitter).paused_ = paused;
    emitter->isFading_ = false;
    return 0;
}

int IsPlaying(lua_State* L) {
    AudioEmitter* emitter = Check<AudioEmitter>(L, 1, true);
    // Pause leaves the slot index alone, so a paused emitter still reports true.
    lua_pushboolean(L, emitter->slotIndex_ != -1);
    return 1;
}

int IsPaused(lua_State* L) {
    AudioEmitter* emitter = Check<AudioEmitter>(L, 1, true);
    AudioChannelSlot* slot = PlayingSlot(emitter);
    // Without a slot the answer is false, whatever the emitter's own settings hold.
    lua_pushboolean(L, slot != nullptr && SlotInfo(slot, emitter).paused_);
    return 1;
}

int SetVolume(lua_State* L) {
    AudioEmitter* emitter = Check<AudioEmitter>(L, 1, true);
    // 1.7 becomes 1 and -0.2 becomes 0; a missing argument reads as 0 and so mutes the emitter.
    const float volume = std::clamp(Lenient(L, 2), 0.0f, 1.0f);
    emitter->info_.volume_ = volume;
    // The setting is stored whether or not the emitter plays; a sound already playing needs the
    // channel call to change at once.
    if (AudioChannelSlot* slot = PlayingSlot(emitter)) slot->channel_.SetVolume(volume);
    return 0;
}

int GetVolume(lua_State* L) {
    lua_pushnumber(L, Check<AudioEmitter>(L, 1, true)->info_.volume_);
    return 1;
}

int SetPitch(lua_State* L) {
    AudioEmitter* emitter = Check<AudioEmitter>(L, 1, true);
    // Unlike the volume, the pitch is passed on without a clamp.
    const float pitch = Lenient(L, 2);
    emitter->info_.pitch_ = pitch;
    if (AudioChannelSlot* slot = PlayingSlot(emitter)) slot->channel_.SetPitch(pitch);
    return 0;
}

int GetPitch(lua_State* L) {
    lua_pushnumber(L, Check<AudioEmitter>(L, 1, true)->info_.pitch_);
    return 1;
}

int SetLoop(lua_State* L) {
    AudioEmitter* emitter = Check<AudioEmitter>(L, 1, true);
    emitter->info_.loop_ = lua_toboolean(L, 2) != 0;
    if (AudioChannelSlot* slot = PlayingSlot(emitter)) {
        // Switching looping off sends 0 but keeps loopCount_, so switching it on again restores
        // the count: with 3 stored, false sends 0 and a later true sends 3.
        slot->channel_.SetLoopCount(emitter->info_.loop_ ? emitter->info_.loopCount_ : 0);
    }
    return 0;
}

int SetLoopCount(lua_State* L) {
    AudioEmitter* emitter = Check<AudioEmitter>(L, 1, true);
    const lua_Integer n = lua_tointegerx(L, 2, nullptr);
    // Zero, which a missing argument also gives, turns looping off. Every negative count is stored
    // as -1.
    emitter->info_.loop_ = n != 0;
    // Counts beyond the 32-bit range are held at its top.
    emitter->info_.loopCount_ = n < 0 ? -1 : static_cast<std::int32_t>(std::min<lua_Integer>(n, INT32_MAX));
    if (AudioChannelSlot* slot = PlayingSlot(emitter)) slot->channel_.SetLoopCount(emitter->info_.loopCount_);
    return 0;
}

int GetLoopCount(lua_State* L) {
    const std::int32_t count = Check<AudioEmitter>(L, 1, true)->info_.loopCount_;
    // A positive count goes out one higher, so a stored 3 gives 4, while 0 and -1 go out
    // unchanged. Widening comes before the addition, so the largest 32-bit count does not
    // overflow.
    lua_pushinteger(L, count > 0 ? static_cast<lua_Integer>(count) + 1 : count);
    return 1;
}

int SetAudioClip(lua_State* L) {
    AudioEmitter* emitter = Check<AudioEmitter>(L, 1, true);
    // The length travels with the pointer, so a name that contains a zero byte is not cut short.
    std::size_t length = 0;
    const char* name = luaL_checklstring(L, 2, &length);
    emitter->SetClip(std::string(name, length));
    return 0;
}

int SetAndPlayAudioClip(lua_State* L) {
    AudioEmitter* emitter = Check<AudioEmitter>(L, 1, true);
    std::size_t length = 0;
    const char* name = luaL_checklstring(L, 2, &length);
    emitter->SetClipAndPlay(std::string(name, length));
    return 0;
}

int SetMinDistance3D(lua_State* L) {
    AudioEmitter* emitter = Check<AudioEmitter>(L, 1, true);
    emitter->info_.minDistance3D_ = Lenient(L, 2);
    if (AudioChannelSlot* slot = PlayingSlot(emitter)) {
        // The channel takes both limits in one call, so the unchanged maximum is sent again from
        // the settings.
        slot->channel_.Set3DMinMaxDistance(emitter->info_.minDistance3D_, emitter->info_.maxDistance3D_);
    }
    return 0;
}

int GetMinDistance3D(lua_State* L) {
    lua_pushnumber(L, Check<AudioEmitter>(L, 1, true)->info_.minDistance3D_);
    return 1;
}

int SetMaxDistance3D(lua_State* L) {
    AudioEmitter* emitter = Check<AudioEmitter>(L, 1, true);
    emitter->info_.maxDistance3D_ = Lenient(L, 2);
    if (AudioChannelSlot* slot = PlayingSlot(emitter)) {
        // The counterpart of SetMinDistance3D: the stored minimum goes along with the new maximum,
        // in the same order.
        slot->channel_.Set3DMinMaxDistance(emitter->info_.minDistance3D_, emitter->info_.maxDistance3D_);
    }
    return 0;
}

int GetMaxDistance3D(lua_State* L) {
    lua_pushnumber(L, Check<AudioEmitter>(L, 1, true)->info_.maxDistance3D_);
    return 1;
}

int GetAudioClip(lua_State* L) {
    const std::string& name = Check<AudioEmitter>(L, 1, true)->info_.audioClipName_;
    // Lua makes its own copy of the bytes, so the script's string does not depend on the emitter's
    // later clip changes.
    lua_pushlstring(L, name.data(), name.size());
    return 1;
}

int FadeOut(lua_State* L) {
    AudioEmitter* emitter = Check<AudioEmitter>(L, 1, true);
    const float seconds = Lenient(L, 2);
    // Only a playing emitter can fade, and a running fade is not restarted: FadeOut(2) followed by
    // FadeOut(5) keeps the duration of 2.
    if (emitter->slotIndex_ == -1 || emitter->isFading_) return 0;
    emitter->fadeDuration_ = seconds;
    emitter->fadeElapsed_ = 0.0f;
    emitter->isFading_ = true;
    return 0;
}

// A string, or a number in its text form; anything else changes nothing.
int SetChannelGroup(lua_State* L) {
    AudioEmitter* emitter = Check<AudioEmitter>(L, 1, true);
    std::size_t length = 0;
    const char* name = lua_tolstring(L, 2, &length);
    if (name == nullptr) return 0;
    // Only the name is stored; this call does not move a sound that is already playing to the new
    // group.
    emitter->channelGroupName_.assign(name, length);
    return 0;
}

// Two to six arguments: clip, position, then volume, minimum and maximum distance and group.
int PlayAudioAtLocation(lua_State* L) {
    const int count = lua_gettop(L);
    // A wrong number of arguments ends the call silently, before the checks that can raise an
    // error.
    if (count < 2 || count > 6) return 0;
    std::size_t clipLength = 0;
    const char* clip = luaL_checklstring(L, 1, &clipLength);
    const TVector3<float> position = *Check<TVector3<float>>(L, 2, true);
    // Defaults go by the argument count, not by nil: an explicit nil as the third argument gives
    // volume 0, not 1.
    const float volume = count >= 3 ? Lenient(L, 3) : 1.0f;
    const float minDistance = count >= 4 ? Lenient(L, 4) : 5.0f;
    const float maxDistance = count >= 5 ? Lenient(L, 5) : 100.0f;
    // This is the length of the default "SFX" and must change with it; a sixth argument overwrites
    // it.
    std::size_t groupLength = 3;
    const char* group = count >= 6 ? luaL_checklstring(L, 6, &groupLength) : "SFX";
    AudioSystem* system = AudioSystem::Instance();
    // The test comes after the argument checks, so a wrong argument raises an error even without
    // an audio system.
    if (system == nullptr) return 0;
    system->PlayOneShot(std::string(clip, clipLength), position, volume, minDistance, maxDistance,
                        std::string(group, groupLength));
    return 0;
}

int SetChannelGrpVolume(lua_State* L) {
    std::size_t length = 0;
    const char* name = luaL_checklstring(L, 1, &length);
    const float volume = Lenient(L, 2);
    // An unknown group is ignored without a message, and the volume is not clamped here as it is
    // in SetVolume.
    if (platform::sound::ChannelGroup* group = FindGroup(name, length)) group->SetVolume(volume);
    return 0;
}

int GetChannelGrpVolume(lua_State* L) {
    std::size_t length = 0;
    const char* name = luaL_checklstring(L, 1, &length);
    float volume = 0.0f;
    if (platform::sound::ChannelGroup* group = FindGroup(name, length)) {
        // A failed query is set back to 0, so the script cannot tell a missing group or a failure
        // from a group at volume 0.
        if (group->GetVolume(volume) != platform::sound::SoundResult::Ok) volume = 0.0f;
    }
    lua_pushnumber(L, volume);
    return 1;
}

}  // namespace audio

}  // namespace LuaBinding
