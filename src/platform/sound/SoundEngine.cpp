/*
 * Plays sounds through OpenAL for handles made of an index and a generation. CreateSound fills a
 * slot with either one decoded buffer or what is needed to decode while playing; PlaySound takes a
 * voice from a fixed pool, queues audio on its source and starts it. Update then has to be called
 * regularly: it services the voices, which refills queues and recycles voices that ended. Volume,
 * pitch, mute and pause are kept in voices and groups and combined whenever one of them changes.
 * Methods that touch OpenAL make this engine's context current first.
 */
#include "platform/sound/SoundEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace platform::sound::detail {
namespace {

constexpr float kSpeedOfSound = 343.3f;  // metres per second, at distance factor 1
constexpr float kMinAlPitch = 1e-4f;     // what a pitch of 0 or below is given to OpenAL
constexpr float kMinAlReference = 1e-6f; // OpenAL treats a reference distance of 0 as "no roll-off"
constexpr int kDefaultLoopbackRate = 44100;
constexpr int kSilentRate = 8000;
// After a longer gap the rest of the time is dropped. Five seconds at 8000 Hz are 40000 frames, so
// one call mixes at most about that much.
constexpr double kMaxSilentCatchUpSeconds = 5.0;
// Velocities reach OpenAL capped at this fraction of the speed of sound, so the Doppler shift
// stays within a factor of 3 either way. Past the speed of sound the pitch would run away (a
// sound used up in an instant) or stall, and an object that jumps in one frame gets such a
// velocity.
constexpr float kMaxDopplerSpeedFraction = 0.5f;

bool Finite(float v) { return std::isfinite(v); }
bool Finite(const SoundVector& v) { return Finite(v.x) && Finite(v.y) && Finite(v.z); }

// The engine is left-handed (+Z forward), OpenAL right-handed (-Z forward): flip Z.
void ToAl(const SoundVector& v, ALfloat out[3]) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = -v.z;
}

// Compares the whole value, so both loop flags together, or a loop flag with any other flag, are
// refused.
bool ValidLoopMode(SoundMode mode) { return mode == kModeLoopOff || mode == kModeLoopNormal; }

// Starting from 0 gives a defined answer even when the query fails and writes nothing.
ALint SourceInt(ALuint source, ALenum what) {
    ALint value = 0;
    alGetSourcei(source, what, &value);
    return value;
}

