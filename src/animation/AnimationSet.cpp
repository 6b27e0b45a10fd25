// AnimationSet: the import from assimp, the ".anim" cache writer and its checked reader, the
// lookup by name and the key samplers.
#include "animation/AnimationSet.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <iostream>
#include <mutex>
#include <set>

#include "core/RegularFile.h"
#include "core/SafeFile.h"
#include "resources/RegularFileIO.h"
#include "resources/ResourceManager.h"
#include "resources/ResourceKinds.h"

namespace fs = std::filesystem;

// Fills a set with skeletal animations, either by converting an assimp scene or by reading back
// the binary cache that an earlier conversion wrote, and samples their key tracks by time. Load
// picks the route from the path's extension. The import route ends by serializing the set and
// pointing its path at the cache, so a later Load takes the cache route. The writer helpers and
// the Reader class mirror one another field by field, so a layout change must be made on both
// sides. Reading fills temporaries first and merges them into the set once the bytes have passed.
static_assert(std::endian::native == std::endian::little, "the cache is read and written as it lies in memory");

namespace {

// Files reported as unreadable since the last start: the catalogue loads every set twice at
// start-up, and each bad file is reported once.
std::mutex g_ReportedMutex;
// Normalised path strings, guarded by g_ReportedMutex. Both places that touch the set, ReportOnce
// and ResetReportedFailures, take the lock.
std::set<std::string> g_Reported;

// Insertion doubles as the test: insert reports false for a path already present, and the function
// returns without printing. Normalising is purely textual, so "a/./b.anim" and "a/b.anim" count as
// one file.
void ReportOnce(const fs::path& path, const std::string& line) {
    {
        std::lock_guard<std::mutex> lock(g_ReportedMutex);
        if (!g_Reported.insert(path.lexically_normal().generic_string()).second) return;
    }
    // Printed after the inner block has released the lock, so slow console output does not hold up
    // another thread that is reporting.
    std::cout << line << std::endl;
}

// --- writing ---------------------------------------------------------------------------------

void PutU64(std::string& out, std::uint64_t value) { out.append(reinterpret_cast<const char*>(&value), 8); }
void PutI32(std::string& out, std::int32_t value) { out.append(reinterpret_cast<const char*>(&value), 4); }
void PutF32(std::string& out, float value) { out.append(reinterpret_cast<const char*>(&value), 4); }
void PutString(std::string& out, const std::string& text) {
    PutU64(out, text.size());
    out.append(text);
}
// Copies the key array as one block, which relies on the key structs having exactly the sizes
// asserted in the header. Three position keys take 8 + 3 * 16 = 56 bytes.
template <typename Key>
void PutKeys(std::string& out, const std::vector<Key>& keys) {
    PutU64(out, keys.size());
    if (!keys.empty()) out.append(reinterpret_cast<const char*>(keys.data()), keys.size() * sizeof(Key));
}
// std::map orders std::string keys byte-wise (char_traits<char>::compare is memcmp-like).
void PutIndex(std::string& out, const std::map<std::string, std::int32_t>& index) {
    PutU64(out, index.size());
    for (const auto& [name, position] : index) {
        PutString(out, name);
        PutI32(out, position);
    }
}

// --- reading ---------------------------------------------------------------------------------

// Reads fields from the front of the bytes; every read checks what remains first, and a count
// is checked against the least room its entries need before anything is sized by it.
class Reader {
public:
    // The reader only views the bytes, so the buffer behind them must outlive it.
    explicit Reader(std::string_view bytes) : m_Bytes(bytes) {}

    // Cannot wrap below zero, because m_Offset advances only after a check that the bytes are
    // there.
    std::size_t Remaining() const { return m_Bytes.size() - m_Offset; }

