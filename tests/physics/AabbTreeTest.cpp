// The dynamic AABB tree: fattening, where insertion puts a leaf, the rotations, updates inside
// and outside the fat box, removal, and the pair queries (their set and their order), with a
// seeded random run checked against brute force.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "scene/IComponent.h"
#include "physics/AabbTree.h"

namespace {

using Pair = std::pair<IComponent*, IComponent*>;

// Corners are stored exactly as given, min first, with no sorting. The fattening and insertion
// tests rely on this to pass swapped corners on purpose.
Aabb Box(float x0, float y0, float z0, float x1, float y1, float z1) {
    return {{x0, y0, z0}, {x1, y1, z1}};
}

// The last argument is a half extent, so Cube(5, 0, 0, 1) spans 4 to 6 on x and its fat box spans
// 3.9 to 6.1.
Aabb Cube(float x, float y, float z, float half) {
    return Box(x - half, y - half, z - half, x + half, y + half, z + half);
}

// Payloads with names, so that a tree's shape can be written down as "((A B) C)".
class Payloads {
public:
    // A payload is created on first use of its name and the same pointer is returned from then on,
    // so p["Z"] is a valid payload even when no tree has seen it. The tests declare the Payloads
    // before the tree, so the payloads are destroyed after it.
    IComponent* operator[](const std::string& name) {
        auto& slot = m_ByName[name];
        if (!slot) {
            slot = std::make_unique<IComponent>(name, nullptr);
        }
        return slot.get();
    }

private:
    std::map<std::string, std::unique_ptr<IComponent>> m_ByName;
};

// Writes the first child before the second, so the string shows the side of each leaf as well as
// the nesting: "(A B)" and "(B A)" are different results. An empty tree gives an empty string.
std::string Shape(const AabbTreeNode* node) {
    if (node == nullptr) {
        return "";
    }
    if (node->IsLeaf()) {
        return node->m_Payload->GetName();
    }
    std::string shape = "(";
    shape += Shape(node->m_FirstChild);
    shape += ' ';
    shape += Shape(node->m_SecondChild);
    shape += ')';
    return shape;
}

// Keeps both the order in which the sink was called and the order inside each pair. Tests that
// care only about the set of pairs have to normalise the result themselves.
std::vector<Pair> AllPairs(const AabbTree& tree) {
    std::vector<Pair> pairs;
    AabbTree::QueryAllPairs(tree.GetRoot(),
                            [&](IComponent* a, IComponent* b) { pairs.emplace_back(a, b); });
    return pairs;
}

// The do/while wrapper makes the macro a single statement that takes a semicolon. Validate fills
// in the reason before it is streamed, and the failure is reported at the line of the test that
// used the macro.
#define EXPECT_VALID(tree)                      \
    do {                                        \
        std::string why;                        \
        EXPECT_TRUE((tree).Validate(&why)) << why; \
    } while (0)

TEST(AabbTreeFatten, GrowsEachHalfExtentByTenPercentAndMendsSwappedCorners) {
    struct Case {
        const char* what;
        Aabb given;
        Aabb expected;
    };
    // Each axis is treated on its own about its centre. In the off-centre box, x runs from 8 to
    // 12, so centre 10 and half extent 2 grow to 2.2, giving 7.8 to 12.2. On the swapped axis, 3
    // to 1 has centre 2 and half extent 1, giving 0.9 to 3.1. A point has half extent 0 and so
    // does not grow.
    const Case cases[] = {
        {"proper box", Box(-1, -2, -4, 1, 2, 4), Box(-1.1f, -2.2f, -4.4f, 1.1f, 2.2f, 4.4f)},
        {"off-centre box", Box(8, 0, 0, 12, 2, 20), Box(7.8f, -0.1f, -1.0f, 12.2f, 2.1f, 21.0f)},
        {"swapped corners", Box(1, 2, 4, -1, -2, -4), Box(-1.1f, -2.2f, -4.4f, 1.1f, 2.2f, 4.4f)},
        {"one axis swapped", Box(0, 3, 0, 2, 1, 2), Box(-0.1f, 0.9f, -0.1f, 2.1f, 3.1f, 2.1f)},
        {"point", Box(3, 3, 3, 3, 3, 3), Box(3, 3, 3, 3, 3, 3)},
    };
    for (const Case& c : cases) {
        const Aabb fat = AabbTree::Fatten(c.given);
        const float got[6] = {fat.m_Min.x, fat.m_Min.y, fat.m_Min.z,
                              fat.m_Max.x, fat.m_Max.y, fat.m_Max.z};
        const float want[6] = {c.expected.m_Min.x, c.expected.m_Min.y, c.expected.m_Min.z,
                               c.expected.m_Max.x, c.expected.m_Max.y, c.expected.m_Max.z};
        for (int i = 0; i < 6; ++i) {
            EXPECT_NEAR(got[i], want[i], 1e-5f) << c.what << ", coordinate " << i;
        }
    }
}

// The node that held A becomes the parent and A moves to a new node. A leaf pointer kept across an
// insert may therefore stop being that payload's leaf, and has to be fetched again with GetLeaf.
TEST(AabbTreeInsert, FirstLeafIsRootAndSecondTurnsItIntoParentInPlace) {
    Payloads p;
    AabbTree tree;
    tree.Insert(p["A"], Cube(0, 0, 0, 1));
    AabbTreeNode* root = tree.GetRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->IsLeaf());
    EXPECT_EQ(root->m_Height, 0);
    EXPECT_EQ(root->m_Side, 0);
    EXPECT_EQ(root->m_Payload, p["A"]);
    EXPECT_EQ(root->m_Box, AabbTree::Fatten(Cube(0, 0, 0, 1)));
    EXPECT_VALID(tree);

