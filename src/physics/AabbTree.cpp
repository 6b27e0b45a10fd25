// Dynamic AABB tree: insertion by least surface-area growth, height-balancing rotations,
// removal, and the checks that tests run on its structure.
#include "physics/AabbTree.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

TVector3<float> Min3(const TVector3<float>& a, const TVector3<float>& b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
}

TVector3<float> Max3(const TVector3<float>& a, const TVector3<float>& b) {
    return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
}

bool Inside(const Aabb& inner, const Aabb& outer) {
    return inner.m_Min.x >= outer.m_Min.x && inner.m_Min.y >= outer.m_Min.y &&
           inner.m_Min.z >= outer.m_Min.z && inner.m_Max.x <= outer.m_Max.x &&
           inner.m_Max.y <= outer.m_Max.y && inner.m_Max.z <= outer.m_Max.z;
}

std::int32_t TallerHeight(const AabbTreeNode* node) {
    return std::max(node->m_FirstChild->m_Height, node->m_SecondChild->m_Height);
}

}  // namespace

Aabb AabbTree::Fatten(const Aabb& box) {
    const TVector3<float> centre = (box.m_Min + box.m_Max) * 0.5f;
    const TVector3<float> half = (box.m_Max - box.m_Min) * 0.5f;
    const TVector3<float> p = centre - half * 1.1f;
    const TVector3<float> q = centre + half * 1.1f;
    // Taking the given corners too keeps the box inside its fattened copy despite rounding.
    return {Min3(Min3(box.m_Min, p), q), Max3(Max3(box.m_Max, p), q)};
}

float AabbTree::SurfaceArea(const Aabb& box) {
    const TVector3<float> d = box.m_Max - box.m_Min;
    return 2.0f * (d.x * d.y + d.y * d.z + d.z * d.x);
}

Aabb AabbTree::Union(const Aabb& a, const Aabb& b) {
    return {Min3(a.m_Min, b.m_Min), Max3(a.m_Max, b.m_Max)};
}

std::size_t AabbTree::LeafMap::Home(const IComponent* key) const {
    // Fibonacci hashing of the address; its low bits are alignment and carry nothing.
    const std::uint64_t h = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(key)) *
                            0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(h >> 32) & (m_Slots.size() - 1);
}

std::size_t AabbTree::LeafMap::IndexOf(const IComponent* key) const {
    if (m_Count == 0) {
        return kAbsent;
    }
    const std::size_t mask = m_Slots.size() - 1;
    for (std::size_t i = Home(key);; i = (i + 1) & mask) {
        const Slot& slot = m_Slots[i];
        if (slot.leaf == nullptr) {
            return kAbsent;
        }
        if (slot.key == key) {
            return i;
        }
    }
}

AabbTreeNode** AabbTree::LeafMap::Find(const IComponent* key) {
    const std::size_t i = IndexOf(key);
    return i == kAbsent ? nullptr : &m_Slots[i].leaf;
}

AabbTreeNode* AabbTree::LeafMap::Get(const IComponent* key) const {
    const std::size_t i = IndexOf(key);
    return i == kAbsent ? nullptr : m_Slots[i].leaf;
}

void AabbTree::LeafMap::Add(IComponent* key, AabbTreeNode* leaf) {
    if (2 * (m_Count + 1) > m_Slots.size()) {
        Grow();
    }
    const std::size_t mask = m_Slots.size() - 1;
    std::size_t i = Home(key);
    while (m_Slots[i].leaf != nullptr) {
        i = (i + 1) & mask;
    }
    m_Slots[i] = {key, leaf};
    ++m_Count;
}

void AabbTree::LeafMap::Erase(const IComponent* key) {
    std::size_t hole = IndexOf(key);
    if (hole == kAbsent) {
        return;
    }
    const std::size_t mask = m_Slots.size() - 1;
    // Move back every later entry of the run whose home does not lie between the hole and it,
    // so that no lookup stops early at the emptied slot.
    for (std::size_t i = (hole + 1) & mask; m_Slots[i].leaf != nullptr; i = (i + 1) & mask) {
        const std::size_t home = Home(m_Slots[i].key);
        const bool homeInGap = hole <= i ? (hole < home && home <= i) : (hole < home || home <= i);
        if (!homeInGap) {
            m_Slots[hole] = m_Slots[i];
            hole = i;
        }
    }
    m_Slots[hole] = Slot{};
    --m_Count;
}

