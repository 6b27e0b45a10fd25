// The ".mesh" cache reader and writer, the range checks after a load and the bounding box.
#include "resources/MeshData.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <limits>
#include <type_traits>

#include "core/RegularFile.h"

// Turns a MeshData record into the bytes of a ".mesh" cache and back, and prunes loaded records
// whose indices would lead outside their lists. Encoding appends every chunk to one string through
// Writer. Decoding loops ReadChunk over one Reader, whose read position is the state all its
// methods share, and a Step result decides whether the loop goes on. The reader only compares
// counts and lengths with the bytes left, so CheckMeshRanges has to run on the filled record
// before its indices are followed.
static_assert(std::endian::native == std::endian::little, "the .mesh format is little-endian and read as it lies");
// Elements go to and from the file as raw memory, so a padding byte or an added member in one of
// these types would shift everything behind it; a changed size stops the build instead.
static_assert(sizeof(TVector3<float>) == 12 && sizeof(TVector2<float>) == 8);
static_assert(sizeof(TVector4<std::int32_t>) == 16 && sizeof(TVector4<float>) == 16);
static_assert(sizeof(TQuaternion) == 16 && sizeof(TMatrix4) == 64);

namespace mesh_file {
namespace {

// The smallest a record can be in the file: a string's length, then its fixed fields.
constexpr std::uint64_t kSubMeshMinBytes = 8 + 3 * 4 + 64;
// 72 bytes: a bone with an empty name still has its length field and its matrix.
constexpr std::uint64_t kBoneMinBytes = 8 + 64;
// 56 bytes: name length, child count, then the ten floats of scale (3), rotation (4) and position
// (3). Children are left out because a leaf has none.
constexpr std::uint64_t kNodeMinBytes = 8 + 8 + 10 * 4;

// ---- writer ----

class Writer {
public:
    // Keeps a reference, so the string must outlive the writer.
    explicit Writer(std::string& out) : m_Out(out) {}

    void Bytes(const void* data, std::size_t size) { m_Out.append(static_cast<const char*>(data), size); }
    template <typename T>
    void Value(const T& value) {
        // A type that owns memory, such as std::string, would put its pointers into the file; this
        // rejects it at compile time.
        static_assert(std::is_trivially_copyable_v<T>);
        Bytes(&value, sizeof value);
    }
    // Fixes the header at 4 + 8 = 12 bytes whatever the width of size_t. ReadChunk relies on that
    // size.
    void Header(Tag tag, std::uint64_t count) {
        Value(static_cast<std::int32_t>(tag));
        Value(count);
    }
    // No terminator is written, so "ab" takes 8 + 2 = 10 bytes and a name may contain a zero byte.
    void String(const std::string& text) {
        Value(static_cast<std::uint64_t>(text.size()));
        Bytes(text.data(), text.size());
    }
    // The count is in elements, not bytes: three positions give a 12-byte header holding 3, then
    // 36 bytes.
    template <typename T>
    void Array(Tag tag, const std::vector<T>& items) {
        Header(tag, items.size());
        Bytes(items.data(), items.size() * sizeof(T));
    }
    void Map(Tag tag, const std::map<std::string, std::uint32_t>& map) {
        // std::map orders std::string keys as memcmp does: ascending byte order.
        Header(tag, map.size());
        for (const auto& [name, index] : map) {
            String(name);
            Value(index);
        }
    }

private:
    std::string& m_Out;
};

// ---- reader ----

enum class Step { Go, End, Stop };

// Owns neither the bytes nor the label, so both must outlive it. Its reading methods answer with a
// Step: Go to carry on, End when the data ran out, which is silent, and Stop after a refusal that
// has printed its line.
class Reader {
public:
    Reader(const std::uint8_t* bytes, std::size_t size, std::string_view label)
        : m_Bytes(bytes), m_Size(size), m_Label(label) {}

    // Cannot wrap below zero: Take clamps its advance and String checks the length first, so the
    // position never passes the size.
    std::size_t Left() const { return m_Size - m_Pos; }