    // A value other than 0 tells the cases apart: the node turned into a parent must keep it,
    // while the two new leaves must start at 0 instead of copying it.
    root->m_CullingPlane = 4;  // as a culling pass would leave it
    tree.Insert(p["B"], Cube(5, 0, 0, 1));
    ASSERT_EQ(tree.GetRoot(), root) << "the reached leaf becomes the parent in place";
    EXPECT_EQ(root->m_Height, 1);
    EXPECT_EQ(root->m_Side, 0);
    EXPECT_EQ(root->m_CullingPlane, 4u);
    EXPECT_EQ(Shape(root), "(A B)");
    const AabbTreeNode* copy = root->m_FirstChild;
    const AabbTreeNode* added = root->m_SecondChild;
    EXPECT_EQ(tree.GetLeaf(p["A"]), copy);
    EXPECT_EQ(tree.GetLeaf(p["B"]), added);
    EXPECT_EQ(copy->m_Box, AabbTree::Fatten(Cube(0, 0, 0, 1)));
    EXPECT_EQ(copy->m_Side, 1);
    EXPECT_EQ(added->m_Side, 2);
    EXPECT_EQ(copy->m_Parent, root);
    EXPECT_EQ(added->m_Parent, root);
    EXPECT_EQ(copy->m_CullingPlane, 0u);
    EXPECT_EQ(added->m_CullingPlane, 0u);
    EXPECT_EQ(root->m_Box, AabbTree::Union(copy->m_Box, added->m_Box));
    EXPECT_VALID(tree);
}

TEST(AabbTreeInsert, DescendsIntoTheChildThatGrowsLessAndTakesTheSecondOnATie) {
    struct Case {
        float x;
        const char* shape;
    };
    // The fat cubes have half extent 1.1. With C at -1, joining A gives an x span of -6.1 to 0.1,
    // length 6.2, and joining B gives -2.1 to 6.1, length 8.2, so C goes to A. At 0 both spans are
    // 7.2 long and the tie goes to the second child.
    const Case cases[] = {
        {0.0f, "(A (B C))"},   // equal growth on both sides
        {-1.0f, "((A C) B)"},  // nearer A: strictly less growth on the first child
        {1.0f, "(A (B C))"},
    };
    for (const Case& c : cases) {
        Payloads p;
        AabbTree tree;
        tree.Insert(p["A"], Cube(-5, 0, 0, 1));
        tree.Insert(p["B"], Cube(5, 0, 0, 1));
        tree.Insert(p["C"], Cube(c.x, 0, 0, 1));
        EXPECT_EQ(Shape(tree.GetRoot()), c.shape) << "C at x = " << c.x;
        EXPECT_VALID(tree);
    }
}

// Unit cubes ten apart along x: each new one goes to the right-hand end, which forces the
// rotations; removing A at the end rotates at the root with a tie between the grandchildren.
TEST(AabbTreeRebalance, RotatesExactlyAsTheHeightsDictate) {
    struct Step {
        const char* name;
        float x;  // NaN: remove the payload
        const char* shape;
    };
    // NaN cannot clash with a real position. It compares unequal even to itself, so the loop has
    // to test for it with isnan.
    const float kRemove = std::nanf("");
    // Inserting D first gives (A (B (C D))), with heights 0 and 2 under the root. The taller
    // grandchild (C D) stays up and B goes down beside A. Removing A leaves B, height 0, against
    // ((C D) (E F)), height 2. Both grandchildren have height 1, and on this tie the first stays
    // up while (E F) goes down beside B.
    const Step steps[] = {
        {"A", 0, "A"},
        {"B", 10, "(A B)"},
        {"C", 20, "(A (B C))"},
        {"D", 30, "((A B) (C D))"},
        {"E", 40, "((A B) (C (D E)))"},
        {"F", 50, "((A B) ((C D) (E F)))"},
        {"A", kRemove, "((C D) (B (E F)))"},
    };
    Payloads p;
    AabbTree tree;
    for (const Step& s : steps) {
        if (std::isnan(s.x)) {
            tree.Remove(p[s.name]);
        } else {
            tree.Insert(p[s.name], Cube(s.x, 0, 0, 1));
        }
        EXPECT_EQ(Shape(tree.GetRoot()), s.shape) << "after " << s.name;
        EXPECT_VALID(tree);
    }
}