void AabbTree::LeafMap::Grow() {
    std::vector<Slot> old = std::move(m_Slots);
    m_Slots.assign(old.empty() ? 16 : old.size() * 2, Slot{});
    m_Count = 0;
    for (const Slot& slot : old) {
        if (slot.leaf != nullptr) {
            Add(slot.key, slot.leaf);
        }
    }
}

AabbTreeNode* AabbTree::NewNode() {
    AabbTreeNode* node;
    if (!m_FreeNodes.empty()) {
        node = m_FreeNodes.back();
        m_FreeNodes.pop_back();
    } else {
        if (m_UsedInLastBlock == kNodesPerBlock) {
            m_Blocks.push_back(std::make_unique<AabbTreeNode[]>(kNodesPerBlock));
            m_UsedInLastBlock = 0;
        }
        node = &m_Blocks.back()[m_UsedInLastBlock++];
    }
    *node = AabbTreeNode{};
    ++m_LiveNodes;
    return node;
}

void AabbTree::FreeNode(AabbTreeNode* node) {
    m_FreeNodes.push_back(node);
    --m_LiveNodes;
}

AabbTreeNode*& AabbTree::ChildOnSide(AabbTreeNode* parent, std::int32_t side) {
    return side == 1 ? parent->m_FirstChild : parent->m_SecondChild;
}

AabbTreeNode* AabbTree::Rotate(AabbTreeNode* p) {
    // The taller child r rises into p's place; r's shorter child g (its second child on a tie)
    // moves under p where r was, and p takes g's place under r.
    AabbTreeNode* r = p->m_FirstChild->m_Height > p->m_SecondChild->m_Height ? p->m_FirstChild : p->m_SecondChild;
    AabbTreeNode* g = r->m_FirstChild->m_Height < r->m_SecondChild->m_Height ? r->m_FirstChild : r->m_SecondChild;
    AabbTreeNode* parent = p->m_Parent;
    const std::int32_t pSide = p->m_Side;
    const std::int32_t rSide = r->m_Side;
    const std::int32_t gSide = g->m_Side;

    r->m_Parent = parent;
    r->m_Side = parent != nullptr ? pSide : 0;
    if (parent != nullptr) {
        ChildOnSide(parent, pSide) = r;
    } else {
        m_Root = r;
    }

    ChildOnSide(r, gSide) = p;
    p->m_Parent = r;
    p->m_Side = gSide;

    ChildOnSide(p, rSide) = g;
    g->m_Side = rSide;
    g->m_Parent = p;
    return p;
}

void AabbTree::Repair(AabbTreeNode* node) {
    // One walk to the root: each node's height and box from its children's, which are final by
    // then, and a rotation wherever the children's heights differ by more than 1. After a
    // rotation the walk goes on from the lowered node, which may need another; the nodes below
    // it that the walk already passed keep their boxes, as a rotation moves whole subtrees.
    //
    // Until a rotation, a node whose height and box come out as they were (to the bit) ends the
    // walk: every node above it would then be recomputed to what it holds, and was in balance
    // before the change, as every node is between changes.
    bool rotated = false;
    for (AabbTreeNode* p = node; p != nullptr;) {
        const std::int32_t first = p->m_FirstChild->m_Height;
        const std::int32_t second = p->m_SecondChild->m_Height;
        if (std::abs(first - second) > 1) {
            p = Rotate(p);
            rotated = true;
            continue;
        }
        const std::int32_t height = 1 + std::max(first, second);
        const Aabb box = Union(p->m_FirstChild->m_Box, p->m_SecondChild->m_Box);
        if (!rotated && height == p->m_Height && std::memcmp(&box, &p->m_Box, sizeof box) == 0) {
            return;
        }
        p->m_Height = height;
        p->m_Box = box;
        p = p->m_Parent;
    }
}