    // Copies up to `size` bytes; true when all of them were there.
    bool Take(void* out, std::size_t size) {
        const std::size_t n = std::min(size, Left());
        // The guard keeps a null pointer away from memcpy when an empty list is read or no bytes
        // are left.
        if (n > 0) std::memcpy(out, m_Bytes + m_Pos, n);
        m_Pos += n;
        return n == size;
    }
    // On a short read only the leading bytes of the value are overwritten and the rest keep what
    // they held, so callers pass initialised variables.
    template <typename T>
    bool Value(T& value) {
        return Take(&value, sizeof value);
    }

    Step String(std::string& text) {
        std::uint64_t length = 0;
        if (!Value(length)) return Step::End;
        // Names get no slack, unlike streams. Comparing in 64 bits before the cast also keeps a
        // huge length from overflowing the position.
        if (length > Left()) return Refuse("a name of " + std::to_string(length) + " bytes");
        text.assign(reinterpret_cast<const char*>(m_Bytes + m_Pos), static_cast<std::size_t>(length));
        m_Pos += static_cast<std::size_t>(length);
        return Step::Go;
    }

    // Whether `count` items of at least `itemBytes` each fit in what is left, or a cut file may
    // explain the shortfall: the claim passes the end by no more than the slack.
    bool MayHold(std::uint64_t count, std::uint64_t itemBytes) const {
        // Dividing avoids the overflow that count * itemBytes could have. With 100 bytes left and
        // 12-byte items, (100 + 65536) / 12 allows a count of up to 5469.
        return count <= (static_cast<std::uint64_t>(Left()) + kCutSlackBytes) / itemBytes;
    }

    // A stream or index chunk: taken when it fits, or when a cut file may explain the shortfall.
    template <typename T>
    Step Array(std::uint64_t count, std::vector<T>& items, Tag tag) {
        if (!MayHold(count, sizeof(T))) {
            return Refuse("chunk " + std::to_string(tag) + " of " + std::to_string(count) + " elements");
        }
        // Filling before the read is what leaves missing elements zero. If 4 positions are claimed
        // and 30 bytes remain, two arrive whole, the third gets x and two bytes of y, and the rest
        // stays zero. A second chunk with the same tag replaces the first.
        items.assign(static_cast<std::size_t>(count), T{});
        return Take(items.data(), items.size() * sizeof(T)) ? Step::Go : Step::End;
    }

    // Chunks 10, 11 and 13: resized to their count before the records are read.
    template <typename T>
    Step Records(std::uint64_t count, std::vector<T>& items, std::uint64_t minBytes, Tag tag) {
        if (!MayHold(count, minBytes)) {
            return Refuse("chunk " + std::to_string(tag) + " of " + std::to_string(count) + " records");
        }
        items.assign(static_cast<std::size_t>(count), T{});
        for (T& item : items) {
            const Step step = Record(item);
            // Stopping midway leaves the list at its full count, with the records not reached
            // still at their defaults.
            if (step != Step::Go) return step;
        }
        return Step::Go;
    }

    // Chunks 12 and 14: entries are inserted as they are read; a repeated name keeps the first.
    Step Map(std::uint64_t count, std::map<std::string, std::uint32_t>& map) {
        // The count needs no check up front: each entry consumes at least 12 bytes or ends the
        // loop, so an absurd count stops where the data does.
        for (std::uint64_t i = 0; i < count; ++i) {
            std::string name;
            const Step step = String(name);
            if (step != Step::Go) return step;
            std::uint32_t index = 0;
            if (!Value(index)) return Step::End;
            map.emplace(std::move(name), index);
        }
        return Step::Go;
    }

    // Left() is taken after the count or length was read, so the printed figure excludes those
    // bytes. Returning Stop lets callers report and leave in one statement.
    Step Refuse(const std::string& what) {
        std::cout << "MESH : FAIL - " << m_Label << ": " << what << " does not fit in the " << Left()
                  << " bytes left; reading stops there" << std::endl;
        return Step::Stop;
    }