    bool U64(std::uint64_t& value) { return Raw(&value, 8); }
    bool I32(std::int32_t& value) { return Raw(&value, 4); }
    bool F32(float& value) { return Raw(&value, 4); }
    bool String(std::string& text) {
        std::uint64_t length = 0;
        // The length is compared as a 64-bit value before it is narrowed to size_t, so a huge
        // length is refused and not truncated into a plausible one.
        if (!U64(length) || length > Remaining()) return false;
        text.assign(m_Bytes.data() + m_Offset, static_cast<std::size_t>(length));
        m_Offset += static_cast<std::size_t>(length);
        return true;
    }
    // A count of entries that take at least minBytes each.
    bool Count(std::uint64_t& count, std::size_t minBytes) {
        // Dividing what remains avoids the overflow that count * minBytes could run into. With 100
        // bytes left and entries of at least 32, 100 / 32 = 3, so a count of 4 is refused.
        return U64(count) && count <= Remaining() / minBytes;
    }
    template <typename Key>
    bool Keys(std::vector<Key>& keys) {
        std::uint64_t count = 0;
        if (!Count(count, sizeof(Key))) return false;
        keys.resize(static_cast<std::size_t>(count));
        // Count has already bounded the number of keys, so this product cannot overflow. An empty
        // track skips the copy, since data() of an empty vector may be null.
        return count == 0 || Raw(keys.data(), keys.size() * sizeof(Key));
    }
    // Name-to-index entries; every index must name one of `size` entries.
    bool Index(std::map<std::string, std::int32_t>& index, std::size_t size) {
        std::uint64_t count = 0;
        // An entry takes at least 12 bytes: the 8-byte length of an empty name and a 4-byte index.
        if (!Count(count, 12)) return false;
        for (std::uint64_t i = 0; i < count; ++i) {
            std::string name;
            std::int32_t position = 0;
            if (!String(name) || !I32(position)) return false;
            // The sign is tested first; a negative index cast to size_t would turn into a huge
            // number. With three entries, 0 to 2 pass while -1 and 3 fail the whole read.
            if (position < 0 || static_cast<std::size_t>(position) >= size) return false;
            // If a name occurs twice, the first entry stays and the later one is dropped, as in
            // the import.
            index.try_emplace(std::move(name), position);
        }
        return true;
    }

private:
    bool Raw(void* destination, std::size_t size) {
        if (size > Remaining()) return false;
        std::memcpy(destination, m_Bytes.data() + m_Offset, size);
        m_Offset += size;
        return true;
    }

    std::string_view m_Bytes;
    std::size_t m_Offset = 0;
};

// The least bytes of a channel (a name and three counts) and of an animation block (a name, the
// channel and index counts, two floats).
constexpr std::size_t kMinChannelBytes = 8 + 3 * 8;
// Both minimums come to 32 bytes. They must follow the layout: a value above the true minimum
// would refuse valid files, and one far below it would let a damaged count size a much larger
// vector.
constexpr std::size_t kMinAnimationBytes = 8 + 8 + 8 + 4 + 4;

// Reads one block in the order Serialize writes it. On false the animation may be partly filled,
// so the caller has to discard it.
bool ReadAnimation(Reader& in, Animation& animation) {
    std::uint64_t channels = 0;
    if (!in.String(animation.m_Name) || !in.Count(channels, kMinChannelBytes)) return false;
    animation.m_Channels.resize(static_cast<std::size_t>(channels));
    for (AnimationChannel& channel : animation.m_Channels) {
        if (!in.String(channel.m_NodeName) || !in.Keys(channel.m_PositionKeys) || !in.Keys(channel.m_ScaleKeys) ||
            !in.Keys(channel.m_RotationKeys)) {
            return false;
        }
    }
    // The left-to-right evaluation of && fixes the reading order here: index, ticks per second,
    // duration. The channels are read by now, so the index can be checked against their number.
    return in.Index(animation.m_ChannelIndex, animation.m_Channels.size()) && in.F32(animation.m_TicksPerSecond) &&
           in.F32(animation.m_Duration);
}

// Enters the read entries as a second read into a filled map does (a present key keeps its
// value), then drops entries that an earlier file left pointing past the new list.
void MergeIndex(std::map<std::string, std::int32_t>& into, const std::map<std::string, std::int32_t>& read,
                std::size_t size) {
    // Example with size 3: the map holds walk 0 and run 5, the file gives walk 2 and run 1. Walk
    // keeps 0; run also keeps its old value in this pass, and the loop below replaces it because 5
    // is out of range.
    for (const auto& [name, position] : read) into.try_emplace(name, position);
    for (auto it = into.begin(); it != into.end();) {
        if (it->second >= 0 && static_cast<std::size_t>(it->second) < size) {
            ++it;
            continue;
        }
        // The replacement needs no range check of its own, since Reader::Index has already refused
        // positions outside the same size. A stale name that the file lacks is erased, and erase
        // returns the next iterator to continue from.
        const auto fresh = read.find(it->first);
        if (fresh != read.end()) {
            it->second = fresh->second;
            ++it;
        } else {
            it = into.erase(it);
        }
    }
}

bool ReadWholeFile(const fs::path& path, std::string& bytes) { return ReadRegularFile(path, bytes); }

// --- sampling --------------------------------------------------------------------------------

TVector3<float> ValueOf(const VectorKey& key) { return {key.x, key.y, key.z}; }
TQuaternion ValueOf(const RotationKey& key) { return {key.x, key.y, key.z, key.w}; }

// Intervals are half open, so a time equal to an inner key belongs to the interval that starts
// there. For keys at 0, 10 and 20, time 15 blends the second and third with f = 0.5, and time 10
// gives the second with f = 0. Two keys at the same time form an empty interval that never
// matches, so the divisor is above zero.
template <typename Key, typename Value, typename Blend>
Value SampleTrack(const std::vector<Key>& keys, float time, const Value& none, Blend blend) {
    if (keys.empty()) return none;
    for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
        if (keys[i].time <= time && time < keys[i + 1].time) {
            const float f = (time - keys[i].time) / (keys[i + 1].time - keys[i].time);
            return blend(ValueOf(keys[i]), ValueOf(keys[i + 1]), f);
        }
    }
    return ValueOf(keys[0]);
}