void AabbTree::Insert(IComponent* payload, const Aabb& box) {
    if (m_Leaves.Find(payload) != nullptr) {
        Update(payload, box);
        return;
    }
    AabbTreeNode* leaf = NewNode();
    leaf->m_Box = Fatten(box);
    leaf->m_Payload = payload;
    m_Leaves.Add(payload, leaf);
    if (m_Root == nullptr) {
        m_Root = leaf;
        return;
    }

    // Descend into the child whose surface area grows less; equal growth takes the second.
    AabbTreeNode* s = m_Root;
    while (!s->IsLeaf()) {
        const AabbTreeNode* first = s->m_FirstChild;
        const AabbTreeNode* second = s->m_SecondChild;
        // The descent is a chain of dependent loads: start fetching the next level while
        // this one is compared.
        if (!first->IsLeaf()) {
            __builtin_prefetch(first->m_FirstChild);
            __builtin_prefetch(first->m_SecondChild);
        }
        if (!second->IsLeaf()) {
            __builtin_prefetch(second->m_FirstChild);
            __builtin_prefetch(second->m_SecondChild);
        }
        const Aabb& a = first->m_Box;
        const Aabb& b = second->m_Box;
        const float growA = std::fabs(SurfaceArea(Union(a, leaf->m_Box)) - SurfaceArea(a));
        const float growB = std::fabs(SurfaceArea(Union(b, leaf->m_Box)) - SurfaceArea(b));
        s = growA < growB ? s->m_FirstChild : s->m_SecondChild;
    }

    // The leaf reached becomes the parent in place: a copy of it is the first child, the new
    // leaf the second.
    AabbTreeNode* copy = NewNode();
    copy->m_Box = s->m_Box;
    copy->m_Payload = s->m_Payload;
    copy->m_Parent = s;
    copy->m_Side = 1;
    *m_Leaves.Find(s->m_Payload) = copy;

    s->m_Payload = nullptr;
    s->m_FirstChild = copy;
    s->m_SecondChild = leaf;
    s->m_Height = 1;
    s->m_Box = Union(copy->m_Box, leaf->m_Box);
    leaf->m_Parent = s;
    leaf->m_Side = 2;

    if (s->m_Parent != nullptr) {
        Repair(s->m_Parent);
    }
}

void AabbTree::Update(IComponent* payload, const Aabb& box) {
    const AabbTreeNode* leaf = m_Leaves.Get(payload);
    if (leaf == nullptr || Inside(box, leaf->m_Box)) {
        return;
    }
    Remove(payload);
    Insert(payload, box);
}

void AabbTree::Remove(IComponent* payload) {
    if (m_Root == nullptr || m_Leaves.Size() == 0) {
        return;
    }
    AabbTreeNode* x = m_Leaves.Get(payload);
    if (x == nullptr) {
        return;
    }
    m_Leaves.Erase(payload);

    if (x == m_Root) {
        FreeNode(x);
        m_Root = nullptr;
        return;
    }
    AabbTreeNode* p = x->m_Parent;
    AabbTreeNode* s = p->m_FirstChild == x ? p->m_SecondChild : p->m_FirstChild;
    AabbTreeNode* q = p->m_Parent;
    if (q != nullptr) {
        ChildOnSide(q, p->m_Side) = s;
        s->m_Parent = q;
        s->m_Side = p->m_Side;
        s->m_Height = s->IsLeaf() ? 0 : 1 + TallerHeight(s);
        FreeNode(p);
        FreeNode(x);
        Repair(q);
    } else {
        m_Root = s;
        s->m_Parent = nullptr;
        s->m_Side = 0;
        FreeNode(p);
        FreeNode(x);
    }
}

bool AabbTree::Contains(IComponent* payload) const {
    return m_Root != nullptr && m_Leaves.Get(payload) != nullptr;
}

const AabbTreeNode* AabbTree::GetLeaf(IComponent* payload) const {
    return m_Leaves.Get(payload);
}

bool AabbTree::Validate(std::string* why) const {
    auto fail = [why](std::string message) {
        if (why != nullptr) {
            *why = std::move(message);
        }
        return false;
    };
    if (m_Root == nullptr) {
        return m_Leaves.Size() == 0 ? true : fail("the tree is empty but the map holds payloads");
    }
    if (m_Root->m_Parent != nullptr || m_Root->m_Side != 0) {
        return fail("the root has a parent or a side other than 0");
    }

    // An explicit stack, and a bound on the nodes visited, so that a damaged tree (a cycle)
    // is reported rather than walked forever.
    std::vector<const AabbTreeNode*> stack{m_Root};
    std::size_t visited = 0;
    std::size_t leaves = 0;
    while (!stack.empty()) {
        const AabbTreeNode* node = stack.back();
        stack.pop_back();
        if (++visited > m_LiveNodes) {
            return fail("more nodes reachable than were made: the links form a cycle");
        }
        if (node->IsLeaf()) {
            if (node->m_SecondChild != nullptr) {
                return fail("a node has a second child but no first");
            }
            if (node->m_Height != 0) {
                return fail("a leaf has height " + std::to_string(node->m_Height));
            }
            if (m_Leaves.Get(node->m_Payload) != node) {
                return fail("a leaf's payload does not map to that leaf");
            }
            ++leaves;
            continue;
        }
        const AabbTreeNode* first = node->m_FirstChild;
        const AabbTreeNode* second = node->m_SecondChild;
        if (second == nullptr) {
            return fail("an internal node has no second child");
        }
        if (first->m_Parent != node || second->m_Parent != node) {
            return fail("a child's parent link does not point to its parent");
        }
        if (first->m_Side != 1 || second->m_Side != 2) {
            return fail("a child's side does not match its place under its parent");
        }
        if (node->m_Height != 1 + std::max(first->m_Height, second->m_Height)) {
            return fail("an internal node's height is not 1 + its taller child's");
        }
        if (std::abs(first->m_Height - second->m_Height) > 1) {
            return fail("an internal node's children differ in height by more than 1");
        }
        if (!(node->m_Box == Union(first->m_Box, second->m_Box))) {
            return fail("an internal node's box is not the union of its children's");
        }
        stack.push_back(second);
        stack.push_back(first);
    }
    if (visited != m_LiveNodes) {
        return fail(std::to_string(m_LiveNodes - visited) + " nodes were made but are unreachable");
    }
    if (leaves != m_Leaves.Size()) {
        return fail("the map holds payloads that have no leaf");
    }
    return true;
}

