/*
 * Opens a sound through libsndfile, either from a file descriptor or through callbacks over a
 * caller's bytes, and turns its float samples into interleaved 16-bit PCM. Both open paths end in
 * Accept, which checks the header's figures and sizes the scratch buffer that Read depends on, so
 * an open must succeed before Read or Seek gives anything. DecodeAll drives Read in chunks until
 * it returns nothing, while ReadSoundFile fetches the undecoded bytes of a file. Failures come
 * back as result codes.
 */
#include "platform/sound/SoundDecoder.h"

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cerrno>
#include <cstring>

#include "core/RegularFile.h"

namespace platform::sound {
namespace {

constexpr int kMaxFileChannels = 64;
constexpr int kMinSampleRate = 1000;
constexpr int kMaxSampleRate = 384000;
// Shared by Accept, Read and DecodeAll: Accept sizes m_Scratch from it and Read never asks
// libsndfile for more frames at once, so changing one use alone could overrun the buffer.
constexpr int64_t kReadChunkFrames = 4096;

sf_count_t MemLength(void* user) { return static_cast<SoundDecoder::MemoryView*>(user)->size; }

// Landing exactly on the end is allowed, and MemRead then gives 0. With size 100 and pos 90, an
// offset of 10 from SEEK_CUR moves to 100, while 20 fails because 90 > 100 - 20, and pos stays at
// 90.
sf_count_t MemSeek(sf_count_t offset, int whence, void* user) {
    auto* m = static_cast<SoundDecoder::MemoryView*>(user);
    int64_t base = 0;
    if (whence == SEEK_CUR) base = m->pos;
    else if (whence == SEEK_END) base = m->size;
    else if (whence != SEEK_SET) return -1;
    // Reject offsets that would overflow or leave the bytes.
    if ((offset > 0 && base > m->size - offset) || base + offset < 0) return -1;
    m->pos = base + offset;
    return m->pos;
}

sf_count_t MemRead(void* ptr, sf_count_t count, void* user) {
    auto* m = static_cast<SoundDecoder::MemoryView*>(user);
    if (count <= 0 || m->pos >= m->size) return 0;
    const int64_t n = std::min<int64_t>(count, m->size - m->pos);
    std::memcpy(ptr, m->data + m->pos, static_cast<size_t>(n));
    m->pos += n;
    return n;
}

// Fills the write slot of the callback table; the decoder opens with SFM_READ only.
sf_count_t MemWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t MemTell(void* user) { return static_cast<SoundDecoder::MemoryView*>(user)->pos; }

// A path that is missing or cannot be opened, or that names no regular file.
SoundResult OpenFailure(const RegularFile& file) {
    return file.GetStatus() == RegularFile::Status::NotRegular ? SoundResult::FileUnreadable
                                                               : SoundResult::FileNotFound;
}

int16_t ToPcm16(float v) {
    // NaN compares unequal to itself. It has to go before the clamp, which would pass it through
    // to lrint, whose result for NaN is unspecified.
    if (!(v == v)) return 0;  // NaN
    // Scaling by 32767 keeps both ends symmetric: 1.0 gives 32767 and -1.0 or anything lower gives
    // -32767, so -32768 is never produced.
    const float scaled = std::clamp(v, -1.0f, 1.0f) * 32767.0f;
    return static_cast<int16_t>(std::lrint(scaled));
}

}  // namespace

std::string NormaliseSoundPath(const std::string& path) {
    std::string out = path;
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

SoundResult ReadSoundFile(const std::string& path, std::vector<unsigned char>& bytes) {
    bytes.clear();
    if (path.empty()) return SoundResult::FileNotFound;
    // A named pipe is refused without being opened: its open would wait for a writer.
    RegularFile file = RegularFile::Open(path);
    if (!file.IsOpen()) return OpenFailure(file);
    // Read to the end rather than trusting the size: the file may change meanwhile.
    SoundResult result = SoundResult::Ok;
    unsigned char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(file.Descriptor(), chunk, sizeof chunk);
        if (n == 0) break;
        if (n < 0) {
            // A signal interrupted the read before any data arrived, so it is simply tried again.
            if (errno == EINTR) continue;
            result = SoundResult::FileUnreadable;
            break;
        }
        // Checked before the insert, so the vector never grows past the limit; a file of exactly
        // kMaxInMemoryFileBytes still passes.
        if (static_cast<int64_t>(bytes.size()) + n > kMaxInMemoryFileBytes) {
            result = SoundResult::FileTooLarge;
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    if (result == SoundResult::Ok && bytes.empty()) result = SoundResult::FileUnreadable;
    if (result != SoundResult::Ok) {
        bytes.clear();
        // clear alone keeps the capacity, which after a FileTooLarge could be around a gigabyte.
        bytes.shrink_to_fit();
    }
    return result;
}

SoundDecoder::~SoundDecoder() { Close(); }

void SoundDecoder::Close() {
    if (m_File) sf_close(m_File);
    m_File = nullptr;
}

SoundResult SoundDecoder::OpenFile(const std::string& path, bool toMono) {
    // Closing first lets one decoder be reused, and a failed open leaves it closed, so Read then
    // returns 0.
    Close();
    const std::string resolved = NormaliseSoundPath(path);
    if (resolved.empty()) return SoundResult::FileNotFound;
    RegularFile file = RegularFile::Open(resolved);
    if (!file.IsOpen()) return OpenFailure(file);
    SF_INFO info{};
    // libsndfile closes the descriptor with the handle, and at once when it cannot read it.
    m_File = sf_open_fd(file.Release(), SFM_READ, &info, SF_TRUE);
    if (!m_File) return SoundResult::FileUnreadable;
    m_FileChannels = info.channels;
    m_SampleRate = info.samplerate;
    m_FileFrames = info.frames;
    return Accept(toMono);
}

SoundResult SoundDecoder::OpenMemory(const void* data, size_t size, bool toMono) {
    Close();
    // libsndfile keeps the address of m_Memory and moves its pos through the callbacks, so the
    // view must stay in place while the handle is open; the deleted copy operations help ensure
    // that.
    m_Memory = MemoryView{static_cast<const unsigned char*>(data), static_cast<int64_t>(size), 0};
    static SF_VIRTUAL_IO io{MemLength, MemSeek, MemRead, MemWrite, MemTell};
    SF_INFO info{};
    m_File = sf_open_virtual(&io, SFM_READ, &info, &m_Memory);
    if (!m_File) return SoundResult::FileUnreadable;
    m_FileChannels = info.channels;
    m_SampleRate = info.samplerate;
    m_FileFrames = info.frames;
    return Accept(toMono);
}

SoundResult SoundDecoder::Accept(bool toMono) {
    if (m_FileChannels < 1 || m_FileChannels > kMaxFileChannels || m_SampleRate < kMinSampleRate ||
        m_SampleRate > kMaxSampleRate || m_FileFrames <= 0) {
        Close();
        return SoundResult::FileUnreadable;
    }
    m_OutChannels = toMono ? 1 : 2;
    // Sized by the file's channels, not the output's, because Read mixes down only after decoding.
    // At the limit of 64 channels this is 4096 * 64 = 262144 floats.
    m_Scratch.assign(static_cast<size_t>(kReadChunkFrames * m_FileChannels), 0.0f);
    return SoundResult::Ok;
}

// The caller's buffer must hold maxFrames * Channels() samples, since the count is in frames.
int64_t SoundDecoder::Read(int16_t* out, int64_t maxFrames) {
    if (!m_File || maxFrames <= 0) return 0;
    int64_t total = 0;
    while (total < maxFrames) {
        const int64_t want = std::min(kReadChunkFrames, maxFrames - total);
        const sf_count_t got = sf_readf_float(m_File, m_Scratch.data(), want);
        if (got <= 0) break;
        const int fc = m_FileChannels;
        for (sf_count_t f = 0; f < got; ++f) {
            const float* in = &m_Scratch[static_cast<size_t>(f * fc)];
            // Equal channel counts copy straight through. Otherwise the mean goes to each output
            // channel: a stereo frame of 0.5 and -0.1 read as mono gives 0.2, stored as 6553, and
            // a mono sample divided by 1 is written twice for stereo.
            if (m_OutChannels == fc) {
                for (int c = 0; c < fc; ++c) *out++ = ToPcm16(in[c]);
            } else {
                float sum = 0.0f;
                for (int c = 0; c < fc; ++c) sum += in[c];
                const int16_t mixed = ToPcm16(sum / static_cast<float>(fc));
                for (int c = 0; c < m_OutChannels; ++c) *out++ = mixed;
            }
        }
        total += got;
        // A short read means the end or an error, so the frames already converted are returned and
        // a later call reports 0.
        if (got < want) break;
    }
    return total;
}

bool SoundDecoder::Rewind() { return Seek(0); }

bool SoundDecoder::Seek(int64_t frame) { return m_File && frame >= 0 && sf_seek(m_File, frame, SEEK_SET) == frame; }

SoundResult DecodeAll(SoundDecoder& decoder, std::vector<int16_t>& pcm) {
    pcm.clear();
    const int channels = decoder.Channels();
    if (channels <= 0) return SoundResult::FileUnreadable;
    // The limit counts samples across channels, so stereo may have 2^27 / 2 = 67108864 frames.
    const int64_t maxFrames = kMaxDecodedSamples / channels;
    // The header's frame count is only a hint (a damaged header may claim anything): reserve
    // from it only up to a modest size and let the vector grow past that from real samples.
    const int64_t hinted = std::min<int64_t>(decoder.FileFrames(), int64_t{1} << 21);
    // For stereo this reserves at most 2^21 * 2 samples, or 8 MiB.
    if (hinted > 0) pcm.reserve(static_cast<size_t>(hinted * channels));
    int64_t frames = 0;
    std::vector<int16_t> chunk(static_cast<size_t>(kReadChunkFrames * channels));
    for (;;) {
        const int64_t got = decoder.Read(chunk.data(), kReadChunkFrames);
        if (got <= 0) break;
        // Tested before appending, so pcm never exceeds the limit.
        if (frames + got > maxFrames) {
            pcm.clear();
            pcm.shrink_to_fit();
            return SoundResult::FileTooLarge;
        }
        pcm.insert(pcm.end(), chunk.begin(), chunk.begin() + got * channels);
        frames += got;
    }
    // Read gives 0 for both the end and a decoding error, so only a decoder that yields no frames
    // at all fails here; samples decoded before an error are kept and give Ok.
    if (frames == 0) return SoundResult::FileUnreadable;
    return SoundResult::Ok;
}

}  // namespace platform::sound
