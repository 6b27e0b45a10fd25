/*
 * Writes test tones to disk, renders the sound system into memory and measures what came out. A
 * test usually calls WriteTone, Load and Play, then one of the render methods, and reads the
 * resulting Output for peaks and audible length. All rendering goes through RenderInto, which
 * alternates a chunk of loopback output with an Update, so time advances only as far as a test
 * renders and results do not depend on the machine's speed. Samples are interleaved stereo, hence
 * the factors of 2.
 */
#include "SoundTestUtil.h"

#include <sndfile.h>

#include <cmath>

namespace sound_test {

// The number of amplitudes is the number of channels, and all channels carry the same sine in
// phase, each scaled by its own amplitude.
void WriteTone(const std::string& path, double seconds, std::vector<float> channelAmplitudes, FileKind kind,
               int rate) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = static_cast<int>(channelAmplitudes.size());
    info.format = kind == FileKind::Wav ? (SF_FORMAT_WAV | SF_FORMAT_PCM_16) : (SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    // Rounded, not truncated, since a product such as 0.29 * 100 falls just below 29 and would
    // lose a frame.
    const sf_count_t frames = static_cast<sf_count_t>(std::llround(seconds * rate));
    std::vector<float> data(static_cast<size_t>(frames) * channelAmplitudes.size());
    for (sf_count_t f = 0; f < frames; ++f) {
        const float s = std::sin(2.0f * static_cast<float>(M_PI) * kToneHz * static_cast<float>(f) / rate);
        for (size_t c = 0; c < channelAmplitudes.size(); ++c)
            data[static_cast<size_t>(f) * channelAmplitudes.size() + c] = s * channelAmplitudes[c];
    }
    ASSERT_EQ(sf_writef_float(file, data.data(), frames), frames);
    sf_close(file);
}

// Covers [from, to), cut to what was rendered. An empty window gives 0, the same as silence.
float Output::Peak(int channel, double from, double to) const {
    const size_t a = static_cast<size_t>(std::max(0.0, from) * kRate);
    const size_t b = std::min(Frames(), static_cast<size_t>(to * kRate));
    float peak = 0.0f;
    for (size_t f = a; f < b; ++f) peak = std::max(peak, std::fabs(samples[f * 2 + static_cast<size_t>(channel)]));
    return peak;
}

// A sample on either side counts. Returns -1 if nothing exceeds the threshold.
double Output::FirstAudible(float threshold) const {
    for (size_t i = 0; i < samples.size(); ++i)
        if (std::fabs(samples[i]) > threshold) return static_cast<double>(i / 2) / kRate;
    return -1.0;
}

// Runs from the first to the last audible frame, so silence in between is included.
double Output::AudibleSpan(float threshold) const {
    size_t first = SIZE_MAX, last = 0;
    for (size_t i = 0; i < samples.size(); ++i)
        if (std::fabs(samples[i]) > threshold) {
            first = std::min(first, i / 2);
            last = i / 2;
        }
    // Both ends count: frames 100 to 199 are 100 frames.
    return first == SIZE_MAX ? 0.0 : static_cast<double>(last - first + 1) / kRate;
}

void SoundTest::SetUp() {
    m_Dir = std::make_unique<testing_support::TempWorkDir>();
    ASSERT_EQ(SoundSystem::Create(m_System), SoundResult::Ok);
    ASSERT_EQ(m_System->SetOutput(SoundOutput::Loopback, kRate), SoundResult::Ok);
    ASSERT_EQ(m_System->Initialise(300, 1, 0x10000), SoundResult::Ok);
    // Initialise can return Ok after falling back to silence, so the output in use is checked
    // separately.
    ASSERT_EQ(m_System->ActiveOutput(), SoundOutput::Loopback);
    ASSERT_EQ(m_System->GetCore(m_Core), SoundResult::Ok);
    ASSERT_EQ(m_Core->SetListenerCount(1), SoundResult::Ok);
    ASSERT_EQ(m_Core->Set3DSettings(1.0f, 1.0f, 1.0f), SoundResult::Ok);
}

// The system goes first, so it no longer holds files when their folder is dropped.
void SoundTest::TearDown() {
    m_System.reset();
    m_Dir.reset();
}

void SoundTest::RenderInto(Output& out, double seconds) {
    int64_t remaining = std::llround(seconds * kRate);
    std::vector<float> chunk(static_cast<size_t>(kFrameChunk) * 2);
    while (remaining > 0) {
        // The last chunk may be shorter, so exactly the requested length is rendered.
        const int n = static_cast<int>(std::min<int64_t>(remaining, kFrameChunk));
        ASSERT_EQ(m_System->RenderLoopback(chunk.data(), n), SoundResult::Ok);
        out.samples.insert(out.samples.end(), chunk.begin(), chunk.begin() + n * 2);
        ASSERT_EQ(m_System->Update(), SoundResult::Ok);
        remaining -= n;
    }
}

Output SoundTest::Render(double seconds) {
    Output out;
    RenderInto(out, seconds);
    return out;
}

// Counts only frames added by this call, so `out` may already hold earlier sound. A result at or
// above the limit means the channel was still playing; one that has already ended gives 0.
double SoundTest::RenderUntilStopped(const Channel& channel, double limitSeconds, Output* out) {
    Output local;
    Output& o = out ? *out : local;
    const size_t start = o.Frames();
    while (Playing(channel) && static_cast<double>(o.Frames() - start) / kRate < limitSeconds)
        RenderInto(o, static_cast<double>(kFrameChunk) / kRate);
    return static_cast<double>(o.Frames() - start) / kRate;
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failure
// the test goes on with the handle as it is.
Sound SoundTest::Load(const std::string& file, SoundMode mode) {
    Sound sound;
    EXPECT_EQ(m_Core->CreateSound(file, mode, sound), SoundResult::Ok) << file;
    return sound;
}

Channel SoundTest::Play(const Sound& sound, const ChannelGroup& group) {
    Channel channel;
    EXPECT_EQ(m_Core->PlaySound(sound, group, false, channel), SoundResult::Ok);
    return channel;
}

}  // namespace sound_test