    std::string_view Label() const { return m_Label; }

private:
    Step Record(SubMesh& s) {
        const Step step = String(s.m_Name);
        if (step != Step::Go) return step;
        // The && chain reads in file order and stops at the first cut field, so later fields keep
        // their defaults. The order must match the one in Encode.
        const bool whole = Value(s.m_BaseVertex) && Value(s.m_BaseIndex) && Value(s.m_IndexCount) &&
                           Value(s.m_Transform);
        return whole ? Step::Go : Step::End;
    }
    Step Record(MeshBone& b) {
        const Step step = String(b.m_Name);
        if (step != Step::Go) return step;
        return Value(b.m_OffsetMatrix) ? Step::Go : Step::End;
    }
    Step Record(MeshNode& n) {
        const Step step = String(n.m_Name);
        if (step != Step::Go) return step;
        std::uint64_t children = 0;
        if (!Value(children)) return Step::End;
        // Checked without slack and by division: 10 bytes left allow at most 2 children. This
        // bounds the allocation below.
        if (children > Left() / sizeof(std::uint32_t)) {
            return Refuse("a child list of " + std::to_string(children) + " nodes");
        }
        n.m_Children.assign(static_cast<std::size_t>(children), 0);
        const bool whole = Take(n.m_Children.data(), n.m_Children.size() * sizeof(std::uint32_t)) &&
                           Value(n.m_Scale) && Value(n.m_Rotation) && Value(n.m_Position);
        return whole ? Step::Go : Step::End;
    }

    const std::uint8_t* m_Bytes;
    std::size_t m_Size;
    std::size_t m_Pos = 0;
    std::string_view m_Label;
};

Step ReadChunk(Reader& in, MeshData& d) {
    std::int32_t tag = -1;
    std::uint64_t count = 0;
    // Up to 11 trailing bytes are ignored here. Past this test the two reads below cannot fall
    // short, which is why their results are not looked at.
    if (in.Left() < sizeof tag + sizeof count) return Step::End;  // a header cut by the end
    in.Value(tag);
    in.Value(count);
    // Dispatching on the tag lets chunks come in any order. A repeated list chunk replaces the
    // earlier list, while a repeated map chunk adds to the map.
    switch (tag) {
        case Positions: return in.Array(count, d.m_Positions, Positions);
        case Normals: return in.Array(count, d.m_Normals, Normals);
        case Tangents: return in.Array(count, d.m_Tangents, Tangents);
        case Bitangents: return in.Array(count, d.m_Bitangents, Bitangents);
        case Colors: return in.Array(count, d.m_Colors, Colors);
        case TexCoords: return in.Array(count, d.m_TexCoords, TexCoords);
        case BoneIds: return in.Array(count, d.m_BoneIds, BoneIds);
        case BoneWeights: return in.Array(count, d.m_BoneWeights, BoneWeights);
        case Indices: return in.Array(count, d.m_Indices, Indices);
        case SubMeshes: return in.Records(count, d.m_SubMeshes, kSubMeshMinBytes, SubMeshes);
        case Bones: return in.Records(count, d.m_Bones, kBoneMinBytes, Bones);
        case BoneMap: return in.Map(count, d.m_BoneMap);
        case Nodes: return in.Records(count, d.m_Nodes, kNodeMinBytes, Nodes);
        case NodeMap: return in.Map(count, d.m_NodeMap);
        case GlobalInverse: return in.Value(d.m_GlobalInverse) ? Step::Go : Step::End;  // count unused
        default:
            // The count of an unknown chunk is no byte count, so nothing after it can be trusted.
            std::cout << "MESH : FAIL - " << in.Label() << ": unknown chunk tag " << tag << "; reading stops there"
                      << std::endl;
            return Step::Stop;
    }
}

}  // namespace

std::string Encode(const MeshData& d) {
    std::string out;
    Writer w(out);
    w.Array(Positions, d.m_Positions);
    w.Array(Indices, d.m_Indices);
    // An omitted stream decodes to an empty vector, the same as a stream written with count 0, so
    // skipping it loses nothing.
    if (!d.m_Normals.empty()) w.Array(Normals, d.m_Normals);
    if (!d.m_Tangents.empty()) w.Array(Tangents, d.m_Tangents);
    if (!d.m_Bitangents.empty()) w.Array(Bitangents, d.m_Bitangents);
    if (!d.m_Colors.empty()) w.Array(Colors, d.m_Colors);
    if (!d.m_TexCoords.empty()) w.Array(TexCoords, d.m_TexCoords);
    if (!d.m_BoneIds.empty()) w.Array(BoneIds, d.m_BoneIds);
    if (!d.m_BoneWeights.empty()) w.Array(BoneWeights, d.m_BoneWeights);

    w.Header(SubMeshes, d.m_SubMeshes.size());
    // A change to the fields here needs the same change in the matching Reader::Record and in the
    // minimum record size, or every later byte is misread.
    for (const SubMesh& s : d.m_SubMeshes) {
        w.String(s.m_Name);
        w.Value(s.m_BaseVertex);
        w.Value(s.m_BaseIndex);
        w.Value(s.m_IndexCount);
        w.Value(s.m_Transform);
    }
    w.Header(Bones, d.m_Bones.size());
    for (const MeshBone& b : d.m_Bones) {
        w.String(b.m_Name);
        w.Value(b.m_OffsetMatrix);
    }
    w.Map(BoneMap, d.m_BoneMap);
    w.Header(Nodes, d.m_Nodes.size());
    for (const MeshNode& n : d.m_Nodes) {
        w.String(n.m_Name);
        w.Value(static_cast<std::uint64_t>(n.m_Children.size()));
        w.Bytes(n.m_Children.data(), n.m_Children.size() * sizeof(std::uint32_t));
        w.Value(n.m_Scale);
        w.Value(n.m_Rotation);
        w.Value(n.m_Position);
    }
    w.Map(NodeMap, d.m_NodeMap);
    w.Header(GlobalInverse, 1);
    w.Value(d.m_GlobalInverse);
    return out;
}

void Decode(const std::uint8_t* bytes, std::size_t size, MeshData& data, std::string_view label) {
    Reader in(bytes, size, label);
    // End and Stop both finish the loop and nothing is returned, so a caller sees a cut or refused
    // file only through the data. Each round that returns Go has consumed at least a header, so
    // the loop terminates.
    while (in.Left() > 0 && ReadChunk(in, data) == Step::Go) {
    }
}

bool ReadFile(const std::filesystem::path& path, MeshData& data) {
    RegularFile file = RegularFile::Open(path);
    if (!file.IsOpen()) return false;
    std::string bytes;
    file.ReadAll(bytes);  // a read error keeps what came before it, as a cut file does
    // The temporary label string lives until this call returns, long enough for the reader's view
    // of it.
    Decode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), data, path.generic_string());
    return true;
}

}  // namespace mesh_file