// The all-pairs walk over a packed copy of a subtree.
//
// Each internal node becomes a 64-byte record of two 32-byte slots, one per child, holding the
// child's box, what the child is (the byte offset of its own record, or kLeafCode with the index
// of its payload) and its volume. Record 0 holds the subtree's root in its first slot. The
// records are laid out children first, so the recursion's order of the per-node queries (first
// subtree, second subtree, then across the two) is simply the order of the records.
//
// A node pair on a walk is named by its two slots. A walk keeps a stack of the pairs whose boxes
// are known to overlap and are still to be visited; a step takes the top pair, emits it when both
// are leaves, otherwise picks the node to descend exactly as the recursion does and pushes the
// pairs of the other node with each overlapping child of it, the second below the first. Eight
// such walks, on the per-node queries of eight records, are stepped in turn.
namespace {

struct alignas(32) PackedSlot {
    float lo[3];
    float hi[3];
    std::uint32_t child;
    float volume;
};
static_assert(sizeof(PackedSlot) == 32);

constexpr std::uint32_t kLeafCode = 0x80000000u;
constexpr std::size_t kRecordBytes = 2 * sizeof(PackedSlot);
// Slot offsets and leaf indices share 31 bits.
constexpr std::size_t kMaxSlots = (std::size_t{1} << 31) / sizeof(PackedSlot);
constexpr int kWalks = 8;
constexpr std::uint64_t kWalkDone = ~std::uint64_t{0};

void PutSlot(PackedSlot& slot, const Aabb& box, std::uint32_t child, float volume) {
    slot.lo[0] = box.m_Min.x;
    slot.lo[1] = box.m_Min.y;
    slot.lo[2] = box.m_Min.z;
    slot.hi[0] = box.m_Max.x;
    slot.hi[1] = box.m_Max.y;
    slot.hi[2] = box.m_Max.z;
    slot.child = child;
    slot.volume = volume;
}

}  // namespace

struct AabbTree::CollectedPairs::Scratch {
    std::vector<PackedSlot> slots;
    std::vector<IComponent*> payloads;
    struct Frame {
        const AabbTreeNode* node;
        int state;  // 0: not entered, 1: first child done, 2: both done
        std::uint32_t firstChild;
        std::int32_t firstHeight;
    };
    std::vector<Frame> frames;
    std::vector<std::uint64_t> stacks;
    std::vector<std::uint64_t> found;         // the leaf codes of each pair, first in the low half
    std::vector<std::uint32_t> foundRecord;   // the record whose query found it
    std::vector<std::uint32_t> recordStart;
    std::vector<std::pair<IComponent*, IComponent*>> pairs;
    bool busy = false;

    // Copies the subtree; returns its height, or -1 when it is too large.
    std::int32_t Pack(const AabbTreeNode* root);
    void Walk(std::int32_t height);
    void Order();
};

AabbTree::CollectedPairs::CollectedPairs() {
    // Kept from query to query, so that a frame's query reuses the last one's memory.
    thread_local Scratch threadScratch;
    m_Borrowed = !threadScratch.busy;
    m_Scratch = m_Borrowed ? &threadScratch : new Scratch;
    m_Scratch->busy = true;
}