TEST(AabbTreeRebalance, LinesOfInsertsStayBalanced) {
    struct Case {
        const char* what;
        float step;  // x distance between consecutive cubes
    };
    // With step 0 every insertion is a tie and goes to the second child, so without rotations the
    // tree would become a chain of height 299.
    const Case cases[] = {{"increasing x", 3.0f}, {"decreasing x", -3.0f}, {"same place", 0.0f}};
    constexpr int kCount = 300;
    for (const Case& c : cases) {
        Payloads p;
        AabbTree tree;
        for (int i = 0; i < kCount; ++i) {
            tree.Insert(p[std::to_string(i)], Cube(c.step * static_cast<float>(i), 0, 0, 1));
            // Validation runs after every insert and stops the test at the first failure, so the
            // message names the insert that broke the tree and not a later consequence of it.
            std::string why;
            ASSERT_TRUE(tree.Validate(&why)) << c.what << ", after " << i + 1 << ": " << why;
        }
        // A tree whose children differ by at most 1 has height below 1.45 log2(n + 2).
        EXPECT_LE(tree.GetRoot()->m_Height, static_cast<int>(1.45 * std::log2(kCount + 2.0)))
            << c.what;
    }
}

TEST(AabbTreeUpdate, KeepsTheLeafWhileTheBoxStaysInsideTheFatBox) {
    const Aabb given = Cube(0, 0, 0, 1);
    const Aabb fat = AabbTree::Fatten(given);  // [-1.1, 1.1] on every axis
    struct Case {
        const char* what;
        Aabb moved;
        bool reinserted;
    };
    // The containment test includes the faces, so a box equal to the fat box keeps its leaf, while
    // a single float step beyond a face forces a reinsertion. A box that shrinks inside also keeps
    // the old, larger leaf box: the tree does not tighten it.
    const Case cases[] = {
        {"same box", given, false},
        {"exactly the fat box", fat, false},
        {"on one pair of faces", Box(fat.m_Min.x, -1, -1, fat.m_Max.x, 1, 1), false},
        {"shrunk inside", Cube(0.5f, 0, 0, 0.1f), false},
        {"max x out by a hair", Box(-1, -1, -1, std::nextafter(fat.m_Max.x, 2.0f), 1, 1), true},
        {"min y out by a hair", Box(-1, std::nextafter(fat.m_Min.y, -2.0f), -1, 1, 1, 1), true},
        {"moved far", Cube(50, 0, 0, 1), true},
        {"grown", Cube(0, 0, 0, 2), true},
    };
    for (const Case& c : cases) {
        Payloads p;
        AabbTree tree;
        tree.Insert(p["A"], given);
        // Two neighbours keep A from being the root, so a reinsertion really has to take the leaf
        // out of a larger tree and find it a new place.
        tree.Insert(p["B"], Cube(4, 0, 0, 1));
        tree.Insert(p["C"], Cube(-4, 0, 0, 1));
        const AabbTreeNode* leaf = tree.GetLeaf(p["A"]);
        tree.Update(p["A"], c.moved);
        EXPECT_VALID(tree);
        // After a reinsertion only the new box is checked. The old leaf pointer must not be read
        // then, and it is not compared either, because nodes can be reused.
        if (c.reinserted) {
            EXPECT_EQ(tree.GetLeaf(p["A"])->m_Box, AabbTree::Fatten(c.moved)) << c.what;
        } else {
            EXPECT_EQ(tree.GetLeaf(p["A"]), leaf) << c.what;
            EXPECT_EQ(leaf->m_Box, fat) << c.what;
        }
    }
}

TEST(AabbTreeUpdate, AbsentPayloadChangesNothing) {
    Payloads p;
    AabbTree tree;
    tree.Update(p["A"], Cube(0, 0, 0, 1));
    EXPECT_EQ(tree.GetRoot(), nullptr);
    tree.Insert(p["B"], Cube(0, 0, 0, 1));
    // The same call is repeated on a tree that has a leaf, where an update that inserted missing
    // payloads would show up in the shape.
    tree.Update(p["A"], Cube(9, 0, 0, 1));
    EXPECT_EQ(Shape(tree.GetRoot()), "B");
    EXPECT_FALSE(tree.Contains(p["A"]));
    EXPECT_VALID(tree);
}

TEST(AabbTreeInsert, InsertingAPresentPayloadUpdatesItsOnlyLeaf) {
    Payloads p;
    AabbTree tree;
    tree.Insert(p["A"], Cube(0, 0, 0, 1));
    tree.Insert(p["B"], Cube(5, 0, 0, 1));
    const AabbTreeNode* leaf = tree.GetLeaf(p["A"]);

    // This box spans -0.95 to 1.05 on x, within the fat range of -1.1 to 1.1, so the insert leaves
    // both the node and its box as they were.
    tree.Insert(p["A"], Cube(0.05f, 0, 0, 1));  // inside the fat box
    EXPECT_EQ(tree.GetLeaf(p["A"]), leaf);
    EXPECT_EQ(leaf->m_Box, AabbTree::Fatten(Cube(0, 0, 0, 1)));

    tree.Insert(p["A"], Cube(-20, 0, 0, 1));  // outside
    // The count is what shows that A has no second leaf. B's fat box spans 3.9 to 6.1 on x and
    // meets neither the old nor the new place of A, so the pair list would be empty either way.
    EXPECT_EQ(tree.GetLeafCount(), 2u);
    EXPECT_EQ(tree.GetLeaf(p["A"])->m_Box, AabbTree::Fatten(Cube(-20, 0, 0, 1)));
    EXPECT_EQ(AllPairs(tree).size(), 0u);
    EXPECT_VALID(tree);
}

