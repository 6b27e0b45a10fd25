// One physics step of two settled piles on an immovable box floor, N = 256, 1024 and 4096
// bodies, step h = 1/60, gravity on, mass 1: (a) spheres of radius 0.5 in eight layers from one
// fixed seed; (b) unit boxes stacked 8 high in columns 1.1 apart, 0.001 between boxes. Measured in
// the same run against two baselines: (1) the same world with the broad phase replaced by brute
// force over the same fattened boxes, everything else unchanged; (2) Bullet's discrete dynamics
// world with its dynamic-tree broad phase, the same shapes without rotation, a static box floor,
// gravity -30, five solver iterations, no sleeping (the engine has none) and stepSimulation(h, 0).
// Each pile settles for 240 steps before the steps are timed. Counters: candidate pairs and
// contacts per step, and the process's peak resident memory.
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>
#include <sys/resource.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "physics/BoxCollider.h"
#include "physics/PhysicsSystem.h"
#include "physics/RigidbodyComponent.h"
#include "physics/SphereCollider.h"
#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/Scene.h"
#include "scene/Transform.h"
#include "support/RatioReporter.h"

namespace {

// Runs the same loop, BM_Step, over three kinds of pile that share no base class: the template
// needs only a constructor taking the number of spheres, Step, Candidates and Contacts. The engine
// and Bullet piles both take their starting places from Placement, so equal sizes begin alike in
// every world. A run builds its pile, lets it settle and then times further steps of that same
// pile. main registers the cases and hands the results to a reporter that prints the ratios.
constexpr int kSizes[] = {256, 1024, 4096};
constexpr float kStep = 1.0f / 60.0f;
constexpr int kSettleSteps = 240;
constexpr int kTimedSteps = 60;
constexpr float kRadius = 0.5f;
constexpr float kFloorHalf = 60.0f;

using V3 = TVector3<float>;

enum class Shape { Spheres, Boxes };

// The starting places of the spheres: eight layers of a square grid 1.1 apart, each place
// nudged a little.
std::vector<V3> SpherePlacement(int n) {
    std::mt19937 rng(20261226u);
    std::uniform_real_distribution<float> nudge(-0.05f, 0.05f);
    const int perLayer = (n + 7) / 8;
    int side = 1;
    while (side * side < perLayer) ++side;
    std::vector<V3> places;
    for (int i = 0; i < n; ++i) {
        const int layer = i / perLayer;
        const int k = i % perLayer;
        const float x = (static_cast<float>(k % side) - side * 0.5f) * 1.1f + nudge(rng);
        const float z = (static_cast<float>(k / side) - side * 0.5f) * 1.1f + nudge(rng);
        places.push_back({x, 1.0f + static_cast<float>(layer) * 1.1f, z});
    }
    return places;
}

// The boxes: columns of eight on a square grid 1.1 apart, bottom first.
std::vector<V3> BoxPlacement(int n) {
    const int columns = (n + 7) / 8;
    int side = 1;
    while (side * side < columns) ++side;
    std::vector<V3> places;
    for (int i = 0; i < n; ++i) {
        const int column = i / 8;
        const int level = i % 8;
        const float x = (static_cast<float>(column % side) - side * 0.5f) * 1.1f;
        const float z = (static_cast<float>(column / side) - side * 0.5f) * 1.1f;
        places.push_back({x, 0.501f + static_cast<float>(level) * 1.001f, z});
    }
    return places;
}

std::vector<V3> Placement(Shape shape, int n) { return shape == Shape::Spheres ? SpherePlacement(n) : BoxPlacement(n); }

double PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in kilobytes. It is the high-water mark of the whole process and never
    // falls, so a case also reports what earlier cases reached.
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The engine's world with every candidate pair found by testing each body's leaf box against
// every later body's.
class BruteForceWorld final : public PhysicsSystem {
protected:
    void FindCandidates() override {
        m_Leaves.clear();
        for (RigidbodyComponent* body : m_Bodies) {
            if (const AabbTreeNode* leaf = m_BroadPhase.GetLeaf(body)) m_Leaves.push_back({body, leaf->m_Box});
        }
        // Starting j after i gives each pair once and never pairs a body with itself: 257 leaves,
        // for the floor and 256 spheres, make 257 * 256 / 2 = 32896 tests.
        for (std::size_t i = 0; i < m_Leaves.size(); ++i) {
            for (std::size_t j = i + 1; j < m_Leaves.size(); ++j) {
                if (AabbTree::Overlaps(m_Leaves[i].box, m_Leaves[j].box)) {
                    m_CandidateManifolds.emplace_back(m_Leaves[i].body, m_Leaves[j].body);
                }
            }
        }
    }

private:
    struct Leaf {
        RigidbodyComponent* body;
        Aabb box;
    };
    std::vector<Leaf> m_Leaves;
};

// A scene of the pile in the engine's object model, in as many layers as its objects need.
template <typename World, Shape kShape>
struct EnginePile {
    explicit EnginePile(int n) {
        PhysicsSystem::SetInstance(&world);
        world.Initialize();
        Layer* layer = scene.CreateLayer("Pile0", false);
        GameObject* floorObject = layer->Create("Floor");
        floorObject->AddComponent<Transform>()->m_WorldPosition = {0, -0.5f, 0};
        auto* floor = floorObject->AddComponent<RigidbodyComponent>();
        floor->m_Mass = 0.0f;
        floor->m_Bodytype = Bodytype::STATIC;
        auto* box = floorObject->AddComponent<BoxCollider>();
        box->m_HalfWidth = kFloorHalf;
        box->m_HalfDepth = kFloorHalf;
        floorObject->PostLoadInit();
        int made = 0;
        for (const V3& place : Placement(kShape, n)) {
            GameObject* object = layer->Create("Body");
            if (object == nullptr) {
                layer = scene.CreateLayer("Pile" + std::to_string(++made), false);
                object = layer->Create("Body");
            }
            object->AddComponent<Transform>()->m_WorldPosition = place;
            auto* body = object->AddComponent<RigidbodyComponent>();
            body->m_AffectedByGravity = true;
            if (kShape == Shape::Spheres) {
                object->AddComponent<SphereCollider>()->m_radius = kRadius;
            } else {
                object->AddComponent<BoxCollider>();  // half extents 0.5
            }
            object->PostLoadInit();
        }
    }
    ~EnginePile() { PhysicsSystem::SetInstance(nullptr); }
    void Step() {
        float h = kStep;
        world.Step(h);
    }
    std::size_t Candidates() const { return world.m_CandidateManifolds.size(); }
    std::size_t Contacts() const { return world.m_CurrentManifolds.size(); }