std::string WithUnderscores(std::string name) {
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
}

// Takes the length from the aiString and does not search for a terminator.
std::string Text(const aiString& text) { return std::string(text.data, text.length); }

}  // namespace

TVector3<float> AnimationChannel::SamplePosition(float time) const {
    return SampleTrack(m_PositionKeys, time, TVector3<float>{0.0f, 0.0f, 0.0f}, &TVector3<float>::Lerp);
}

TVector3<float> AnimationChannel::SampleScale(float time) const {
    return SampleTrack(m_ScaleKeys, time, TVector3<float>{1.0f, 1.0f, 1.0f}, &TVector3<float>::Lerp);
}

// Rotations go through Slerp where the other two tracks use Lerp; the neutral value is the
// identity quaternion with w last, in the same order as the keys.
TQuaternion AnimationChannel::SampleRotation(float time) const {
    return SampleTrack(m_RotationKeys, time, TQuaternion{0.0f, 0.0f, 0.0f, 1.0f}, &TQuaternion::Slerp);
}

AnimationSet::AnimationSet(std::string name, std::filesystem::path filePath)
    : ResourceBase(std::move(name), std::move(filePath)) {}

void AnimationSet::ToXML(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* parent) {
    ToCatalogueXML(document, parent, ElementName);
}

void AnimationSet::FromXML(const tinyxml2::XMLElement* element) { FromCatalogueXML(element); }

void AnimationSet::ResetReportedFailures() {
    std::lock_guard<std::mutex> lock(g_ReportedMutex);
    g_Reported.clear();
}

void AnimationSet::Load() {
    // Only the exact lower-case extension names a cache; "Hero.ANIM" is taken for a model.
    if (m_FilePath.extension().string() == CacheExtension) {
        LoadCache();
    } else {
        ImportModel();
    }
    // Set on failure too, so an unreadable file counts as loaded with an empty set.
    m_LoadState = 2;
}

void AnimationSet::LoadCache() {
    std::string bytes;
    // An unreadable file needs its own Clear, whereas Deserialize empties the set itself when it
    // refuses the bytes. Nothing is cleared before a successful read, because Deserialize merges
    // into the maps already present.
    if (!ReadWholeFile(m_FilePath, bytes)) {
        Clear();
        ReportOnce(m_FilePath, "ANIMATION SET : FAIL - Cannot read the animation file " + m_FilePath.generic_string() +
                                   "; the set " + m_Name + " stays empty");
        return;
    }
    if (!Deserialize(bytes)) {
        ReportOnce(m_FilePath, "ANIMATION SET : FAIL - The animation file " + m_FilePath.generic_string() +
                                   " is truncated or damaged; the set " + m_Name + " stays empty");
    }
}

void AnimationSet::ImportModel() {
    // A model is imported whole each time, so a second load does not append its animations again.
    Clear();
    Assimp::Importer importer;
    ReadRegularFilesOnly(importer);
    const aiScene* scene = importer.ReadFile(m_FilePath.string(), ImportFlags);
    if (!scene) {
        ReportOnce(m_FilePath, "ANIMATION SET : FAIL - Cannot import " + m_FilePath.generic_string() + " (" +
                                   importer.GetErrorString() + "); the set " + m_Name + " stays empty");
        return;
    }
    // The scene belongs to the importer and dies with it on return, so the import must copy what
    // it keeps. It also moves m_FilePath to the cache once that is written.
    ImportFromScene(this, scene);
}