TEST(AabbTreeInsert, SwappedCornersAreFattenedIntoAProperLeaf) {
    Payloads p;
    AabbTree tree;
    tree.Insert(p["A"], Box(1, 1, 1, -1, -1, -1));
    // B fattens to 0.95 to 2.05 on x and the mended A reaches 1.1, so they overlap. With its
    // corners left swapped, A would have its maximum at the negative end and the overlap test
    // would fail.
    tree.Insert(p["B"], Cube(1.5f, 0, 0, 0.5f));
    const Aabb& leaf = tree.GetLeaf(p["A"])->m_Box;
    EXPECT_LT(leaf.m_Min.x, leaf.m_Max.x);
    EXPECT_LT(leaf.m_Min.y, leaf.m_Max.y);
    EXPECT_LT(leaf.m_Min.z, leaf.m_Max.z);
    EXPECT_EQ(AllPairs(tree).size(), 1u) << "the mended box reaches the neighbour";
    EXPECT_VALID(tree);
}

TEST(AabbTreeRemove, LeavesTheSiblingInItsParentsPlace) {
    Payloads p;
    {
        AabbTree tree;
        tree.Remove(p["A"]);  // empty tree
        tree.Insert(p["A"], Cube(0, 0, 0, 1));
        tree.Remove(p["Z"]);  // absent
        EXPECT_EQ(Shape(tree.GetRoot()), "A");
        tree.Remove(p["A"]);
        EXPECT_EQ(tree.GetRoot(), nullptr);
        EXPECT_FALSE(tree.Contains(p["A"]));
        EXPECT_VALID(tree);
    }
    {
        AabbTree tree;
        tree.Insert(p["A"], Cube(0, 0, 0, 1));
        tree.Insert(p["B"], Cube(5, 0, 0, 1));
        // The parent goes away and A's leaf becomes the root, so its side, parent link and height
        // must all return to the values of a lone leaf.
        tree.Remove(p["B"]);
        const AabbTreeNode* root = tree.GetRoot();
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root, tree.GetLeaf(p["A"]));
        EXPECT_EQ(root->m_Side, 0);
        EXPECT_EQ(root->m_Parent, nullptr);
        EXPECT_EQ(root->m_Height, 0);
        EXPECT_VALID(tree);
    }
    {
        AabbTree tree;
        tree.Insert(p["A"], Cube(0, 0, 0, 1));
        tree.Insert(p["B"], Cube(10, 0, 0, 1));
        tree.Insert(p["C"], Cube(20, 0, 0, 1));
        // The shape before this is (A (B C)). C was the second child of the inner node and becomes
        // the second child of the root, so its side is 2 in both places, while its parent link has
        // to change.
        tree.Remove(p["B"]);  // C takes the place of the inner parent
        EXPECT_EQ(Shape(tree.GetRoot()), "(A C)");
        EXPECT_EQ(tree.GetLeaf(p["C"])->m_Side, 2);
        EXPECT_EQ(tree.GetRoot()->m_Box,
                  AabbTree::Union(AabbTree::Fatten(Cube(0, 0, 0, 1)),
                                  AabbTree::Fatten(Cube(20, 0, 0, 1))));
        EXPECT_VALID(tree);
    }
}

TEST(AabbTreeContains, TrueExactlyForPayloadsWithALeaf) {
    Payloads p;
    AabbTree tree;
    EXPECT_FALSE(tree.Contains(p["A"]));
    tree.Insert(p["A"], Cube(0, 0, 0, 1));
    tree.Insert(p["B"], Cube(3, 0, 0, 1));
    EXPECT_TRUE(tree.Contains(p["A"]));
    EXPECT_TRUE(tree.Contains(p["B"]));
    EXPECT_FALSE(tree.Contains(p["C"]));
    tree.Remove(p["A"]);
    EXPECT_FALSE(tree.Contains(p["A"]));
    EXPECT_TRUE(tree.Contains(p["B"]));
}

