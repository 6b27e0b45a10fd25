// Plain types shared by the sound layer: the result code every call returns, the mode bits a
// sound is created with, and where the mix goes.
#pragma once

#include <cstdint>

#include "core/Vector.h"

namespace platform::sound {

// One result per call; Ok (0) is success. Every out parameter is written even on failure (with
// a null handle, false or 0), so a caller that ignores the result still reads a defined value.
enum class SoundResult : int32_t {
    Ok = 0,
    InvalidHandle,       // null or stale sound, channel or group, or a released system
    InvalidParam,        // out of range or non-finite argument, contradictory mode bits
    NotInitialised,      // the system has not been initialised (or was released)
    AlreadyInitialised,  // the call is only allowed before initialisation
    OutputFailed,        // no output could be opened, not even the silent one
    FileNotFound,        // the sound file does not exist or cannot be opened
    FileUnreadable,      // the file is not a sound libsndfile reads, or holds no samples
    FileTooLarge,        // decoded into memory it would pass the layer's limit: stream it instead
    OutOfResources,      // OpenAL could not make a buffer or a source
    WrongOutput,         // the call needs another output (rendering needs the loopback output)
};

const char* SoundResultText(SoundResult result);

// Mode bits given when a sound is created; the sound reports exactly these back.
using SoundMode = uint32_t;
inline constexpr SoundMode kModeLoopOff = 0x01;
inline constexpr SoundMode kModeLoopNormal = 0x02;
inline constexpr SoundMode kMode2D = 0x08;
inline constexpr SoundMode kMode3D = 0x10;
inline constexpr SoundMode kModeStream = 0x80;
inline constexpr SoundMode kModeInMemory = 0x200;

// Positions, velocities and directions in the engine's left-handed frame: +X right, +Y up,
// +Z forward.
using SoundVector = TVector3<float>;

enum class SoundOutput {
    Device,    // the default (or a named) output device; falls back to Silent when none opens
    Loopback,  // no device: the caller renders the mix (stereo float) with RenderLoopback
    Silent,    // no device: the mix is rendered and thrown away in real time, so time passes
};

}  // namespace platform::sound