void AnimationSet::ImportFromScene(AnimationSet* set, const aiScene* scene) {
    if (!set || !scene) return;
    for (unsigned a = 0; a < scene->mNumAnimations; ++a) {
        const aiAnimation* source = scene->mAnimations[a];
        if (!source) continue;
        const std::string name = Text(source->mName);
        // Duplicate names are kept in this list but not in the index. Two animations called "Walk"
        // give two names, while the index holds only the first, so GetAnimation cannot reach the
        // second.
        set->m_Names.push_back(name);
        Animation& animation = set->m_Animations.emplace_back();
        animation.m_Name = name;
        animation.m_TicksPerSecond = static_cast<float>(source->mTicksPerSecond);
        animation.m_Duration = static_cast<float>(source->mDuration);
        // The position comes from the list and not from the loop counter, which differs when the
        // set already held animations or a null source was skipped. A set of two gets its next
        // animation at 2 even though a is 0.
        set->m_AnimationIndex.try_emplace(name, static_cast<std::int32_t>(set->m_Animations.size() - 1));

        // Mesh and morph channels are not read.
        for (unsigned c = 0; c < source->mNumChannels; ++c) {
            const aiNodeAnim* track = source->mChannels[c];
            if (!track) continue;
            AnimationChannel& channel = animation.m_Channels.emplace_back();
            channel.m_NodeName = WithUnderscores(Text(track->mNodeName));
            for (unsigned k = 0; k < track->mNumPositionKeys; ++k) {
                const aiVectorKey& key = track->mPositionKeys[k];
                channel.m_PositionKeys.push_back({static_cast<float>(key.mTime), key.mValue.x, key.mValue.y, key.mValue.z});
            }
            for (unsigned k = 0; k < track->mNumScalingKeys; ++k) {
                const aiVectorKey& key = track->mScalingKeys[k];
                channel.m_ScaleKeys.push_back({static_cast<float>(key.mTime), key.mValue.x, key.mValue.y, key.mValue.z});
            }
            // assimp keeps w first; the key keeps it last.
            for (unsigned k = 0; k < track->mNumRotationKeys; ++k) {
                const aiQuatKey& key = track->mRotationKeys[k];
                channel.m_RotationKeys.push_back(
                    {static_cast<float>(key.mTime), key.mValue.x, key.mValue.y, key.mValue.z, key.mValue.w});
            }
            // Keyed by the underscored name, so lookups must use that form. As above, skipped null
            // tracks make the counter c unusable as the position.
            animation.m_ChannelIndex.try_emplace(channel.m_NodeName,
                                                 static_cast<std::int32_t>(animation.m_Channels.size() - 1));
        }
    }

    // Chosen while m_FilePath still names the source. The bytes written cover the whole set,
    // including animations it held before this call.
    const fs::path cache = set->CachePathForImport();
    if (ReplaceFileSafely(cache, set->Serialize())) {
        set->m_FilePath = cache;
    } else {
        std::cout << "ANIMATION SET : FAIL - Cannot write the animation file " << cache.generic_string()
                  << "; the set " << set->m_Name << " keeps the model " << set->m_FilePath.generic_string()
                  << " and imports it again next time" << std::endl;
    }
    // The animations in memory are usable whether or not the cache was written.
    set->m_LoadState = 2;
}

fs::path AnimationSet::CachePathForImport() const {
    fs::path cache = m_FilePath;
    cache.replace_extension(CacheExtension);

    // Paths the other catalogued animation sets name.
    std::set<std::string> taken;
    if (const ResourceManager* manager = ResourceManager::Instance()) {
        for (const auto& [guid, slot] : manager->GetGUIDMap()) {
            // The cast yields null for resources of other kinds, which are passed over. Leaving
            // out this set lets a repeated import reuse its own cache path.
            const auto* other = dynamic_cast<const AnimationSet*>(manager->GetResourceInSlot(slot));
            if (other && other != this) taken.insert(other->GetFilePath().lexically_normal().generic_string());
        }
    }
    auto isTaken = [&taken](const fs::path& path) { return taken.count(path.lexically_normal().generic_string()) != 0; };
    if (!isTaken(cache)) return cache;

    const fs::path folder = cache.parent_path();
    const std::string stem = cache.stem().string();
    // With Hero.anim and Hero(1).anim taken, the result is Hero(2).anim. The loop ends because the
    // taken paths are finite while k keeps growing. Paths are compared with the catalogue only,
    // not with files on disk.
    for (std::size_t k = 1;; ++k) {
        fs::path candidate = folder / (stem + "(" + std::to_string(k) + ")" + CacheExtension);
        if (!isTaken(candidate)) return candidate;
    }
}

