// Reads sound files (anything libsndfile reads: Ogg Vorbis, WAV, FLAC, ...) into 16-bit PCM,
// from a path or from bytes in memory, as mono when asked (3D sounds are heard as a point) and
// otherwise as stereo: a mono file gives the same samples on both channels, a file of more
// channels their mean on both, so a 2D sound plays at its own level on either side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sound/SoundTypes.h"

struct sf_private_tag;

namespace platform::sound {

// Sounds decoded whole; past this many samples (all channels) creation fails and the sound has
// to be streamed. 2^27 samples of 16 bits = 256 MiB, about 25 minutes of stereo.
inline constexpr int64_t kMaxDecodedSamples = int64_t{1} << 27;
// Sounds kept compressed in memory hold the file's bytes: at most this many.
inline constexpr int64_t kMaxInMemoryFileBytes = int64_t{1} << 30;

class SoundDecoder {
public:
    SoundDecoder() = default;
    ~SoundDecoder();
    SoundDecoder(const SoundDecoder&) = delete;
    SoundDecoder& operator=(const SoundDecoder&) = delete;

    // '\' in the path is read as a separator. `toMono` downmixes every channel into one.
    SoundResult OpenFile(const std::string& path, bool toMono);
    // The bytes must outlive the decoder.
    SoundResult OpenMemory(const void* data, size_t size, bool toMono);

    int Channels() const { return m_OutChannels; }      // channels Read delivers: 1 (mono) or 2
    int SampleRate() const { return m_SampleRate; }
    int64_t FileFrames() const { return m_FileFrames; }  // as the file's header says

    // Reads up to maxFrames frames of Channels() interleaved samples. Returns the frames read:
    // 0 at the end of the file or after a decoding error.
    int64_t Read(int16_t* out, int64_t maxFrames);
    bool Rewind();
    bool Seek(int64_t frame);

    // Memory reader state (public for the C callbacks).
    struct MemoryView {
        const unsigned char* data = nullptr;
        int64_t size = 0;
        int64_t pos = 0;
    };

private:
    SoundResult Accept(bool toMono);
    void Close();

    sf_private_tag* m_File = nullptr;
    MemoryView m_Memory;
    int m_FileChannels = 0;
    int m_OutChannels = 0;
    int m_SampleRate = 0;
    int64_t m_FileFrames = 0;
    std::vector<float> m_Scratch;
};

// Decodes everything that remains into `pcm` (Channels() interleaved). FileUnreadable when
// nothing decodes, FileTooLarge past kMaxDecodedSamples.
SoundResult DecodeAll(SoundDecoder& decoder, std::vector<int16_t>& pcm);

// Replaces '\' with '/'.
std::string NormaliseSoundPath(const std::string& path);

// Reads the whole file (a path already normalised). FileNotFound when it cannot be opened,
// FileUnreadable when it is no regular file or empty, FileTooLarge past kMaxInMemoryFileBytes.
SoundResult ReadSoundFile(const std::string& path, std::vector<unsigned char>& bytes);

}  // namespace platform::sound
