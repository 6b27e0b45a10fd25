// The animation set resource: the skeletal animations of one model file, imported through assimp
// once and cached beside the model as a binary ".anim" file that every later load reads instead.
//
// The ".anim" file is little-endian with no header, magic or padding: strings are an unsigned
// 64-bit byte length and the bytes, counts are unsigned 64-bit, indices signed 32-bit, floats
// IEEE single. In order: the animation count and the animation blocks (name; channel count and
// channels, each a node name and its position, scale and rotation tracks as a count and the raw
// keys; the channel-index entries as name and index in ascending name order; ticks per second;
// duration), the animation-index entries in ascending name order, and the name list.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/Quaternion.h"
#include "core/Vector.h"
#include "resources/ResourceBase.h"

struct aiScene;

struct VectorKey {
    float time;  // in ticks
    float x, y, z;
    bool operator==(const VectorKey&) const = default;
};

struct RotationKey {
    float time;  // in ticks
    float x, y, z, w;
    bool operator==(const RotationKey&) const = default;
};

static_assert(sizeof(VectorKey) == 16, "a position or scale key is stored as 16 raw bytes");
static_assert(sizeof(RotationKey) == 20, "a rotation key is stored as 20 raw bytes");

// The key tracks of one node. The samplers take the time in ticks, scan from the first key for the
// interval that holds it and interpolate; a time outside every interval (before the first key, at
// or after the last, NaN, or a track of one key) gives the first key as stored. An empty track
// gives the neutral value. They allocate nothing and may run on several threads at once.
struct AnimationChannel {
    std::string m_NodeName;  // with every ' ' replaced by '_', as the mesh names its nodes
    std::vector<VectorKey> m_PositionKeys;
    std::vector<VectorKey> m_ScaleKeys;
    std::vector<RotationKey> m_RotationKeys;

    TVector3<float> SamplePosition(float time) const;  // (0, 0, 0) without keys
    TVector3<float> SampleScale(float time) const;     // (1, 1, 1) without keys
    TQuaternion SampleRotation(float time) const;      // (0, 0, 0, 1) without keys

    bool operator==(const AnimationChannel&) const = default;
};

struct Animation {
    std::string m_Name;
    std::vector<AnimationChannel> m_Channels;
    // Node name to channel index; of two channels of one node the first keeps the entry.
    std::map<std::string, std::int32_t> m_ChannelIndex;
    float m_TicksPerSecond = 0.0f;  // as the model gives it: 0 when it gives none
    float m_Duration = 0.0f;        // in ticks

    bool operator==(const Animation&) const = default;
};

class AnimationSet : public ResourceBase {
public:
    static constexpr const char* TypeName = "class AnimationSet";
    static constexpr const char* ElementName = "AnimationSet";
    static constexpr const char* CacheExtension = ".anim";
    // assimp's real-time quality preset.
    static constexpr unsigned ImportFlags = 0x79ACB;

    AnimationSet(std::string name, std::filesystem::path filePath);

    void ToXML(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* parent) override;
    void FromXML(const tinyxml2::XMLElement* element) override;
    // A path whose extension is exactly ".anim" is read as the cache; any other path is imported
    // as a model. A file that cannot be read leaves the set empty, with one printed line per file
    // per start. Either way the set ends loaded (state 2).
    void Load() override;

    // Appends every animation of the scene to the set (nothing is cleared), then writes the
    // cache beside the model and points the set's path at it, and marks the set loaded. When the
    // cache cannot be written, the path keeps naming the model so that the next run imports it
    // again. Null arguments do nothing.
    static void ImportFromScene(AnimationSet* set, const aiScene* scene);

    // The animation of that name, or null after printing the names the set holds. The pointer
    // stays valid until the animation list is appended to.
    Animation* GetAnimation(const char* name);

    // The cache bytes of the set as it is now.
    std::string Serialize() const;
    // Reads cache bytes into the set as a second load would: lists take the stored sizes, map
    // entries already present keep their value. False, with the set left empty, when the bytes
    // are truncated or damaged; every count and length is checked against what remains first.
    bool Deserialize(std::string_view bytes);

    // Forgets which files were reported as unreadable, so that a new start reports them again.
    static void ResetReportedFailures();

    std::vector<Animation> m_Animations;
    std::map<std::string, std::int32_t> m_AnimationIndex;
    std::vector<std::string> m_Names;  // names[0] is the default animation

private:
    void LoadCache();
    void ImportModel();
    void Clear();
    // The cache path for the model at the set's path: the extension replaced by ".anim", or the
    // first stem(k).anim that no other catalogued animation set names.
    std::filesystem::path CachePathForImport() const;
};
