// Dynamic bounding-volume hierarchy of axis-aligned boxes keyed by component. Each leaf holds one
// component with a fattened copy of its box, so that small movements need no change to the tree;
// internal nodes hold the union of their children's boxes, and the tree keeps itself balanced by
// height with single rotations.
//
// Two owners share it: the physics broad phase asks it for overlapping leaf pairs, and the render
// layers' culling tasks walk the nodes directly from the root (reading the boxes, children and
// payloads, writing each node's culling plane). Nodes are drawn from a pool and never move once
// made, so pointers to them stay valid until they are removed.
#pragma once

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/Aabb.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

class IComponent;

// A plane index that culling tasks on several threads read and write without order: a relaxed
// atomic that copies like a plain number, so nodes stay plain records.
class CullingPlaneHint {
public:
    CullingPlaneHint() = default;
    CullingPlaneHint(const CullingPlaneHint& o) : m_Value(o.Load()) {}
    CullingPlaneHint& operator=(const CullingPlaneHint& o) { Store(o.Load()); return *this; }
    CullingPlaneHint& operator=(std::uint32_t v) { Store(v); return *this; }
    operator std::uint32_t() const { return Load(); }

    std::uint32_t Load() const { return m_Value.load(std::memory_order_relaxed); }
    void Store(std::uint32_t v) { m_Value.store(v, std::memory_order_relaxed); }

private:
    std::atomic<std::uint32_t> m_Value{0};
};

struct AabbTreeNode {
    Aabb m_Box;
    // The component of a leaf; null in internal nodes.
    IComponent* m_Payload = nullptr;
    AabbTreeNode* m_FirstChild = nullptr;
    AabbTreeNode* m_SecondChild = nullptr;
    AabbTreeNode* m_Parent = nullptr;
    // 0 for a leaf, else 1 + the larger child height.
    std::int32_t m_Height = 0;
    // 0 for the root, 1 for its parent's first child, 2 for the second.
    std::int32_t m_Side = 0;
    // Index (0 to 5) of the frustum plane that last rejected this node; owned by the culling.
    // Several culling tasks may write it at once: it is only a hint, so any of their values will do.
    CullingPlaneHint m_CullingPlane;

    bool IsLeaf() const { return m_FirstChild == nullptr; }
};

class AabbTree {
public:
    AabbTree() = default;
    ~AabbTree() = default;
    // Culling tasks hold pointers to nodes and payload maps point into the pool: no copies.
    AabbTree(const AabbTree&) = delete;
    AabbTree& operator=(const AabbTree&) = delete;

    // Adds a leaf for the payload with the fattened box. A payload that already has a leaf is
    // updated with the new box instead, so that it never owns two leaves.
    void Insert(IComponent* payload, const Aabb& box);
    // Re-inserts the payload when the box has left its leaf's fattened box (faces included as
    // inside); nothing when the payload has no leaf.
    void Update(IComponent* payload, const Aabb& box);
    // Removes the payload's leaf; nothing when it has none.
    void Remove(IComponent* payload);
    bool Contains(IComponent* payload) const;

    // Calls sink(first payload, second payload) once per pair of overlapping leaves under node,
    // in the order of the recursion: the first subtree's pairs, the second's, then those across
    // the two. The tree must not change until it returns.
    template <typename Sink>
    static void QueryAllPairs(const AabbTreeNode* node, Sink&& sink);
    // Calls sink once per overlapping pair of a leaf under a and a leaf under b.
    template <typename Sink>
    static void QueryPairsBetween(const AabbTreeNode* a, const AabbTreeNode* b, Sink&& sink);

    AabbTreeNode* GetRoot() { return m_Root; }
    const AabbTreeNode* GetRoot() const { return m_Root; }
    // The payload's leaf, or null.
    const AabbTreeNode* GetLeaf(IComponent* payload) const;
    std::size_t GetLeafCount() const { return m_Leaves.Size(); }