// Hand-made nodes, so that the pair order can be checked on exact shapes.
class HandTree {
public:
    // The box is stored as given, without fattening, so that tests can place faces exactly. The
    // node keeps its default height, side and parent until it is joined.
    AabbTreeNode* Leaf(IComponent* payload, const Aabb& box) {
        AabbTreeNode* node = Make();
        node->m_Payload = payload;
        node->m_Box = box;
        return node;
    }
    // Builds from the bottom up: the box and height are computed from the children once, so both
    // subtrees must be complete before they are joined. A node may be joined only once, since a
    // second join would overwrite its parent link.
    AabbTreeNode* Join(AabbTreeNode* first, AabbTreeNode* second) {
        AabbTreeNode* node = Make();
        node->m_FirstChild = first;
        node->m_SecondChild = second;
        node->m_Box = AabbTree::Union(first->m_Box, second->m_Box);
        node->m_Height = 1 + std::max(first->m_Height, second->m_Height);
        first->m_Parent = node;
        first->m_Side = 1;
        second->m_Parent = node;
        second->m_Side = 2;
        return node;
    }

private:
    // Each node has its own allocation, so the pointers handed out stay valid when the vector
    // grows. The nodes live as long as the HandTree.
    AabbTreeNode* Make() {
        m_Nodes.push_back(std::make_unique<AabbTreeNode>());
        return m_Nodes.back().get();
    }
    std::vector<std::unique_ptr<AabbTreeNode>> m_Nodes;
};

// Pairs are written in the order they arrive, and names in the order of the sink's arguments, so
// "AC" and "CA" count as different results.
std::string PairNames(const AabbTreeNode* root) {
    std::string names;
    AabbTree::QueryAllPairs(root, [&](IComponent* a, IComponent* b) {
        names += (names.empty() ? "" : " ") + a->GetName() + b->GetName();
    });
    return names;
}

TEST(AabbTreePairs, TouchingBoxesOverlapAndAGapSeparates) {
    struct Case {
        const char* what;
        Aabb other;
        bool pair;
    };
    // A is the unit box from 0 to 1, and the hand-made leaves keep these faces exact. The gaps are
    // one float step wide, which shows that the comparison includes equality but has no tolerance.
    const Case cases[] = {
        {"face to face", Box(1, 0, 0, 2, 1, 1), true},
        {"edge to edge", Box(1, 1, 0, 2, 2, 1), true},
        {"corner to corner", Box(-1, -1, -1, 0, 0, 0), true},
        {"overlapping", Box(0.5f, 0.5f, 0.5f, 3, 3, 3), true},
        {"inside", Box(0.25f, 0.25f, 0.25f, 0.75f, 0.75f, 0.75f), true},
        {"gap on x", Box(std::nextafter(1.0f, 2.0f), 0, 0, 2, 1, 1), false},
        {"gap on z below", Box(0, 0, -2, 1, 1, std::nextafter(0.0f, -1.0f)), false},
    };
    for (const Case& c : cases) {
        Payloads p;
        HandTree hand;
        const AabbTreeNode* root =
            hand.Join(hand.Leaf(p["A"], Box(0, 0, 0, 1, 1, 1)), hand.Leaf(p["B"], c.other));
        EXPECT_EQ(PairNames(root), c.pair ? "AB" : "") << c.what;
    }

    // Through the tree: fat boxes [-11, 11] and [11, 33] on x share a face.
    Payloads p;
    AabbTree tree;
    tree.Insert(p["A"], Cube(0, 0, 0, 10));
    tree.Insert(p["B"], Cube(22, 0, 0, 10));
    // The exact equality is checked first, because rounding in the fattening could otherwise leave
    // a tiny gap or overlap and the pair check would no longer be about touching faces.
    ASSERT_EQ(tree.GetLeaf(p["A"])->m_Box.m_Max.x, tree.GetLeaf(p["B"])->m_Box.m_Min.x);
    EXPECT_EQ(AllPairs(tree), (std::vector<Pair>{{p["A"], p["B"]}}));
}