AabbTree::CollectedPairs::~CollectedPairs() {
    if (m_Borrowed) {
        m_Scratch->busy = false;
    } else {
        delete m_Scratch;
    }
}

const std::vector<std::pair<IComponent*, IComponent*>>& AabbTree::CollectedPairs::Pairs() const {
    return m_Scratch->pairs;
}

bool AabbTree::CollectedPairs::Collect(const AabbTreeNode* node) {
#if !defined(__SSE2__)
    // The walk compares boxes with SSE2; elsewhere the caller recurses.
    (void)node;
    return false;
#else
    Scratch& s = *m_Scratch;
    s.pairs.clear();
    const std::int32_t height = s.Pack(node);
    if (height < 0) {
        return false;
    }
    s.Walk(height);
    s.Order();
    return true;
#endif
}

std::int32_t AabbTree::CollectedPairs::Scratch::Pack(const AabbTreeNode* root) {
    slots.assign(2, PackedSlot{});
    payloads.clear();
    frames.clear();
    frames.push_back({root, 0, 0, 0});
    // What the last finished node is, and its height.
    std::uint32_t code = 0;
    std::int32_t height = 0;
    while (!frames.empty()) {
        Frame& f = frames.back();
        const AabbTreeNode* node = f.node;
        if (f.state == 0) {
            if (node->IsLeaf()) {
                if (payloads.size() >= kLeafCode) {
                    return -1;
                }
                code = kLeafCode | static_cast<std::uint32_t>(payloads.size());
                height = 0;
                payloads.push_back(node->m_Payload);
                frames.pop_back();
                continue;
            }
            f.state = 1;
            frames.push_back({node->m_FirstChild, 0, 0, 0});
        } else if (f.state == 1) {
            f.firstChild = code;
            f.firstHeight = height;
            f.state = 2;
            frames.push_back({node->m_SecondChild, 0, 0, 0});
        } else {
            const std::size_t at = slots.size();
            if (at + 2 > kMaxSlots) {
                return -1;
            }
            slots.resize(at + 2);
            const Aabb& first = node->m_FirstChild->m_Box;
            const Aabb& second = node->m_SecondChild->m_Box;
            PutSlot(slots[at], first, f.firstChild, Volume(first));
            PutSlot(slots[at + 1], second, code, Volume(second));
            code = static_cast<std::uint32_t>(at * sizeof(PackedSlot));
            height = 1 + std::max(f.firstHeight, height);
            frames.pop_back();
        }
    }
    PutSlot(slots[0], root->m_Box, code, Volume(root->m_Box));
    return height;
}