    // Checks every invariant: two children per internal node whose box is exactly the union of
    // theirs, exact heights, parent and side links, child heights within 1, every made node
    // reachable, and the payload map equal to the set of leaves. On failure, says why.
    bool Validate(std::string* why = nullptr) const;

    // The smallest box containing the box and the points c - 1.1 e and c + 1.1 e (c its centre,
    // e its half extent): the box scaled by 1.1 about its centre, and proper even when the
    // given corners are swapped.
    static Aabb Fatten(const Aabb& box);
    static float SurfaceArea(const Aabb& box);
    static Aabb Union(const Aabb& a, const Aabb& b);
    // Touching boxes overlap.
    static bool Overlaps(const Aabb& a, const Aabb& b) {
        return !(a.m_Min.x > b.m_Max.x || b.m_Min.x > a.m_Max.x || a.m_Min.y > b.m_Max.y ||
                 b.m_Min.y > a.m_Max.y || a.m_Min.z > b.m_Max.z || b.m_Min.z > a.m_Max.z);
    }

private:
    static constexpr std::size_t kNodesPerBlock = 256;

    // From this height up, the all-pairs query walks a packed copy of the subtree (see
    // CollectedPairs); below it the tree fits in the nearest cache and the plain recursion is
    // faster. Both give the same pairs in the same order.
    static constexpr std::int32_t kInterleavedWalkHeight = 13;

    template <typename Sink>
    static void QueryAllPairsRecursive(const AabbTreeNode* node, Sink& sink);

    // Every overlapping leaf pair under a node, in exactly the order of the recursion, found
    // without following node pointers: the subtree is copied into a packed array, 64 bytes per
    // internal node holding both children's boxes, and eight walks of independent subtrees are
    // stepped in turn without branching on the box tests, so that their memory reads overlap
    // instead of waiting one after the other. Each walk's pairs are kept apart and put back in
    // the recursion's order at the end. It borrows the calling thread's buffers, or makes its own
    // when a sink runs a query of its own.
    class CollectedPairs {
    public:
        CollectedPairs();
        ~CollectedPairs();
        CollectedPairs(const CollectedPairs&) = delete;
        CollectedPairs& operator=(const CollectedPairs&) = delete;
        // False, with nothing collected, when the subtree is too large for the packed copy's
        // 32-bit offsets (tens of millions of nodes); the caller then recurses.
        bool Collect(const AabbTreeNode* node);
        const std::vector<std::pair<IComponent*, IComponent*>>& Pairs() const;

        struct Scratch;

    private:
        Scratch* m_Scratch;
        bool m_Borrowed;
    };

    // Payload to leaf: open addressing with linear probing in a power-of-two table at most half
    // full, removal by shifting later entries back (no tombstones). A lookup is mostly a single
    // cache line, which matters because every update of a moving body starts with one.
    class LeafMap {
    public:
        AabbTreeNode** Find(const IComponent* key);
        AabbTreeNode* Get(const IComponent* key) const;  // null when absent
        void Add(IComponent* key, AabbTreeNode* leaf);    // the key must be absent
        void Erase(const IComponent* key);
        std::size_t Size() const { return m_Count; }

    private:
        struct Slot {
            IComponent* key = nullptr;
            AabbTreeNode* leaf = nullptr;  // null marks a free slot
        };
        static constexpr std::size_t kAbsent = static_cast<std::size_t>(-1);
        std::size_t Home(const IComponent* key) const;
        std::size_t IndexOf(const IComponent* key) const;  // kAbsent when absent
        void Grow();

        std::vector<Slot> m_Slots;
        std::size_t m_Count = 0;
    };

    AabbTreeNode* NewNode();
    void FreeNode(AabbTreeNode* node);
    AabbTreeNode*& ChildOnSide(AabbTreeNode* parent, std::int32_t side);