// The field order here is the file format, and ReadAnimation and Deserialize must follow it
// exactly. An empty set gives 24 bytes: three zero counts.
std::string AnimationSet::Serialize() const {
    std::string out;
    PutU64(out, m_Animations.size());
    for (const Animation& animation : m_Animations) {
        PutString(out, animation.m_Name);
        PutU64(out, animation.m_Channels.size());
        for (const AnimationChannel& channel : animation.m_Channels) {
            PutString(out, channel.m_NodeName);
            PutKeys(out, channel.m_PositionKeys);
            PutKeys(out, channel.m_ScaleKeys);
            PutKeys(out, channel.m_RotationKeys);
        }
        PutIndex(out, animation.m_ChannelIndex);
        PutF32(out, animation.m_TicksPerSecond);
        PutF32(out, animation.m_Duration);
    }
    PutIndex(out, m_AnimationIndex);
    PutU64(out, m_Names.size());
    for (const std::string& name : m_Names) PutString(out, name);
    return out;
}

bool AnimationSet::Deserialize(std::string_view bytes) {
    // Everything is read aside first, so a damaged file changes nothing before it is refused.
    Reader in(bytes);
    std::vector<Animation> animations;
    std::map<std::string, std::int32_t> index;
    std::vector<std::string> names;
    std::uint64_t count = 0;
    bool ok = in.Count(count, kMinAnimationBytes);
    if (ok) animations.resize(static_cast<std::size_t>(count));
    for (std::size_t i = 0; ok && i < animations.size(); ++i) ok = ReadAnimation(in, animations[i]);
    // Each step runs only if the ones before it succeeded. The count variable is reused for the
    // names, which take at least 8 bytes each for their length.
    ok = ok && in.Index(index, animations.size()) && in.Count(count, 8);
    if (ok) names.resize(static_cast<std::size_t>(count));
    for (std::size_t i = 0; ok && i < names.size(); ++i) ok = in.String(names[i]);
    if (!ok) {
        Clear();
        return false;
    }

    // Resizing in place keeps the surviving animations' channel indices, which the merge below
    // needs. When the size is unchanged, pointers handed out by GetAnimation also stay valid.
    m_Animations.resize(animations.size());
    for (std::size_t i = 0; i < animations.size(); ++i) {
        Animation& into = m_Animations[i];
        Animation& read = animations[i];
        into.m_Name = std::move(read.m_Name);
        into.m_Channels = std::move(read.m_Channels);
        // Must follow the move of the channels, because stale entries are judged against the new
        // channel count.
        MergeIndex(into.m_ChannelIndex, read.m_ChannelIndex, into.m_Channels.size());
        into.m_TicksPerSecond = read.m_TicksPerSecond;
        into.m_Duration = read.m_Duration;
    }
    MergeIndex(m_AnimationIndex, index, m_Animations.size());
    m_Names = std::move(names);
    return true;
}

// Drops the contents only; the path and the load state stay as they are.
void AnimationSet::Clear() {
    m_Animations.clear();
    m_AnimationIndex.clear();
    m_Names.clear();
}

// A null name is looked up as an empty string. The position is checked again because the index and
// the list are public and can be changed separately. Unlike the load failures, a failed lookup
// prints its list on every call.
Animation* AnimationSet::GetAnimation(const char* name) {
    const std::string key = name ? name : "";
    const auto it = m_AnimationIndex.find(key);
    if (it != m_AnimationIndex.end() && it->second >= 0 && static_cast<std::size_t>(it->second) < m_Animations.size()) {
        return &m_Animations[static_cast<std::size_t>(it->second)];
    }
    std::cout << "All available animations : " << std::endl;
    for (const auto& [known, position] : m_AnimationIndex) std::cout << known << std::endl;
    std::cout << "Animation " << key << " could not be found." << std::endl;
    return nullptr;
}

namespace {

// The catalogue makes one of these for each element of its name.
const ResourceKindRegistration<AnimationSet> kAnimationSetKind;

// A model import hands its scene's animations to an animation set of the model's name.
const bool kSceneAnimationsJoined = [] {
    // Runs during static initialisation and fills the shared record through a reference.
    ResourceKinds::AnimationImport& import = ResourceKinds::SceneAnimations();
    import.elementName = AnimationSet::ElementName;
    import.cacheExtension = AnimationSet::CacheExtension;
    import.import = [](ResourceBase* resource, const aiScene* scene) {
        // For a resource that is not an AnimationSet the cast gives null, and ImportFromScene then
        // returns without doing anything.
        AnimationSet::ImportFromScene(dynamic_cast<AnimationSet*>(resource), scene);
    };
    // The value only gives the constant an initialiser, which is what makes the lambda run.
    return true;
}();

}  // namespace