TEST(AabbTreePairs, ComeInTheOrderOfTheRecursion) {
    Payloads p;
    const Aabb unit = Box(0, 0, 0, 1, 1, 1);
    const Aabb wide = Box(0, 0, 0, 4, 1, 1);
    struct Case {
        const char* what;
        const char* expected;
        // The builders capture nothing so that they convert to plain function pointers. The tree,
        // payloads and boxes come in as arguments, which lets the same case be built again under a
        // deep root.
        AabbTreeNode* (*build)(HandTree&, Payloads&, const Aabb&, const Aabb&);
    };
    // Pairs inside the first subtree come first, then those inside the second, then those across.
    // Where a leaf meets an internal node, the leaf is named first. With a wide A the first
    // subtree has volume 4 against 1, so A and then B are taken against (C D): AC AD BC BD. At
    // equal volumes C and then D are taken against (A B): CA CB DA DB.
    const Case cases[] = {
        {"leaf against an internal node", "BC AB AC",
         [](HandTree& h, Payloads& p, const Aabb& u, const Aabb&) {
             return h.Join(h.Leaf(p["A"], u), h.Join(h.Leaf(p["B"], u), h.Leaf(p["C"], u)));
         }},
        {"first subtree larger: descend into it", "AB CD AC AD BC BD",
         [](HandTree& h, Payloads& p, const Aabb& u, const Aabb& w) {
             return h.Join(h.Join(h.Leaf(p["A"], w), h.Leaf(p["B"], u)),
                           h.Join(h.Leaf(p["C"], u), h.Leaf(p["D"], u)));
         }},
        {"equal volumes: descend into the second", "AB CD CA CB DA DB",
         [](HandTree& h, Payloads& p, const Aabb& u, const Aabb&) {
             return h.Join(h.Join(h.Leaf(p["A"], u), h.Leaf(p["B"], u)),
                           h.Join(h.Leaf(p["C"], u), h.Leaf(p["D"], u)));
         }},
        {"disjoint subtrees are pruned", "AB CD",
         [](HandTree& h, Payloads& p, const Aabb& u, const Aabb&) {
             const Aabb far = Box(9, 9, 9, 10, 10, 10);
             return h.Join(h.Join(h.Leaf(p["A"], u), h.Leaf(p["B"], u)),
                           h.Join(h.Leaf(p["C"], far), h.Leaf(p["D"], far)));
         }},
    };
    for (const Case& c : cases) {
        HandTree hand;
        EXPECT_EQ(PairNames(c.build(hand, p, unit, wide)), c.expected) << c.what;
    }
    // The same under a root deep enough for the packed walk of large trees: the other side is
    // a balanced tree of far-away leaves that overlap nothing.
    for (const Case& c : cases) {
        HandTree hand;
        std::vector<AabbTreeNode*> level;
        // 8192 is 2 to the 13th, so pairing the leaves level by level leaves none over and gives a
        // subtree of height 13 and a root of height 14. The cubes are 2 wide and 3 apart, so they
        // do not touch each other, and they can all share one payload because none of them should
        // be reported.
        for (int i = 0; i < 8192; ++i) {
            level.push_back(hand.Leaf(p["far"], Cube(100.0f + 3.0f * float(i), 50, 50, 1)));
        }
        while (level.size() > 1) {
            std::vector<AabbTreeNode*> up;
            for (std::size_t i = 0; i + 1 < level.size(); i += 2) {
                up.push_back(hand.Join(level[i], level[i + 1]));
            }
            level = std::move(up);
        }
        AabbTreeNode* root = hand.Join(c.build(hand, p, unit, wide), level[0]);
        ASSERT_GE(root->m_Height, 13);
        EXPECT_EQ(PairNames(root), c.expected) << c.what << ", deep";
    }
    // A missing root and a lone leaf both give no pairs.
    EXPECT_EQ(PairNames(nullptr), "");
    HandTree hand;
    EXPECT_EQ(PairNames(hand.Leaf(p["A"], unit)), "");
}

TEST(AabbTreePairs, BetweenTwoSubtreesPairsOnlyAcrossThem) {
    Payloads p;
    HandTree hand;
    const Aabb unit = Box(0, 0, 0, 1, 1, 1);
    AabbTreeNode* left = hand.Join(hand.Leaf(p["A"], unit), hand.Leaf(p["B"], unit));
    AabbTreeNode* right = hand.Leaf(p["C"], unit);
    std::string names;
    AabbTree::QueryPairsBetween(left, right, [&](IComponent* a, IComponent* b) {
        names += (names.empty() ? "" : " ") + a->GetName() + b->GetName();
    });
    // A and B overlap but lie in the same subtree, so AB is absent. C is named first although its
    // subtree was passed second, since it is the leaf meeting an internal node.
    EXPECT_EQ(names, "CA CB");
}

// The order the rules give, written with the pair query between two subtrees: first
// subtree, second subtree, then across the two.
void RecursionPairs(const AabbTreeNode* node, std::vector<Pair>& pairs) {
    // A leaf has no pairs inside it, so the recursion ends there. The pairs across come from
    // QueryPairsBetween, so comparing with this list checks that the all-pairs query agrees with
    // that function pair by pair, order included.
    if (node == nullptr || node->IsLeaf()) {
        return;
    }
    RecursionPairs(node->m_FirstChild, pairs);
    RecursionPairs(node->m_SecondChild, pairs);
    AabbTree::QueryPairsBetween(node->m_FirstChild, node->m_SecondChild,
                                [&](IComponent* a, IComponent* b) { pairs.emplace_back(a, b); });
}

std::vector<Pair> RecursionPairs(const AabbTreeNode* root) {
    std::vector<Pair> pairs;
    RecursionPairs(root, pairs);
    return pairs;
}