    // The single rotation that lifts the taller child of p into its place; returns p, now one
    // level lower, whose height and box are then out of date.
    AabbTreeNode* Rotate(AabbTreeNode* p);
    // After a leaf was added or removed below node: heights, balance and boxes from node up.
    void Repair(AabbTreeNode* node);

    // Overlaps() on two nodes' boxes. The pair queries spend most of their time here, so on
    // x86 all three axes are compared at once: each corner is read as four floats, the fourth
    // lying inside the node (the next corner's x, or the payload) and masked off.
    static bool NodesOverlap(const AabbTreeNode* a, const AabbTreeNode* b) {
#if defined(__SSE2__)
        static_assert(offsetof(AabbTreeNode, m_Box) == 0 && sizeof(AabbTreeNode) >= 28);
        const __m128 aMin = _mm_loadu_ps(&a->m_Box.m_Min.x);
        const __m128 aMax = _mm_loadu_ps(&a->m_Box.m_Max.x);
        const __m128 bMin = _mm_loadu_ps(&b->m_Box.m_Min.x);
        const __m128 bMax = _mm_loadu_ps(&b->m_Box.m_Max.x);
        const __m128 apart = _mm_or_ps(_mm_cmpgt_ps(aMin, bMax), _mm_cmpgt_ps(bMin, aMax));
        return (_mm_movemask_ps(apart) & 7) == 0;
#else
        return Overlaps(a->m_Box, b->m_Box);
#endif
    }

    static float Volume(const Aabb& box) {
        return std::fabs((box.m_Max.x - box.m_Min.x) * (box.m_Max.y - box.m_Min.y) *
                         (box.m_Max.z - box.m_Min.z));
    }

    AabbTreeNode* m_Root = nullptr;
    LeafMap m_Leaves;

    // Node pool: fixed blocks that never move, and a free list of returned nodes.
    std::vector<std::unique_ptr<AabbTreeNode[]>> m_Blocks;
    std::vector<AabbTreeNode*> m_FreeNodes;
    std::size_t m_UsedInLastBlock = kNodesPerBlock;
    std::size_t m_LiveNodes = 0;
};

template <typename Sink>
void AabbTree::QueryAllPairs(const AabbTreeNode* node, Sink&& sink) {
    if (node == nullptr || node->IsLeaf()) {
        return;
    }
    if (node->m_Height >= kInterleavedWalkHeight) {
        CollectedPairs found;
        if (found.Collect(node)) {
            for (const auto& [first, second] : found.Pairs()) {
                sink(first, second);
            }
            return;
        }
    }
    QueryAllPairsRecursive(node, sink);
}

template <typename Sink>
void AabbTree::QueryAllPairsRecursive(const AabbTreeNode* node, Sink& sink) {
    if (node->IsLeaf()) {
        return;
    }
    QueryAllPairsRecursive(node->m_FirstChild, sink);
    QueryAllPairsRecursive(node->m_SecondChild, sink);
    QueryPairsBetween(node->m_FirstChild, node->m_SecondChild, sink);
}

template <typename Sink>
void AabbTree::QueryPairsBetween(const AabbTreeNode* a, const AabbTreeNode* b, Sink&& sink) {
    if (a == nullptr || b == nullptr) {
        return;
    }
    for (;;) {
        if (!NodesOverlap(a, b)) {
            return;
        }
        const bool aLeaf = a->IsLeaf();
        const bool bLeaf = b->IsLeaf();
        if (aLeaf && bLeaf) {
            sink(a->m_Payload, b->m_Payload);
            return;
        }
        // Descend into a: the internal one, or of two internal nodes the one of larger volume
        // (b when the volumes are equal).
        if (aLeaf || (!bLeaf && !(Volume(a->m_Box) > Volume(b->m_Box)))) {
            std::swap(a, b);
        }
        QueryPairsBetween(b, a->m_FirstChild, sink);
        const AabbTreeNode* next = a->m_SecondChild;
        a = b;
        b = next;
    }
}