namespace {

void Report(std::string_view label, const std::string& what) {
    std::cout << "MESH : FAIL - " << label << ": " << what << std::endl;
}

// True when the links make one tree per root: every child inside the list, no node with two
// parents, and every node reached from a node that has no parent (else it lies on a cycle).
bool NodesFormTrees(const std::vector<MeshNode>& nodes, std::string& why) {
    const std::size_t n = nodes.size();
    std::vector<std::uint8_t> hasParent(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        for (const std::uint32_t child : nodes[i].m_Children) {
            // Must come before the lookup below, which indexes hasParent with the child.
            if (child >= n) {
                why = "node " + std::to_string(i) + " names child " + std::to_string(child) + " of " +
                      std::to_string(n) + " nodes";
                return false;
            }
            // The old value is tested: 0 for the first parent, 1 for a second, which returns at
            // once, so the byte never counts past 2.
            if (hasParent[child]++) {
                why = "node " + std::to_string(child) + " is reached twice";
                return false;
            }
        }
    }
    std::vector<std::uint32_t> pending;
    std::size_t reached = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!hasParent[i]) pending.push_back(static_cast<std::uint32_t>(i));
    }
    // No visited marks are needed: roots have no parent and every other node has exactly one, so a
    // node is pushed at most once and the walk ends even when cycles exist elsewhere.
    while (!pending.empty()) {
        const std::uint32_t node = pending.back();
        pending.pop_back();
        ++reached;
        pending.insert(pending.end(), nodes[node].m_Children.begin(), nodes[node].m_Children.end());
    }
    // With links 0 to 1, 2 to 3 and 3 to 2, only node 0 is a root; the walk reaches 2 of 4 nodes
    // and the other 2 are reported. A node naming itself is caught the same way.
    if (reached != n) {
        why = std::to_string(n - reached) + " nodes lie on a cycle";
        return false;
    }
    return true;
}