// Trees of a few thousand leaves, deep enough that the all-pairs query walks its packed copy of
// the tree; its pairs must be the recursion's, in the recursion's order.
TEST(AabbTreePairs, LargeTreesGiveTheRecursionsPairsInItsOrder) {
    struct Case {
        const char* what;
        int count;
        float side;    // of the cube the centres are scattered in
        float flat;    // half extent on z; 0 gives boxes of no volume, so every volume ties
        bool withNaN;  // one box has a NaN corner
    };
    const Case cases[] = {
        {"sparse", 3000, 60.0f, 1.0f, false},
        {"dense", 2500, 14.0f, 1.0f, false},
        {"all in one place", 2100, 0.0f, 1.0f, false},
        {"flat: equal volumes", 3000, 40.0f, 0.0f, false},
        {"a NaN corner", 3000, 40.0f, 1.0f, true},
    };
    for (const Case& c : cases) {
        std::vector<std::unique_ptr<IComponent>> payloads;
        // The generator is seeded again for each case, so a case does not depend on those before
        // it. The draws below sit in braces, which are evaluated from left to right, so their
        // order is fixed too.
        std::mt19937 rng(77u);
        std::uniform_real_distribution<float> place(0.0f, c.side);
        std::uniform_real_distribution<float> half(0.5f, 1.5f);
        std::uniform_real_distribution<float> nudge(-2.0f, 2.0f);
        std::vector<Aabb> boxes;
        AabbTree tree;
        for (int i = 0; i < c.count; ++i) {
            payloads.push_back(std::make_unique<IComponent>(std::to_string(i), nullptr));
            const TVector3<float> centre{place(rng), place(rng), place(rng)};
            const TVector3<float> e{half(rng), half(rng), c.flat * half(rng)};
            boxes.push_back({centre - e, centre + e});
            // The NaN box goes in halfway, so the remaining half of the inserts run with it
            // already in the tree. Comparisons with NaN are false, and both ways of listing pairs
            // have to prune alike in spite of that.
            if (c.withNaN && i == c.count / 2) {
                boxes.back().m_Max.y = std::nanf("");
            }
            tree.Insert(payloads.back().get(), boxes.back());
        }
        // The leaf count alone does not ensure this height: even 3000 leaves would fit in a
        // perfectly balanced tree of height 12. The check keeps the test from passing without
        // reaching the packed walk.
        ASSERT_GE(tree.GetRoot()->m_Height, 13) << c.what;
        const std::vector<Pair> expected = RecursionPairs(tree.GetRoot());
        EXPECT_EQ(AllPairs(tree), expected) << c.what;
        // All centres coincide and every half extent on x and y is at least 0.5, so each box
        // overlaps each other one: 2100 x 2099 / 2 = 2203950 pairs.
        if (c.side == 0.0f) {
            EXPECT_EQ(expected.size(), std::size_t(c.count) * (c.count - 1) / 2) << c.what;
        }

        // Moves and removes rebuild parts of the tree from reused nodes.
        for (int i = 0; i < c.count; i += 3) {
            // The fat margin is at most 0.15 on a side while a nudge can reach 2, so a move can
            // easily leave the fat box and cause a reinsertion. In the NaN case payload 1500 is
            // among those moved but not among those removed, as 1500 % 7 is 2, so the NaN is still
            // in the tree for the last comparison.
            const TVector3<float> d{nudge(rng), nudge(rng), nudge(rng)};
            tree.Update(payloads[i].get(), Aabb{boxes[i].m_Min + d, boxes[i].m_Max + d});
        }
        for (int i = 1; i < c.count; i += 7) {
            tree.Remove(payloads[i].get());
        }
        if (!c.withNaN) {  // a NaN corner is unequal to itself, so no union check can hold
            EXPECT_VALID(tree);
        }
        EXPECT_EQ(AllPairs(tree), RecursionPairs(tree.GetRoot())) << c.what << ", after moves";
    }
}

// A sink may run a query of its own, here on another tree; neither query disturbs the other.
TEST(AabbTreePairs, ASinkCanQueryAgain) {
    std::vector<std::unique_ptr<IComponent>> payloads;
    std::mt19937 rng(5u);
    AabbTree trees[2];
    for (int t = 0; t < 2; ++t) {
        // The second tree packs the same number of cubes into a smaller space and so has a
        // different number of pairs. The check on the sizes below makes sure that results mixed up
        // between the two queries could not pass unnoticed.
        std::uniform_real_distribution<float> place(0.0f, t == 0 ? 30.0f : 20.0f);
        for (int i = 0; i < 2500; ++i) {
            payloads.push_back(std::make_unique<IComponent>(std::to_string(i), nullptr));
            trees[t].Insert(payloads.back().get(), Cube(place(rng), place(rng), place(rng), 1.0f));
        }
        ASSERT_GE(trees[t].GetRoot()->m_Height, 13);
    }
    const std::vector<Pair> expected = RecursionPairs(trees[0].GetRoot());
    const std::vector<Pair> expectedOther = RecursionPairs(trees[1].GetRoot());
    ASSERT_FALSE(expected.empty());
    ASSERT_NE(expected.size(), expectedOther.size());
    std::vector<Pair> outer;
    int nestedRight = 0;
    AabbTree::QueryAllPairs(trees[0].GetRoot(), [&](IComponent* a, IComponent* b) {
        outer.emplace_back(a, b);
        // Nesting on the first three pairs is enough to interrupt the outer walk and resume it
        // several times, without running a full query for every pair. Each correct nested result
        // adds 1, hence the 3 expected below.
        if (outer.size() <= 3) {
            nestedRight += AllPairs(trees[1]) == expectedOther;
        }
    });
    EXPECT_EQ(outer, expected);
    EXPECT_EQ(nestedRight, 3);
    EXPECT_EQ(AllPairs(trees[0]), expected);
}