    World world;  // outlives the scene
    Scene scene{"Bench"};
};

template <Shape kShape>
struct BulletPile {
    explicit BulletPile(int n)
        : dispatcher(&configuration), world(&dispatcher, &broadphase, &solver, &configuration), sphere(kRadius),
          box(btVector3(0.5f, 0.5f, 0.5f)), floorShape(btVector3(kFloorHalf, 0.5f, kFloorHalf)) {
        world.setGravity(btVector3(0, -30, 0));
        world.getSolverInfo().m_numIterations = 5;
        Add(&floorShape, 0.0f, btVector3(0, -0.5f, 0));
        btCollisionShape* shape = kShape == Shape::Spheres ? static_cast<btCollisionShape*>(&sphere) : &box;
        for (const V3& place : Placement(kShape, n)) {
            btRigidBody* body = Add(shape, 1.0f, btVector3(place.x, place.y, place.z));
            body->setAngularFactor(0.0f);
            // The engine has no sleeping: every body is stepped in both worlds.
            body->setActivationState(DISABLE_DEACTIVATION);
        }
    }
    ~BulletPile() {
        for (auto& body : bodies) world.removeRigidBody(body.get());
    }
    btRigidBody* Add(btCollisionShape* shape, float mass, const btVector3& at) {
        btVector3 inertia(0, 0, 0);
        if (mass > 0) shape->calculateLocalInertia(mass, inertia);
        btTransform transform;
        transform.setIdentity();
        transform.setOrigin(at);
        states.push_back(std::make_unique<btDefaultMotionState>(transform));
        btRigidBody::btRigidBodyConstructionInfo info(mass, states.back().get(), shape, inertia);
        info.m_friction = 0.0f;
        info.m_restitution = 0.0f;
        bodies.push_back(std::make_unique<btRigidBody>(info));
        world.addRigidBody(bodies.back().get());
        return bodies.back().get();
    }
    void Step() { world.stepSimulation(kStep, 0); }
    std::size_t Candidates() const {
        return static_cast<std::size_t>(const_cast<btDbvtBroadphase&>(broadphase).getOverlappingPairCache()->getNumOverlappingPairs());
    }
    std::size_t Contacts() const {
        auto& d = const_cast<btCollisionDispatcher&>(dispatcher);
        std::size_t touching = 0;
        for (int i = 0; i < d.getNumManifolds(); ++i) touching += d.getManifoldByIndexInternal(i)->getNumContacts() > 0;
        return touching;
    }

    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world;
    btSphereShape sphere;
    btBoxShape box;
    btBoxShape floorShape;
    std::vector<std::unique_ptr<btDefaultMotionState>> states;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
};

template <typename Pile>
void BM_Step(benchmark::State& state) {
    Pile pile(static_cast<int>(state.range(0)));
    // Building and settling stay untimed, since the clock starts with the loop over state.
    for (int i = 0; i < kSettleSteps; ++i) pile.Step();
    double candidates = 0;
    double contacts = 0;
    for (auto _ : state) {
        pile.Step();
        candidates += static_cast<double>(pile.Candidates());
        contacts += static_cast<double>(pile.Contacts());
    }
    // kAvgIterations divides the sum by the iterations: 60 steps with 500 pairs each add up to
    // 30000 and are reported as 500.
    state.counters["candidates"] = benchmark::Counter(candidates, benchmark::Counter::kAvgIterations);
    state.counters["contacts"] = benchmark::Counter(contacts, benchmark::Counter::kAvgIterations);
    state.counters["peak_MB"] = PeakMegabytes();
}

// The benchmark names: the pile's shape, then the world.
std::string Name(Shape shape, const char* world) {
    std::string name = shape == Shape::Spheres ? "BM_Spheres<" : "BM_Boxes<";
    name.append(world).push_back('>');
    return name;
}

class StepRatioReporter final : public RatioReporter {
public:
    StepRatioReporter() : RatioReporter(Clock::Real) {}

protected:
    void PrintRatios() const override {
        std::printf("\nTime of one step as a ratio (above 1: the engine is faster)\n");
        std::printf("%8s %6s %12s %18s %14s\n", "pile", "N", "engine (ms)", "brute / engine", "Bullet / engine");
        for (Shape shape : {Shape::Spheres, Shape::Boxes}) {
            for (int n : kSizes) {
                std::string size = std::to_string(n);
                size.insert(size.begin(), '/');
                const double engine = Time(Name(shape, "Engine") + size);
                if (engine <= 0) continue;
                std::printf("%8s %6d %12.3f %18s %14s\n", shape == Shape::Spheres ? "spheres" : "boxes", n, engine,
                            Ratio(Time(Name(shape, "BruteForce") + size), engine).c_str(),
                            Ratio(Time(Name(shape, "Bullet") + size), engine).c_str());
            }
        }
    }

private:
    static std::string Ratio(double other, double engine) {
        if (other < 0) return "-";
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", other / engine);
        return text;
    }
};

}  // namespace

int main(int argc, char** argv) {
    const auto add = [](const std::string& name, auto function, int n) {
        benchmark::RegisterBenchmark(name.c_str(), function)->Arg(n)->Iterations(kTimedSteps)->Unit(benchmark::kMillisecond);
    };
    for (int n : kSizes) {
        add(Name(Shape::Spheres, "Engine"), BM_Step<EnginePile<PhysicsSystem, Shape::Spheres>>, n);
        add(Name(Shape::Spheres, "BruteForce"), BM_Step<EnginePile<BruteForceWorld, Shape::Spheres>>, n);
        add(Name(Shape::Spheres, "Bullet"), BM_Step<BulletPile<Shape::Spheres>>, n);
    }
    for (int n : kSizes) {
        add(Name(Shape::Boxes, "Engine"), BM_Step<EnginePile<PhysicsSystem, Shape::Boxes>>, n);
        add(Name(Shape::Boxes, "BruteForce"), BM_Step<EnginePile<BruteForceWorld, Shape::Boxes>>, n);
        add(Name(Shape::Boxes, "Bullet"), BM_Step<BulletPile<Shape::Boxes>>, n);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    StepRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