#if defined(__SSE2__)
void AabbTree::CollectedPairs::Scratch::Walk(std::int32_t height) {
    const char* base = reinterpret_cast<const char*>(slots.data());
    const std::size_t end = slots.size() * sizeof(PackedSlot);
    // A walk's stack never holds more than one pending pair per level of either subtree, plus
    // the pair being visited, the end mark and the one write past the top that a step makes.
    const std::size_t depth = 2 * static_cast<std::size_t>(height) + 4;
    stacks.assign(depth * kWalks, 0);
    found.resize(std::max<std::size_t>(found.capacity(), 1024));
    foundRecord.resize(found.size());
    std::size_t count = 0;

    struct Lane {
        std::uint64_t* top;  // one past the topmost pair
        std::uint32_t record;
        bool live;
    };
    Lane lanes[kWalks];
    std::size_t next = kRecordBytes;  // the first real record
    // Starts the lane on the next record whose two children overlap; false when none is left.
    auto start = [&](Lane& lane) {
        while (next < end) {
            const float* r = reinterpret_cast<const float*>(base + next);
            const __m128 apart =
                _mm_or_ps(_mm_cmpgt_ps(_mm_loadu_ps(r), _mm_loadu_ps(r + 11)),
                          _mm_cmpgt_ps(_mm_loadu_ps(r + 8), _mm_loadu_ps(r + 3)));
            const std::uint64_t record = next;
            next += kRecordBytes;
            if ((_mm_movemask_ps(apart) & 7) == 0) {
                *lane.top++ = (record << 32) | (record + sizeof(PackedSlot));
                lane.record = static_cast<std::uint32_t>(record / kRecordBytes);
                return true;
            }
        }
        return false;
    };
    int live = 0;
    for (int l = 0; l < kWalks; ++l) {
        lanes[l].top = stacks.data() + l * depth;
        *lanes[l].top++ = kWalkDone;
        lanes[l].live = start(lanes[l]);
        live += lanes[l].live;
    }
    while (live > 0) {
        // A round finds at most one pair per lane.
        if (found.size() < count + kWalks) {
            found.resize(2 * found.size());
            foundRecord.resize(found.size());
        }
        std::uint64_t* foundPairs = found.data();
        std::uint32_t* foundRecords = foundRecord.data();
        for (Lane& lane : lanes) {
            if (!lane.live) {
                continue;
            }
            std::uint64_t* sp = lane.top - 1;
            const std::uint64_t xy = *sp;
            if (xy == kWalkDone) {
                lane.top = sp + 1;
                lane.live = start(lane);
                live -= !lane.live;
                continue;
            }
            const std::uint64_t x = xy >> 32;
            const std::uint64_t y = xy & 0xFFFFFFFFu;
            const PackedSlot& sx = *reinterpret_cast<const PackedSlot*>(base + x);
            const PackedSlot& sy = *reinterpret_cast<const PackedSlot*>(base + y);
            const std::uint32_t cx = sx.child;
            const std::uint32_t cy = sy.child;
            // All ones when x (y) is a leaf.
            const std::uint32_t xLeaf = static_cast<std::uint32_t>(static_cast<std::int32_t>(cx) >> 31);
            const std::uint32_t yLeaf = static_cast<std::uint32_t>(static_cast<std::int32_t>(cy) >> 31);
            const std::uint32_t bothLeaves = xLeaf & yLeaf;
            // Descend into y when x is a leaf, or when both are internal and x's volume is not
            // strictly larger; the other node becomes the first of the new pairs.
            const std::uint32_t intoY =
                xLeaf | (~yLeaf & (0u - static_cast<std::uint32_t>(!(sx.volume > sy.volume))));
            const std::uint64_t intoYWide =
                static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(intoY)));
            // The record descended into (record 0, harmlessly, when both are leaves).
            const std::uint64_t d = (cx ^ ((cx ^ cy) & intoY)) & ~bothLeaves;
            const std::uint64_t other = y ^ ((x ^ y) & intoYWide);
            const float* c = reinterpret_cast<const float*>(base + d);
            const float* o = reinterpret_cast<const float*>(base + other);
            const __m128 oMin = _mm_loadu_ps(o);
            const __m128 oMax = _mm_loadu_ps(o + 3);
            const __m128 apart0 = _mm_or_ps(_mm_cmpgt_ps(_mm_loadu_ps(c), oMax),
                                            _mm_cmpgt_ps(oMin, _mm_loadu_ps(c + 3)));
            const __m128 apart1 = _mm_or_ps(_mm_cmpgt_ps(_mm_loadu_ps(c + 8), oMax),
                                            _mm_cmpgt_ps(oMin, _mm_loadu_ps(c + 11)));
            const std::uint32_t descend = ~bothLeaves & 1u;
            const std::uint32_t in0 = descend & static_cast<std::uint32_t>((_mm_movemask_ps(apart0) & 7) == 0);
            const std::uint32_t in1 = descend & static_cast<std::uint32_t>((_mm_movemask_ps(apart1) & 7) == 0);
            // Written every step, kept only when both are leaves.
            foundPairs[count] = (static_cast<std::uint64_t>(cy) << 32) | cx;
            foundRecords[count] = lane.record;
            count += bothLeaves & 1u;
            const std::uint64_t first = other << 32;
            sp[0] = first | (d + sizeof(PackedSlot));
            sp += in1;
            sp[0] = first | d;
            sp += in0;
            lane.top = sp;
        }
    }
    found.resize(count);
    foundRecord.resize(count);
}

#else
void AabbTree::CollectedPairs::Scratch::Walk(std::int32_t) {}
#endif

void AabbTree::CollectedPairs::Scratch::Order() {
    // A stable counting sort by record: the lanes finish their records out of turn, but each
    // record's pairs come from one lane in the recursion's order.
    const std::size_t records = slots.size() / 2;
    recordStart.assign(records + 1, 0);
    for (std::uint32_t record : foundRecord) {
        ++recordStart[record + 1];
    }
    for (std::size_t r = 0; r < records; ++r) {
        recordStart[r + 1] += recordStart[r];
    }
    pairs.resize(found.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        const std::uint32_t first = static_cast<std::uint32_t>(found[i]) & ~kLeafCode;
        const std::uint32_t second = static_cast<std::uint32_t>(found[i] >> 32) & ~kLeafCode;
        pairs[recordStart[foundRecord[i]]++] = {payloads[first], payloads[second]};
    }
}