// Thousands of seeded inserts, small and large moves and removes; after every step the
// structure is checked and the pair set is compared with brute force over the fat boxes.
TEST(AabbTreeRandom, MatchesBruteForceAfterEveryStep) {
    constexpr int kPayloads = 120;
    constexpr int kSteps = 4000;
    std::vector<std::unique_ptr<IComponent>> payloads;
    for (int i = 0; i < kPayloads; ++i) {
        payloads.push_back(std::make_unique<IComponent>(std::to_string(i), nullptr));
    }
    std::mt19937 rng(20261221u);
    std::uniform_real_distribution<float> place(-30.0f, 30.0f);
    std::uniform_real_distribution<float> size(0.2f, 4.0f);
    std::uniform_real_distribution<float> nudge(-0.3f, 0.3f);
    std::uniform_int_distribution<int> pick(0, kPayloads - 1);
    // Out of ten values, 0 to 3 insert, 4 to 6 move a little, 7 moves far, and 8 and 9 remove.
    std::uniform_int_distribution<int> action(0, 9);

    auto randomBox = [&] {
        const TVector3<float> c{place(rng), place(rng), place(rng)};
        const TVector3<float> e{size(rng), size(rng), size(rng)};
        return Aabb{c - e, c + e};
    };

    // Mirrors the tree's own containment rule, faces included. If the two differed, the model
    // would refatten at other moments than the tree and the box comparison would fail.
    auto inside = [](const Aabb& box, const Aabb& f) {
        return box.m_Min.x >= f.m_Min.x && box.m_Min.y >= f.m_Min.y && box.m_Min.z >= f.m_Min.z &&
               box.m_Max.x <= f.m_Max.x && box.m_Max.y <= f.m_Max.y && box.m_Max.z <= f.m_Max.z;
    };

    AabbTree tree;
    std::map<IComponent*, Aabb> given;  // last box handed to the tree for each payload
    std::map<IComponent*, Aabb> fat;    // the leaf box the tree should hold for it
    for (int step = 0; step < kSteps; ++step) {
        IComponent* who = payloads[pick(rng)].get();
        const int a = action(rng);
        const bool present = given.count(who) != 0;
        if (a < 4) {
            const Aabb box = randomBox();
            tree.Insert(who, box);
            // Inserting a present payload acts as an update, so the model's fat box changes only
            // when the payload is new or its box has left the old fat box.
            if (!present || !inside(box, fat[who])) {
                fat[who] = AabbTree::Fatten(box);
            }
            given[who] = box;
        } else if (a < 8) {
            // An absent payload gets a random box, and the update must then leave the tree as it
            // is. The model is touched only when the payload is present, as indexing the map would
            // otherwise add an entry.
            Aabb box = present ? given[who] : randomBox();
            const TVector3<float> d = a < 7 ? TVector3<float>{nudge(rng), nudge(rng), nudge(rng)}
                                            : TVector3<float>{place(rng), place(rng), place(rng)};
            box.m_Min += d;
            box.m_Max += d;
            tree.Update(who, box);
            if (present) {
                if (!inside(box, fat[who])) {
                    fat[who] = AabbTree::Fatten(box);
                }
                // The real box is recorded even when the leaf stays, so small moves add up until
                // one crosses the margin. That margin runs from 0.02 for a half extent of 0.2 to
                // 0.4 for one of 4, against nudges of up to 0.3.
                given[who] = box;
            }
        } else {
            tree.Remove(who);
            given.erase(who);
            fat.erase(who);
        }

        std::string why;
        ASSERT_TRUE(tree.Validate(&why)) << "step " << step << ": " << why;
        ASSERT_EQ(tree.GetLeafCount(), fat.size()) << "step " << step;
        for (const auto& [payload, box] : fat) {
            ASSERT_TRUE(tree.Contains(payload)) << "step " << step;
            // Exact equality is right here, because the model calls the same Fatten on the same
            // box as the tree.
            ASSERT_EQ(tree.GetLeaf(payload)->m_Box, box) << "step " << step;
        }

        // The map is ordered by pointer and j starts after i, so each expected pair has the
        // smaller pointer first.
        std::set<Pair> expected;
        for (auto i = fat.begin(); i != fat.end(); ++i) {
            for (auto j = std::next(i); j != fat.end(); ++j) {
                if (AabbTree::Overlaps(i->second, j->second)) {
                    expected.emplace(i->first, j->first);
                }
            }
        }
        std::set<Pair> found;
        for (auto [x, y] : AllPairs(tree)) {
            ASSERT_NE(x, y) << "step " << step << ": a leaf paired with itself";
            // The order inside a pair depends on the tree's shape, so it is normalised to match
            // the expected set. This also lets the insertion below catch a pair reported once in
            // each direction.
            if (y < x) {
                std::swap(x, y);
            }
            ASSERT_TRUE(found.emplace(x, y).second) << "step " << step << ": a pair came twice";
        }
        ASSERT_EQ(found, expected) << "step " << step;
    }
    // A present payload is removed with chance 0.2 when picked and an absent one inserted with
    // chance 0.4, so the population settles near two thirds of 120, about 80. A nearly empty tree
    // would make the comparisons above say little.
    EXPECT_GT(tree.GetLeafCount(), 10u) << "the run should keep a populated tree";
}

}  // namespace