void DropEntriesOutside(std::map<std::string, std::uint32_t>& map, std::size_t size, const char* what,
                        std::string_view label) {
    const std::size_t dropped = std::erase_if(map, [size](const auto& entry) { return entry.second >= size; });
    if (dropped > 0) {
        Report(label, std::to_string(dropped) + " " + what + " entries name an index outside the " +
                          std::to_string(size) + " in the list; they are dropped");
    }
}

}  // namespace

void CheckMeshRanges(MeshData& data, std::string_view label) {
    const std::uint64_t indexCount = data.m_Indices.size();
    const std::uint64_t vertexCount = data.m_Positions.size();
    std::erase_if(data.m_SubMeshes, [&](const SubMesh& s) {
        // Widened to 64 bits because a 32-bit sum could wrap: base 4294967295 plus count 2 would
        // become 1 and pass.
        const std::uint64_t end = std::uint64_t{s.m_BaseIndex} + s.m_IndexCount;
        if (end > indexCount) {
            Report(label, "sub-mesh '" + s.m_Name + "' covers indices " + std::to_string(s.m_BaseIndex) + " to " +
                              std::to_string(end) + " of " + std::to_string(indexCount) + "; it is dropped");
            return true;
        }
        // An empty sub-mesh is kept. It has to leave here, since max_element on an empty range
        // returns its end, which must not be dereferenced.
        if (s.m_IndexCount == 0) return false;
        const auto first = data.m_Indices.begin() + s.m_BaseIndex;
        const std::uint64_t highest = *std::max_element(first, first + s.m_IndexCount);
        // Indices are local to the sub-mesh, so the base vertex is added first. Highest index 23
        // with base 100 reaches vertex 123, which needs at least 124 vertices.
        if (highest + s.m_BaseVertex >= vertexCount) {
            Report(label, "sub-mesh '" + s.m_Name + "' reaches vertex " + std::to_string(highest + s.m_BaseVertex) +
                              " of " + std::to_string(vertexCount) + "; it is dropped");
            return true;
        }
        return false;
    });

    std::string why;
    if (!NodesFormTrees(data.m_Nodes, why)) {
        Report(label, why + "; the node list and node map are dropped");
        data.m_Nodes.clear();
        data.m_NodeMap.clear();
    }
    // Runs against the final lists. With no bones, every bone-map entry is dropped; a node map
    // already cleared above adds no second message.
    DropEntriesOutside(data.m_BoneMap, data.m_Bones.size(), "bone-map", label);
    DropEntriesOutside(data.m_NodeMap, data.m_Nodes.size(), "node-map", label);
}

Aabb EmptyMeshBounds() {
    // max() is negated for the upper corner because numeric_limits<float>::min() is the smallest
    // positive normal value, not the lowest one.
    constexpr float big = std::numeric_limits<float>::max();
    return Aabb{{big, big, big}, {-big, -big, -big}};
}

Aabb ComputeMeshBounds(const std::vector<TVector3<float>>& positions) {
    Aabb box = EmptyMeshBounds();
    for (const TVector3<float>& p : positions) {
        // The box value comes first on purpose: std::min and std::max return their first argument
        // when the comparison is false, so a NaN coordinate leaves the box unchanged. Points (1,
        // 2, 3) and (-1, 5, 0) give (-1, 2, 0) to (1, 5, 3).
        box.m_Min = {std::min(box.m_Min.x, p.x), std::min(box.m_Min.y, p.y), std::min(box.m_Min.z, p.z)};
        box.m_Max = {std::max(box.m_Max.x, p.x), std::max(box.m_Max.y, p.y), std::max(box.m_Max.z, p.z)};
    }
    return box;
}