// The order matters: OpenAL refuses to change the buffer of a playing source. Setting buffer 0 on
// a stopped one empties its whole queue, after which those buffers may be deleted.
void ClearSource(ALuint source) {
    alSourceStop(source);
    alSourcei(source, AL_LOOPING, AL_FALSE);
    alSourcei(source, AL_BUFFER, 0);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Opening and closing

SoundResult Engine::Open(SoundOutput requested, int sampleRate, const std::string& deviceName, int maxVoices,
                         std::shared_ptr<Engine>& engine, SoundOutput& active) {
    // Cleared first, so the caller holds no engine when opening fails. A sample rate of 0 passes
    // the check and means that the rate is chosen here or by the device.
    engine.reset();
    if (maxVoices < 1 || maxVoices > kMaxVoices || sampleRate < 0) return SoundResult::InvalidParam;
    // From here e owns whatever has been opened, so an early return releases it through the
    // destructor.
    std::shared_ptr<Engine> e(new Engine());

    // Every context asks for enough mono sources for all voices.
    const std::vector<ALCint> sourceAttrs = {ALC_MONO_SOURCES, maxVoices, ALC_STEREO_SOURCES, 1};
    // An empty name asks OpenAL for its default device. When no device or context can be had, the
    // request turns into Silent and the block further down opens that output instead; active tells
    // the caller which one it got.
    if (requested == SoundOutput::Device) {
        e->m_Device = alcOpenDevice(deviceName.empty() ? nullptr : deviceName.c_str());
        if (e->m_Device) {
            std::vector<ALCint> attrs = sourceAttrs;
            if (sampleRate > 0) attrs.insert(attrs.end(), {ALC_FREQUENCY, sampleRate});
            attrs.push_back(0);
            e->m_Context = alcCreateContext(e->m_Device, attrs.data());
            if (!e->m_Context) {
                // Closed by hand because the engine lives on: the silent output stores its own
                // device in the same member.
                alcCloseDevice(e->m_Device);
                e->m_Device = nullptr;
            }
        }
        if (!e->m_Context) {
            std::fprintf(stderr, "Sound: no output device could be opened; sound plays silently\n");
            requested = SoundOutput::Silent;
        } else {
            // The device may not run at the rate asked for, so the real one is read back.
            ALCint rate = 0;
            alcGetIntegerv(e->m_Device, ALC_FREQUENCY, 1, &rate);
            e->m_SampleRate = rate;
        }
    }
    if (requested != SoundOutput::Device) {
        if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return SoundResult::OutputFailed;
        auto openLoopback =
            reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        auto formatSupported = reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(
            alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
        e->m_RenderSamples =
            reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        if (!openLoopback || !formatSupported || !e->m_RenderSamples) return SoundResult::OutputFailed;
        e->m_Device = openLoopback(nullptr);
        if (!e->m_Device) return SoundResult::OutputFailed;
        const bool loopback = requested == SoundOutput::Loopback;
        // The silent output needs no fidelity: a low mono rate keeps its mixing cheap.
        const int rate = loopback ? (sampleRate > 0 ? sampleRate : kDefaultLoopbackRate) : kSilentRate;
        // This fixes the layout Render hands out, two floats per frame, and that of the silent
        // output, one short per frame.
        const ALCenum channels = loopback ? ALC_STEREO_SOFT : ALC_MONO_SOFT;
        const ALCenum type = loopback ? ALC_FLOAT_SOFT : ALC_SHORT_SOFT;
        if (!formatSupported(e->m_Device, rate, channels, type)) return SoundResult::OutputFailed;
        std::vector<ALCint> attrs = sourceAttrs;
        // With HRTF and the output limiter off, the rendered samples are the plain mix. The
        // trailing 0 ends the attribute list.
        attrs.insert(attrs.end(), {ALC_FORMAT_CHANNELS_SOFT, channels, ALC_FORMAT_TYPE_SOFT, type, ALC_FREQUENCY, rate,
                                   ALC_HRTF_SOFT, ALC_FALSE, ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE, 0});
        e->m_Context = alcCreateContext(e->m_Device, attrs.data());
        if (!e->m_Context) return SoundResult::OutputFailed;
        e->m_SampleRate = rate;
    }
    e->m_Output = requested;
    alcMakeContextCurrent(e->m_Context);

    // Reading the error clears it, so the check after alGenSources sees its own result and not an
    // older one.
    alGetError();
    // The pool keeps this size, so voice pointers and the indices in channel handles stay valid
    // while the engine lives.
    e->m_Voices.resize(static_cast<size_t>(maxVoices));
    for (Voice& v : e->m_Voices) {
        alGenSources(1, &v.source);
        if (alGetError() != AL_NO_ERROR) {
            v.source = 0;
            return SoundResult::OutOfResources;
        }
    }
    e->m_HasSpatialize = alIsExtensionPresent("AL_SOFT_source_spatialize");
    e->m_HasDirectChannels = alIsExtensionPresent("AL_SOFT_direct_channels");
    // Gain falls as the inverse of distance once past the reference distance, and stops falling at
    // the maximum distance. With reference 1 and roll-off 1, a sound at distance 4 is heard at
    // 0.25.
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    alDopplerFactor(1.0f);
    alSpeedOfSound(kSpeedOfSound);
    e->m_MaxDopplerSpeed = kMaxDopplerSpeedFraction * kSpeedOfSound;
    // Forward is -Z here, which is +Z in the engine's coordinates.
    const ALfloat orientation[6] = {0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f};
    alListenerfv(AL_ORIENTATION, orientation);
    alListener3f(AL_POSITION, 0.0f, 0.0f, 0.0f);
    alListener3f(AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    alListenerf(AL_GAIN, 1.0f);

    // Gain, pitch and pause are all read from group 0 as well as from the voice's own group, so it
    // has to exist before the first voice plays.
    e->m_Groups.emplace_back();  // the master
    e->m_Groups[0].alive = true;
    e->m_Groups[0].name = "master";
    if (requested == SoundOutput::Silent) {
        e->m_SilentLast = std::chrono::steady_clock::now();
        // 8000 / 20 gives steps of 400 frames, or 50 ms, between two services of the voices.
        e->m_SilentScratch.resize(static_cast<size_t>(kSilentRate / 20));
    }
    active = requested;
    engine = std::move(e);
    return SoundResult::Ok;
}

// Taken apart from the users down: voices leave their sources, then the sounds' buffers go, since
// OpenAL does not delete a buffer still attached to a source. The context is released before it is
// destroyed, and the device closes last.
Engine::~Engine() {
    if (m_Context) {
        Enter();
        for (Voice& v : m_Voices) {
            if (v.active) Finalise(v);
            if (v.source) alDeleteSources(1, &v.source);
        }
        for (SoundData& s : m_Sounds)
            if (s.alive && s.buffer) alDeleteBuffers(1, &s.buffer);
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(m_Context);
    }
    if (m_Device) alcCloseDevice(m_Device);
}

// OpenAL has one current context per process; several systems may be alive (tests).
void Engine::Enter() const {
    if (alcGetCurrentContext() != m_Context) alcMakeContextCurrent(m_Context);
}

// ---------------------------------------------------------------------------------------------
// Core

SoundResult Engine::SetListenerCount(int count) {
    if (count != 1) return SoundResult::InvalidParam;
    m_ListenerCount = count;
    return SoundResult::Ok;
}

// Changes apply to playing voices at once. OpenAL's speed of sound is given in the caller's units,
// so with 100 units to the metre it becomes 34330.
SoundResult Engine::Set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale) {
    if (!Finite(dopplerScale) || !Finite(distanceFactor) || !Finite(rolloffScale) || dopplerScale < 0.0f ||
        distanceFactor <= 0.0f || rolloffScale < 0.0f)
        return SoundResult::InvalidParam;
    Enter();
    alDopplerFactor(dopplerScale);
    alSpeedOfSound(kSpeedOfSound * distanceFactor);
    m_RolloffScale = rolloffScale;
    // OpenAL multiplies velocities by the Doppler factor, so the cap is divided by it: scale 2 at
    // distance factor 1 gives 85.825. At scale 0 there is no shift to limit, and infinity also
    // avoids the division by zero.
    m_MaxDopplerSpeed = dopplerScale > 0.0f ? kMaxDopplerSpeedFraction * kSpeedOfSound * distanceFactor / dopplerScale
                                            : std::numeric_limits<float>::infinity();
    ALfloat al[3];
    // The stored velocities are uncapped, so listener and voices can be capped afresh from what
    // the caller first gave.
    VelocityToAl(m_ListenerVelocity, al);
    alListenerfv(AL_VELOCITY, al);
    for (Voice& v : m_Voices)
        if (v.active && v.is3D) {
            alSourcef(v.source, AL_ROLLOFF_FACTOR, m_RolloffScale);
            VelocityToAl(v.velocity, al);
            alSourcefv(v.source, AL_VELOCITY, al);
        }
    return SoundResult::Ok;
}

// Works on a local SoundData and touches the table just at the end, so a failure leaves no
// half-made sound. Without flags the sound is 2D, decoded whole and not looped.
SoundResult Engine::CreateSound(const std::string& path, SoundMode mode, Sound& sound) {
    sound = Sound();
    constexpr SoundMode known = kModeLoopOff | kModeLoopNormal | kMode2D | kMode3D | kModeStream | kModeInMemory;
    if ((mode & ~known) != 0 || (mode & kMode2D && mode & kMode3D) || (mode & kModeStream && mode & kModeInMemory) ||
        (mode & kModeLoopOff && mode & kModeLoopNormal))
        return SoundResult::InvalidParam;
    Enter();
    SoundData data;
    data.mode = mode;
    data.is3D = (mode & kMode3D) != 0;
    data.stream = (mode & kModeStream) != 0;
    data.path = NormaliseSoundPath(path);

    // A stream reads its file as it plays, a sound kept in memory its bytes; any other is
    // decoded whole into one buffer.
    SoundDecoder decoder;
    if (mode & kModeInMemory) {
        auto bytes = std::make_shared<std::vector<unsigned char>>();
        if (SoundResult r = ReadSoundFile(data.path, *bytes); r != SoundResult::Ok) return r;
        // 3D sounds are decoded to mono because OpenAL by default places mono buffers in space and
        // plays stereo ones unplaced.
        if (SoundResult r = decoder.OpenMemory(bytes->data(), bytes->size(), data.is3D); r != SoundResult::Ok)
            return r;
        // Moving the shared pointer leaves the bytes where they are, so the open decoder still
        // reads valid memory. Voices later share the same bytes.
        data.bytes = std::move(bytes);
    } else if (SoundResult r = decoder.OpenFile(data.path, data.is3D); r != SoundResult::Ok) {
        return r;
    }
    data.channels = decoder.Channels();
    data.sampleRate = decoder.SampleRate();
    data.format = data.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    if (data.stream || data.bytes) {
        // This is the header's claim; for fully decoded sounds the count comes from the samples
        // themselves.
        data.frames = decoder.FileFrames();
        if (data.bytes) {
            // Decoded as it plays, so only its first samples are checked here.
            std::vector<int16_t> first(static_cast<size_t>(1024 * data.channels));
            // The trial read moves just this local decoder. Each play opens a decoder of its own
            // and starts at the first frame.
            if (decoder.Read(first.data(), 1024) <= 0) return SoundResult::FileUnreadable;
        }
    } else {
        std::vector<int16_t> pcm;
        if (SoundResult r = DecodeAll(decoder, pcm); r != SoundResult::Ok) return r;
        data.frames = static_cast<int64_t>(pcm.size()) / data.channels;
        alGetError();
        alGenBuffers(1, &data.buffer);
        if (alGetError() != AL_NO_ERROR) return SoundResult::OutOfResources;
        // OpenAL copies the samples, so pcm may go afterwards. The size fits an ALsizei: DecodeAll
        // stops at 2^27 samples, which are 2^28 bytes.
        alBufferData(data.buffer, data.format, pcm.data(), static_cast<ALsizei>(pcm.size() * sizeof(int16_t)),
                     data.sampleRate);
        if (alGetError() != AL_NO_ERROR) {
            alDeleteBuffers(1, &data.buffer);
            return SoundResult::OutOfResources;
        }
    }

    uint32_t index;
    if (!m_FreeSounds.empty()) {
        index = m_FreeSounds.back();
        m_FreeSounds.pop_back();
    } else {
        index = static_cast<uint32_t>(m_Sounds.size());
        m_Sounds.emplace_back();
    }
    data.alive = true;
    // The slot's generation has to survive the move. If slot 3 was released at generation 0 it now
    // stands at 1, and an old handle with 0 is refused although the slot is in use again.
    data.generation = m_Sounds[index].generation;
    m_Sounds[index] = std::move(data);
    // The handle holds a weak pointer, so it does not keep the engine alive.
    sound.m_Engine = weak_from_this();
    sound.m_Index = index;
    sound.m_Generation = m_Sounds[index].generation;
    return SoundResult::Ok;
}

// Voices and handles name a group by index, so they stay right when the growing vector moves its
// elements.
SoundResult Engine::CreateChannelGroup(const std::string& name, ChannelGroup& group) {
    GroupData data;
    data.alive = true;
    data.name = name;
    m_Groups.push_back(std::move(data));
    group = ChannelGroup();
    group.m_Engine = weak_from_this();
    group.m_Index = static_cast<uint32_t>(m_Groups.size() - 1);
    group.m_Generation = 0;
    return SoundResult::Ok;
}

SoundResult Engine::PlaySound(const Sound& sound, const ChannelGroup& group, bool paused, Channel& channel) {
    channel = Channel();
    // The handle must come from this very engine; an index and generation from another could match
    // a slot here by chance.
    if (sound.IsNull() || sound.m_Engine.lock().get() != this || sound.m_Index >= m_Sounds.size() ||
        !m_Sounds[sound.m_Index].alive || m_Sounds[sound.m_Index].generation != sound.m_Generation)
        return SoundResult::InvalidHandle;
    // A null group handle means the master.
    uint32_t groupIndex = 0;
    if (!group.IsNull()) {
        if (group.m_Engine.lock().get() != this || !FindGroup(group.m_Index, group.m_Generation))
            return SoundResult::InvalidHandle;
        groupIndex = group.m_Index;
    }
    Enter();
    // Time that passed before this call is mixed now, so the new sound does not lose its beginning
    // to it. Voices that ended meanwhile are recycled too.
    AdvanceSilentClock();
    const SoundData& s = m_Sounds[sound.m_Index];

    // The stream is opened in full before a voice is chosen, so a file that cannot be opened does
    // not cost a playing voice its place.
    std::unique_ptr<StreamState> stream;
    if (s.stream || s.bytes) {
        stream = std::make_unique<StreamState>();
        stream->bytes = s.bytes;
        const SoundResult r = s.bytes ? stream->decoder.OpenMemory(s.bytes->data(), s.bytes->size(), s.is3D)
                                      : stream->decoder.OpenFile(s.path, s.is3D);
        if (r != SoundResult::Ok) return r;
        stream->channels = stream->decoder.Channels();
        stream->sampleRate = stream->decoder.SampleRate();
        stream->format = stream->channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
        stream->pcm.resize(static_cast<size_t>(kStreamChunkFrames * stream->channels));
        alGetError();
        alGenBuffers(kStreamBuffers, stream->buffers.data());
        if (alGetError() != AL_NO_ERROR) return SoundResult::OutOfResources;
    }

    Voice* vp = AllocateVoice();
    Voice& v = *vp;
    v.active = true;
    v.sound = sound.m_Index;
    v.group = groupIndex;
    // Rising serials record the order of starting, from which AllocateVoice finds the oldest
    // voice.
    v.serial = m_NextSerial++;
    v.volume = 1.0f;
    v.pitch = 1.0f;
    v.paused = paused;
    v.muted = false;
    v.loopNormal = (s.mode & kModeLoopNormal) != 0;
    // -1 repeats without end, but takes effect only in loop mode.
    v.loopCount = -1;
    v.is3D = s.is3D;
    v.position = {};
    v.velocity = {};
    v.minDistance = kDefaultMinDistance;
    v.maxDistance = kDefaultMaxDistance;
    v.frames = s.frames;
    v.buffer = s.buffer;
    v.playsToQueue = 0;
    v.alLooping = false;
    v.stream = std::move(stream);

    const ALuint src = v.source;
    alSourceRewind(src);  // a reused source is stopped: back to initial, so it can start
    // A 2D source stands at the origin relative to the listener, with roll-off 0, so moving the
    // listener does not change it.
    alSourcei(src, AL_SOURCE_RELATIVE, v.is3D ? AL_FALSE : AL_TRUE);
    alSource3f(src, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSource3f(src, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    alSourcef(src, AL_ROLLOFF_FACTOR, v.is3D ? m_RolloffScale : 0.0f);
    if (m_HasSpatialize) alSourcei(src, AL_SOURCE_SPATIALIZE_SOFT, v.is3D ? AL_TRUE : AL_FALSE);
    // Direct channels send 2D stereo straight to the matching outputs, where the extension exists,
    // without placing virtual speakers.
    if (m_HasDirectChannels) alSourcei(src, AL_DIRECT_CHANNELS_SOFT, v.is3D ? AL_FALSE : AL_TRUE);
    Apply3D(v);
    ApplyGain(v);
    ApplyPitch(v);

    const int64_t loops = EffectiveLoops(v);
    if (v.stream) {
        StreamState& st = *v.stream;
        st.loopsLeft = loops;
        // All stream buffers begin as spare; servicing then fills them and queues as many as the
        // file has data for.
        st.spare.assign(st.buffers.begin(), st.buffers.end());
        ServiceStream(v);
    } else if (loops < 0) {
        QueueCopies(v, 1);
        alSourcei(src, AL_LOOPING, AL_TRUE);
        v.alLooping = true;
    } else {
        // A loop count of 2 means three plays. As many copies as the limit allows are queued now,
        // and the others wait in playsToQueue for Service.
        const int64_t queued = std::min<int64_t>(loops + 1, kMaxQueuedCopies);
        QueueCopies(v, queued);
        v.playsToQueue = loops + 1 - queued;
    }
    // This is what starts the sound, so it comes after the queue is filled: a source played with
    // an empty queue stops at once. If the voice or a group is paused, the source waits in its
    // initial state.
    ApplyPaused(v);

    channel.m_Engine = weak_from_this();
    channel.m_Index = static_cast<uint32_t>(vp - m_Voices.data());
    channel.m_Generation = v.generation;
    return SoundResult::Ok;
}

// Null arguments keep the current value. Everything is checked before anything is stored, so a
// refused call changes nothing.
SoundResult Engine::SetListenerAttributes(int listener, const SoundVector* position, const SoundVector* velocity,
                                          const SoundVector* forward, const SoundVector* up) {
    if (listener < 0 || listener >= m_ListenerCount) return SoundResult::InvalidParam;
    if ((position && !Finite(*position)) || (velocity && !Finite(*velocity)) || (forward && !Finite(*forward)) ||
        (up && !Finite(*up)))
        return SoundResult::InvalidParam;
    // Giving one direction alone pairs it with the stored other one, so the pair is tested as it
    // will be used.
    SoundVector f = forward ? *forward : m_ListenerForward;
    SoundVector u = up ? *up : m_ListenerUp;
    if (forward || up) {
        const float fl = f.Length();
        const float ul = u.Length();
        // Written as a negated comparison so that NaN is refused along with lengths near zero.
        if (!(fl > 1e-6f) || !(ul > 1e-6f)) return SoundResult::InvalidParam;
        f = f / fl;
        u = u / ul;
        // For unit vectors this length is the sine of the angle between them; near zero they are
        // parallel and define no orientation.
        if (!(f.Cross(u).Length() > 1e-4f)) return SoundResult::InvalidParam;
    }
    Enter();
    ALfloat al[3];
    if (position) {
        ToAl(*position, al);
        alListenerfv(AL_POSITION, al);
    }
    if (velocity) {
        m_ListenerVelocity = *velocity;
        VelocityToAl(*velocity, al);
        alListenerfv(AL_VELOCITY, al);
    }
    if (forward || up) {
        m_ListenerForward = f;
        m_ListenerUp = u;
        const ALfloat orientation[6] = {f.x, f.y, -f.z, u.x, u.y, -u.z};
        alListenerfv(AL_ORIENTATION, orientation);
    }
    return SoundResult::Ok;
}

SoundResult Engine::Update() {
    Enter();
    AdvanceSilentClock();
    ServiceAll();
    return SoundResult::Ok;
}

// Writes frames * 2 floats, left and right in turn. Voices are not serviced here, so Update has to
// run between renders to keep streams and queued repeats fed.
SoundResult Engine::Render(float* out, int frames) {
    if (m_Output != SoundOutput::Loopback) return SoundResult::WrongOutput;
    if (!out || frames < 0) return SoundResult::InvalidParam;
    Enter();
    if (frames > 0) m_RenderSamples(m_Device, out, frames);
    return SoundResult::Ok;
}

// Scales the whole vector, so the direction is kept: 600 along x with the default cap becomes
// 171.65 along x.
void Engine::VelocityToAl(const SoundVector& velocity, ALfloat out[3]) const {
    SoundVector v = velocity;
    // In double: the square of a finite float may overflow a float.
    const double x = v.x, y = v.y, z = v.z;
    const double speed = std::sqrt(x * x + y * y + z * z);
    if (speed > m_MaxDopplerSpeed) {
        const float scale = static_cast<float>(m_MaxDopplerSpeed / speed);
        v = {v.x * scale, v.y * scale, v.z * scale};
    }
    ToAl(v, out);
}

// The silent output mixes the time that passed since it last did, in short steps with the
// voices serviced between them (streams refilled, ended voices recycled), and throws it away.
void Engine::AdvanceSilentClock() {
    if (m_Output != SoundOutput::Silent) return;
    const auto now = std::chrono::steady_clock::now();
    double seconds = std::chrono::duration<double>(now - m_SilentLast).count();
    m_SilentLast = now;
    seconds = std::clamp(seconds, 0.0, kMaxSilentCatchUpSeconds);
    const double frames = seconds * m_SampleRate + m_SilentFraction;
    int64_t whole = static_cast<int64_t>(frames);
    // The part of a frame left over is carried to the next call. 1.3 ms at 8000 Hz are 10.4
    // frames: 10 are mixed and 0.4 is kept, so frequent short calls do not fall behind.
    m_SilentFraction = frames - static_cast<double>(whole);
    const int64_t step = static_cast<int64_t>(m_SilentScratch.size());
    while (whole > 0) {
        const int64_t n = std::min(whole, step);
        m_RenderSamples(m_Device, m_SilentScratch.data(), static_cast<ALCsizei>(n));
        whole -= n;
        ServiceAll();
    }
}

// ---------------------------------------------------------------------------------------------
// Voices

Voice* Engine::FindVoice(uint32_t index, uint32_t generation) {
    if (index >= m_Voices.size()) return nullptr;
    Voice& v = m_Voices[index];
    // Finalise raises the generation, so a handle to an earlier sound on this voice fails here.
    if (!v.active || v.generation != generation) return nullptr;
    // Callers that got a voice from here can use OpenAL without calling Enter themselves.
    Enter();
    // An ended voice is recycled during the lookup, so the caller gets null and not a voice that
    // no longer plays.
    return KeepAlive(v) ? &v : nullptr;
}

GroupData* Engine::FindGroup(uint32_t index, uint32_t generation) {
    // The master (index 0) is never handed out.
    if (index == 0 || index >= m_Groups.size()) return nullptr;
    GroupData& g = m_Groups[index];
    return g.alive && g.generation == generation ? &g : nullptr;
}

bool Engine::InGroup(const Voice& v, uint32_t group) const { return v.active && (group == 0 || v.group == group); }

bool Engine::KeepAlive(Voice& v) {
    if (!v.active) return false;
    // Initial, playing and paused sources all count as alive. Stopped is ambiguous, since the
    // queue may have run dry with more to play, so Service decides.
    if (SourceInt(v.source, AL_SOURCE_STATE) != AL_STOPPED) return true;
    Service(v);
    return v.active;
}

// Feeds the voice's queue and recycles it when it has ended. A stopped source whose feeding is
// not done ran dry between services: it is refilled and started again.
void Engine::Service(Voice& v) {
    if (!v.active) return;
    const ALuint src = v.source;
    // Read before feeding, because queueing buffers on a stopped source does not start it. A
    // source that stops just after this is handled at the next service.
    const ALint state = SourceInt(src, AL_SOURCE_STATE);
    if (v.stream) {
        ServiceStream(v);
        if (state == AL_STOPPED) {
            // A stopped source has played all its buffers, so ServiceStream has taken them off. If
            // the queue is still empty, the file had nothing more to give.
            if (SourceInt(src, AL_BUFFERS_QUEUED) == 0) {
                Finalise(v);
                return;
            }
            Restart(v);
        }
        return;
    }
    if (state == AL_STOPPED) {
        if (v.playsToQueue <= 0) {
            Finalise(v);
            return;
        }
        // Takes off the copies already played, so that the full limit is free again.
        alSourcei(src, AL_BUFFER, 0);
        const int64_t n = std::min<int64_t>(v.playsToQueue, kMaxQueuedCopies);
        QueueCopies(v, n);
        v.playsToQueue -= n;
        Restart(v);
        return;
    }
    if (!v.alLooping && v.playsToQueue > 0) {
        // While the source plays, finished copies are removed to make room for repeats still owed,
        // so that the repeats join without a gap.
        const ALint processed = SourceInt(src, AL_BUFFERS_PROCESSED);
        if (processed > 0) {
            std::array<ALuint, kMaxQueuedCopies> ids{};
            alSourceUnqueueBuffers(src, std::min<ALint>(processed, kMaxQueuedCopies), ids.data());
        }
        const int64_t room = kMaxQueuedCopies - SourceInt(src, AL_BUFFERS_QUEUED);
        const int64_t n = std::min<int64_t>(v.playsToQueue, room);
        if (n > 0) {
            QueueCopies(v, n);
            v.playsToQueue -= n;
        }
    }
}

void Engine::ServiceAll() {
    for (Voice& v : m_Voices)
        if (v.active) Service(v);
}

// The source lets go of its buffers before they are deleted, and they are deleted before the
// stream that holds their ids. The new generation makes existing channel handles stale, and the
// voice is free for PlaySound.
void Engine::Finalise(Voice& v) {
    ClearSource(v.source);
    if (v.stream) alDeleteBuffers(kStreamBuffers, v.stream->buffers.data());
    v.stream.reset();
    v.active = false;
    v.playsToQueue = 0;
    v.alLooping = false;
    ++v.generation;
}

// A free voice; else one whose sound has ended; else the oldest playing voice is taken over.
Voice* Engine::AllocateVoice() {
    for (Voice& v : m_Voices)
        if (!v.active) return &v;
    // KeepAlive recycles a voice that has ended, so one returned here is already clean.
    for (Voice& v : m_Voices)
        if (!KeepAlive(v)) return &v;
    // With serials 12, 9 and 15, the voice with 9 is cut off and its channel handle stops working.
    Voice* oldest = &m_Voices[0];
    for (Voice& v : m_Voices)
        if (v.serial < oldest->serial) oldest = &v;
    Finalise(*oldest);
    return oldest;
}

void Engine::ApplyGain(Voice& v) {
    const GroupData& g = m_Groups[v.group];
    const GroupData& master = m_Groups[0];
    float gain = std::max(v.volume, 0.0f) * std::max(master.volume, 0.0f);
    // For a voice in the master group both references are the same, so the master's volume must
    // not be multiplied in twice. Volumes of 0.5, 0.8 and 0.5 give 0.2; negative ones count as 0.
    if (v.group != 0) gain *= std::max(g.volume, 0.0f);
    if (v.muted || g.muted || master.muted) gain = 0.0f;
    // OpenAL limits a source's gain to AL_MAX_GAIN, which is 1 by default. A volume of 2 is heard
    // as such only because the limit is raised to 2 first.
    alSourcef(v.source, AL_MAX_GAIN, std::max(gain, 1.0f));
    alSourcef(v.source, AL_GAIN, gain);
}

// Pitches multiply, so a voice at 2 in a group at 0.5 plays at its normal speed. OpenAL needs a
// pitch above 0, hence the floor.
void Engine::ApplyPitch(Voice& v) {
    float pitch = v.pitch * m_Groups[0].pitch;
    if (v.group != 0) pitch *= m_Groups[v.group].pitch;
    alSourcef(v.source, AL_PITCH, pitch > kMinAlPitch ? pitch : kMinAlPitch);
}

bool Engine::EffectivelyPaused(const Voice& v) const {
    return v.paused || m_Groups[v.group].paused || m_Groups[0].paused;
}

// A source that ran dry and was refilled plays on, or waits in its initial state while paused.
void Engine::Restart(Voice& v) {
    if (EffectivelyPaused(v)) alSourceRewind(v.source);
    else alSourcePlay(v.source);
}

// A stopped source is left alone, so lifting a pause does not replay a sound that has ended. An
// initial source needs no pausing, as it is not running.
void Engine::ApplyPaused(Voice& v) {
    const bool paused = EffectivelyPaused(v);
    const ALint state = SourceInt(v.source, AL_SOURCE_STATE);
    if (paused && state == AL_PLAYING) alSourcePause(v.source);
    else if (!paused && (state == AL_PAUSED || state == AL_INITIAL)) alSourcePlay(v.source);
}

void Engine::Apply3D(Voice& v) {
    if (!v.is3D) return;  // 2D sounds sit on the listener, unattenuated
    ALfloat al[3];
    ToAl(v.position, al);
    alSourcefv(v.source, AL_POSITION, al);
    VelocityToAl(v.velocity, al);
    alSourcefv(v.source, AL_VELOCITY, al);
    alSourcef(v.source, AL_REFERENCE_DISTANCE, std::max(v.minDistance, kMinAlReference));
    alSourcef(v.source, AL_MAX_DISTANCE, std::max(v.maxDistance, kMinAlReference));
}

// Returns the passes still to come after the current one: -1 without end, 0 for none. With looping
// off the stored count is ignored but kept for when looping is turned on again.
int64_t Engine::EffectiveLoops(const Voice& v) const {
    if (!v.loopNormal) return 0;
    return v.loopCount < 0 ? -1 : v.loopCount;
}

// The same buffer may stand in a queue several times, so one array filled with its id serves for
// every batch.
void Engine::QueueCopies(Voice& v, int64_t count) {
    std::array<ALuint, kMaxQueuedCopies> ids;
    ids.fill(v.buffer);
    while (count > 0) {
        const int64_t n = std::min<int64_t>(count, kMaxQueuedCopies);
        alSourceQueueBuffers(v.source, static_cast<ALsizei>(n), ids.data());
        count -= n;
    }
}

// Brings a playing voice's queue in line with a new loop count. In-memory sounds queue one
// copy of their buffer per pass (OpenAL loops the whole queue for -1); the pass being heard is
// found from the play offset. Only a shorter count than the copies already queued needs the
// queue rebuilt around the current offset.
void Engine::ApplyLoop(Voice& v) {
    const int64_t loops = EffectiveLoops(v);
    const ALuint src = v.source;
    if (v.stream) {
        ApplyStreamLoop(v, loops);
        return;
    }
    if (loops < 0) {
        // The queue may hold several copies; since they are all the same sound, looping over them
        // sounds like looping over one.
        if (!v.alLooping) alSourcei(src, AL_LOOPING, AL_TRUE);
        v.alLooping = true;
        v.playsToQueue = 0;
        return;
    }
    const int64_t queued = SourceInt(src, AL_BUFFERS_QUEUED);
    const int64_t offset = SourceInt(src, AL_SAMPLE_OFFSET);
    // The offset counts from the start of the queue, including copies already played. With 1000
    // frames, 3 copies and offset 1500, pass 1 is being heard and 1 copy is pending. Asking for 0
    // loops then rebuilds the queue, while asking for 5 adds up to 4 more.
    const int64_t current = v.frames > 0 ? std::min<int64_t>(offset / v.frames, queued - 1) : 0;
    const int64_t pending = std::max<int64_t>(queued - 1 - current, 0);
    if (pending > loops) {
        RebuildMemoryQueue(v, loops);
        return;
    }
    const int64_t add = std::min<int64_t>(loops - pending, kMaxQueuedCopies - queued);
    if (add > 0) QueueCopies(v, add);
    v.playsToQueue = loops - pending - std::max<int64_t>(add, 0);
    // Looping is switched off only after the copies are queued, so the source cannot reach the end
    // of a queue that is still too short.
    if (v.alLooping) alSourcei(src, AL_LOOPING, AL_FALSE);
    v.alLooping = false;
}

void Engine::RebuildMemoryQueue(Voice& v, int64_t loops) {
    const ALuint src = v.source;
    // State and offset are read first, because clearing the source loses both.
    const ALint state = SourceInt(src, AL_SOURCE_STATE);
    const int64_t offset = SourceInt(src, AL_SAMPLE_OFFSET);
    // With 1000 frames and offset 1500, play goes on at frame 500 of a fresh first copy.
    const int64_t within = v.frames > 0 ? offset % v.frames : 0;
    ClearSource(src);
    const int64_t queued = std::min<int64_t>(loops + 1, kMaxQueuedCopies);
    QueueCopies(v, queued);
    v.playsToQueue = loops + 1 - queued;
    v.alLooping = false;
    alSourceRewind(src);  // initial state: the offset below applies at the next play
    alSourcei(src, AL_SAMPLE_OFFSET, static_cast<ALint>(within));
    // A paused voice stays in its initial state with the offset set; ApplyPaused starts it from
    // there later.
    if (state == AL_PLAYING) alSourcePlay(src);
}

// Decodes the next chunk into the buffer and queues it; false when the stream has nothing left.
bool Engine::QueueStreamBuffer(Voice& v, ALuint buffer) {
    StreamState& s = *v.stream;
    // Notes where the buffer begins in the file and in which pass, so ApplyStreamLoop can turn a
    // play offset back into a file position.
    StreamEntry entry{buffer, s.filePos, s.pass, 0};
    int64_t got = 0;
    while (got < kStreamChunkFrames) {
        const int64_t n = s.decoder.Read(s.pcm.data() + got * s.channels, kStreamChunkFrames - got);
        if (n > 0) {
            got += n;
            s.filePos += n;
            continue;
        }
        // End of the file: wrap for another pass, unless none is left or the file gave nothing.
        if (s.filePos > 0) s.fileLength = s.filePos;
        // A pass that gave no frames ends the stream; wrapping would otherwise repeat for ever. A
        // loopsLeft of -1 is never counted down.
        if (s.loopsLeft == 0 || s.filePos == 0 || !s.decoder.Rewind()) {
            s.exhausted = true;
            break;
        }
        if (s.loopsLeft > 0) --s.loopsLeft;
        // One buffer can hold several passes. If a chunk has room for 300 frames, a 100-frame file
        // with 2 loops left fills them all and ends in pass 2 with loopsLeft 0.
        s.filePos = 0;
        ++s.pass;
    }
    // A partly filled last buffer is still queued; just an empty one reports the end.
    if (got == 0) return false;
    alBufferData(buffer, s.format, s.pcm.data(), static_cast<ALsizei>(got * s.channels * sizeof(int16_t)),
                 s.sampleRate);
    alSourceQueueBuffers(v.source, 1, &buffer);
    entry.frames = got;
    s.queued.push_back(entry);
    return true;
}

void Engine::ServiceStream(Voice& v) {
    StreamState& s = *v.stream;
    const ALuint src = v.source;
    ALint processed = SourceInt(src, AL_BUFFERS_PROCESSED);
    // The queued list mirrors the source's queue. OpenAL hands back the oldest buffer first, so
    // dropping the front entry keeps the two in step.
    while (processed-- > 0 && !s.queued.empty()) {
        ALuint b = 0;
        alSourceUnqueueBuffers(src, 1, &b);
        s.queued.pop_front();
        s.spare.push_back(b);
    }
    while (!s.exhausted && !s.spare.empty()) {
        const ALuint b = s.spare.back();
        // The id leaves the spare list after it has been queued, so a failed attempt does not lose
        // the buffer.
        if (!QueueStreamBuffer(v, b)) break;
        s.spare.pop_back();
    }
}

// A stream decodes ahead of what is heard, possibly past the end of the file into later passes.
// A new loop count counts from the pass being heard: what is queued ahead is kept when it fits
// the new count, else the queue is decoded again from the position being heard.
void Engine::ApplyStreamLoop(Voice& v, int64_t loops) {
    StreamState& s = *v.stream;
    const ALuint src = v.source;
    // Servicing first removes played buffers, so the offset read next counts from the first entry
    // of s.queued.
    ServiceStream(v);
    // Find the position being heard: file frame and pass.
    int64_t offset = SourceInt(src, AL_SAMPLE_OFFSET);
    int64_t heardFrame = s.filePos;
    int64_t heardPass = s.pass;
    for (const StreamEntry& e : s.queued) {
        if (offset < e.frames) {
            heardFrame = e.fileFrame + offset;
            heardPass = e.pass;
            // The buffer may run over the end of the file. With a length of 1000, an entry
            // starting at 900 in pass 0 and offset 250 give 1150, which is frame 150 of pass 1.
            if (s.fileLength > 0) {
                heardPass += heardFrame / s.fileLength;
                heardFrame %= s.fileLength;
            }
            break;
        }
        offset -= e.frames;
    }
    const int64_t passesAhead = s.pass - heardPass;
    // If pass 1 is heard while pass 3 is being decoded, 2 passes are ahead. A count of 5 leaves 3
    // to decode; a count of 1 is already exceeded and needs the queue rebuilt.
    if (loops < 0 || loops >= passesAhead) {
        s.loopsLeft = loops < 0 ? -1 : loops - passesAhead;
        // The decoder still stands at the end of the file, so its next read gives nothing and
        // wraps into the new pass.
        if (s.loopsLeft != 0 && s.exhausted) s.exhausted = false;
        ServiceStream(v);
        return;
    }
    // Too much is queued: decode again from the position being heard.
    const ALint state = SourceInt(src, AL_SOURCE_STATE);
    ClearSource(src);
    // ClearSource took the buffers off the source, so both lists are reset to match: nothing
    // queued, all spare.
    s.queued.clear();
    s.spare.assign(s.buffers.begin(), s.buffers.end());
    // If the exact frame cannot be reached, the pass is heard again from its start.
    if (!s.decoder.Seek(heardFrame)) heardFrame = s.decoder.Rewind() ? 0 : heardFrame;
    s.filePos = heardFrame;
    s.pass = heardPass;
    s.loopsLeft = loops;
    s.exhausted = false;
    alSourceRewind(src);
    ServiceStream(v);
    if (state == AL_PLAYING) alSourcePlay(src);
}

// ---------------------------------------------------------------------------------------------
// Sounds

SoundResult Engine::SoundGetMode(uint32_t index, uint32_t generation, SoundMode& mode) {
    mode = 0;
    if (index >= m_Sounds.size() || !m_Sounds[index].alive || m_Sounds[index].generation != generation)
        return SoundResult::InvalidHandle;
    mode = m_Sounds[index].mode;
    return SoundResult::Ok;
}

// Voices playing the sound are ended first, because their sources still hold its buffer. The
// raised generation is carried over the reset, so handles to the old sound stay invalid when the
// slot is reused.
SoundResult Engine::SoundRelease(uint32_t index, uint32_t generation) {
    if (index >= m_Sounds.size() || !m_Sounds[index].alive || m_Sounds[index].generation != generation)
        return SoundResult::InvalidHandle;
    Enter();
    for (Voice& v : m_Voices)
        if (v.active && v.sound == index) Finalise(v);
    SoundData& s = m_Sounds[index];
    if (s.buffer) alDeleteBuffers(1, &s.buffer);
    const uint32_t next = s.generation + 1;
    s = SoundData();
    s.generation = next;
    m_FreeSounds.push_back(index);
    return SoundResult::Ok;
}

// ---------------------------------------------------------------------------------------------
// Channels

SoundResult Engine::ChannelIsPlaying(uint32_t index, uint32_t generation, bool& playing) {
    // A paused voice counts as playing. One that has ended is recycled by the lookup and gives
    // InvalidHandle, the same as a handle that never matched.
    playing = FindVoice(index, generation) != nullptr;
    return playing ? SoundResult::Ok : SoundResult::InvalidHandle;
}

SoundResult Engine::ChannelStop(uint32_t index, uint32_t generation) {
    Voice* v = FindVoice(index, generation);
    if (!v) return SoundResult::InvalidHandle;
    Finalise(*v);
    return SoundResult::Ok;
}

SoundResult Engine::ChannelSetPaused(uint32_t index, uint32_t generation, bool paused) {
    Enter();
    // Elapsed silent time is mixed under the old pause state before it changes. This comes before
    // the lookup because the voice may end in that time.
    AdvanceSilentClock();
    Voice* v = FindVoice(index, generation);
    if (!v) return SoundResult::InvalidHandle;
    v->paused = paused;
    ApplyPaused(*v);
    return SoundResult::Ok;
}

SoundResult Engine::ChannelSetMute(uint32_t index, uint32_t generation, bool mute) {
    Voice* v = FindVoice(index, generation);
    if (!v) return SoundResult::InvalidHandle;
    v->muted = mute;
    ApplyGain(*v);
    return SoundResult::Ok;
}

// A negative volume is stored and read back as given; ApplyGain treats it as 0.
SoundResult Engine::ChannelSetVolume(uint32_t index, uint32_t generation, float volume) {
    Voice* v = FindVoice(index, generation);
    if (!v) return SoundResult::InvalidHandle;
    if (!Finite(volume)) return SoundResult::InvalidParam;
    v->volume = volume;
    ApplyGain(*v);
    return SoundResult::Ok;
}

SoundResult Engine::ChannelGetVolume(uint32_t index, uint32_t generation, float& volume) {
    Voice* v = FindVoice(index, generation);
    volume = v ? v->volume : 0.0f;
    return v ? SoundResult::Ok : SoundResult::InvalidHandle;
}

SoundResult Engine::ChannelSetPitch(uint32_t index, uint32_t generation, float pitch) {
    Voice* v = FindVoice(index, generation);
    if (!v) return SoundResult::InvalidHandle;
    if (!Finite(pitch)) return SoundResult::InvalidParam;
    v->pitch = pitch;
    ApplyPitch(*v);
    return SoundResult::Ok;
}

SoundResult Engine::ChannelSetMode(uint32_t index, uint32_t generation, SoundMode mode) {
    Voice* v = FindVoice(index, generation);
    if (!v) return SoundResult::InvalidHandle;
    if (!ValidLoopMode(mode)) return SoundResult::InvalidParam;
    const bool loopNormal = mode == kModeLoopNormal;
    // Setting the mode it already has does nothing, so the loops still owed are not counted
    // afresh.
    if (loopNormal != v->loopNormal) {
        v->loopNormal = loopNormal;
        ApplyLoop(*v);
    }
    return SoundResult::Ok;
}

SoundResult Engine::ChannelSet3DAttributes(uint32_t index, uint32_t generation, const SoundVector* position,
                                           const SoundVector* velocity) {
    Voice* v = FindVoice(index, generation);
    if (!v) return SoundResult::InvalidHandle;
    if ((position && !Finite(*position)) || (velocity && !Finite(*velocity))) return SoundResult::InvalidParam;
    if (position) v->position = *position;
    if (velocity) v->velocity = *velocity;
    // For a 2D voice the values are stored but not sent, as its source has to stay on the
    // listener.
    if (v->is3D) {
        ALfloat al[3];
        if (position) {
            ToAl(*position, al);
            alSourcefv(v->source, AL_POSITION, al);
        }
        if (velocity) {
            VelocityToAl(*velocity, al);
            alSourcefv(v->source, AL_VELOCITY, al);
        }
    }
    return SoundResult::Ok;
}

SoundResult Engine::ChannelSet3DMinMaxDistance(uint32_t index, uint32_t generation, float minDistance,
                                               float maxDistance) {
    Voice* v = FindVoice(index, generation);
    if (!v) return SoundResult::InvalidHandle;
    // Equal distances and a minimum of 0 are accepted; Apply3D raises the 0 a little, because
    // OpenAL would read it as no roll-off.
    if (!Finite(minDistance) || !Finite(maxDistance) || minDistance < 0.0f || minDistance > maxDistance)
        return SoundResult::InvalidParam;
    v->minDistance = minDistance;
    v->maxDistance = maxDistance;
    Apply3D(*v);
    return SoundResult::Ok;
}

SoundResult Engine::ChannelSetLoopCount(uint32_t index, uint32_t generation, int loopCount) {
    Voice* v = FindVoice(index, generation);
    if (!v) return SoundResult::InvalidHandle;
    // The count starts from the pass being heard, not from the beginning of the sound. Outside
    // loop mode it is just stored, until ChannelSetMode turns looping on.
    v->loopCount = loopCount < 0 ? -1 : loopCount;
    if (v->loopNormal) ApplyLoop(*v);
    return SoundResult::Ok;
}

// ---------------------------------------------------------------------------------------------
// Groups

SoundResult Engine::GroupIsPlaying(uint32_t index, uint32_t generation, bool& playing) {
    // Unlike a channel, an idle group is still a valid handle: the answer is Ok with playing
    // false. Paused voices count as playing.
    playing = false;
    if (!FindGroup(index, generation)) return SoundResult::InvalidHandle;
    Enter();
    for (Voice& v : m_Voices)
        if (InGroup(v, index) && KeepAlive(v)) {
            playing = true;
            break;
        }
    return SoundResult::Ok;
}

SoundResult Engine::GroupStop(uint32_t index, uint32_t generation) {
    if (!FindGroup(index, generation)) return SoundResult::InvalidHandle;
    Enter();
    for (Voice& v : m_Voices)
        if (InGroup(v, index)) Finalise(v);
    return SoundResult::Ok;
}

SoundResult Engine::GroupSetPaused(uint32_t index, uint32_t generation, bool paused) {
    GroupData* g = FindGroup(index, generation);
    if (!g) return SoundResult::InvalidHandle;
    Enter();
    AdvanceSilentClock();
    g->paused = paused;
    // ApplyPaused looks at the voice, its group and the master together, so resuming the group
    // does not start a voice that was paused on its own.
    for (Voice& v : m_Voices)
        if (InGroup(v, index) && KeepAlive(v)) ApplyPaused(v);
    return SoundResult::Ok;
}

SoundResult Engine::GroupSetMute(uint32_t index, uint32_t generation, bool mute) {
    GroupData* g = FindGroup(index, generation);
    if (!g) return SoundResult::InvalidHandle;
    Enter();
    g->muted = mute;
    for (Voice& v : m_Voices)
        if (InGroup(v, index)) ApplyGain(v);
    return SoundResult::Ok;
}

// Each voice's gain is computed again from its own volume, so repeated changes to the group do not
// build up.
SoundResult Engine::GroupSetVolume(uint32_t index, uint32_t generation, float volume) {
    GroupData* g = FindGroup(index, generation);
    if (!g) return SoundResult::InvalidHandle;
    if (!Finite(volume)) return SoundResult::InvalidParam;
    Enter();
    g->volume = volume;
    for (Voice& v : m_Voices)
        if (InGroup(v, index)) ApplyGain(v);
    return SoundResult::Ok;
}

SoundResult Engine::GroupGetVolume(uint32_t index, uint32_t generation, float& volume) {
    GroupData* g = FindGroup(index, generation);
    volume = g ? g->volume : 0.0f;
    return g ? SoundResult::Ok : SoundResult::InvalidHandle;
}

SoundResult Engine::GroupSetPitch(uint32_t index, uint32_t generation, float pitch) {
    GroupData* g = FindGroup(index, generation);
    if (!g) return SoundResult::InvalidHandle;
    if (!Finite(pitch)) return SoundResult::InvalidParam;
    Enter();
    // Stored before the loop, because ApplyPitch reads the group's value for each voice.
    g->pitch = pitch;
    for (Voice& v : m_Voices)
        if (InGroup(v, index)) ApplyPitch(v);
    return SoundResult::Ok;
}

SoundResult Engine::GroupSetMode(uint32_t index, uint32_t generation, SoundMode mode) {
    GroupData* g = FindGroup(index, generation);
    if (!g) return SoundResult::InvalidHandle;
    if (!ValidLoopMode(mode)) return SoundResult::InvalidParam;
    g->mode = mode;
    return SoundResult::Ok;
}

SoundResult Engine::GroupSet3DAttributes(uint32_t index, uint32_t generation, const SoundVector* position,
                                         const SoundVector* velocity) {
    GroupData* g = FindGroup(index, generation);
    if (!g) return SoundResult::InvalidHandle;
    // Both vectors are checked before either is stored, so a bad velocity does not leave a new
    // position behind. Null keeps the earlier value.
    if ((position && !Finite(*position)) || (velocity && !Finite(*velocity))) return SoundResult::InvalidParam;
    if (position) g->position = *position;
    if (velocity) g->velocity = *velocity;
    return SoundResult::Ok;
}

SoundResult Engine::GroupSet3DMinMaxDistance(uint32_t index, uint32_t generation, float minDistance,
                                             float maxDistance) {
    GroupData* g = FindGroup(index, generation);
    if (!g) return SoundResult::InvalidHandle;
    if (!Finite(minDistance) || !Finite(maxDistance) || minDistance < 0.0f || minDistance > maxDistance)
        return SoundResult::InvalidParam;
    g->minDistance = minDistance;
    g->maxDistance = maxDistance;
    return SoundResult::Ok;
}

}  // namespace platform::sound::detail
