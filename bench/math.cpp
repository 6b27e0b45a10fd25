// TMatrix4 product and inverse against glm on the same inputs in the same run. After the usual
// table, prints the time ratio TMatrix4 / glm for each operation (below 1: TMatrix4 is faster).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "core/Matrix4.h"
#include "support/RatioReporter.h"

namespace {

// Matrices handled in one iteration. Reported times are for the whole batch: 5,120 ns means 5 ns a
// matrix.
constexpr int kBatch = 1024;

// The same matrices in both libraries' types: ga[i] equals a[i] and gb[i] equals b[i], so results
// can be compared index by index.
struct Inputs {
    std::vector<TMatrix4> a, b;
    std::vector<glm::mat4> ga, gb;
};

// Random well-conditioned transforms: translation x rotations x scale, some with a perspective
// factor, so that every inverse exists.
TMatrix4 RandomMatrix(std::mt19937& rng) {
    // Scales of at least 0.5 keep the determinant of the scale at 0.125 or more, well away from
    // zero.
    std::uniform_real_distribution<float> pos(-50.0f, 50.0f), angle(-180.0f, 180.0f), scale(0.5f, 3.0f);
    // C++ does not fix the order in which the factors draw from rng, so compilers may produce
    // different matrices. Both libraries still get equal inputs, as glm's are converted from
    // these.
    TMatrix4 m = TMatrix4::Translation({pos(rng), pos(rng), pos(rng)}) * TMatrix4::RotationZ(angle(rng)) *
                 TMatrix4::RotationY(angle(rng)) * TMatrix4::RotationX(angle(rng)) *
                 TMatrix4::Scale({scale(rng), scale(rng), scale(rng)});
    // About one matrix in four gets a last row other than (0, 0, 0, 1), so the inverse is also
    // tried on matrices that are not affine.
    if (rng() % 4 == 0) m = TMatrix4::Perspective(60.0f, 1.5f, 0.1f, 100.0f) * m;
    return m;
}

// Both are sixteen column-major floats.
glm::mat4 ToGlm(const TMatrix4& m) { return glm::make_mat4(m.Data()); }

const Inputs& GetInputs() {
    // Built once, at the first call. CheckAgreement makes that call before any benchmark starts,
    // so generating the inputs is not timed.
    static const Inputs inputs = [] {
        Inputs in;
        std::mt19937 rng(12345);
        for (int i = 0; i < kBatch; ++i) {
            in.a.push_back(RandomMatrix(rng));
            in.b.push_back(RandomMatrix(rng));
            in.ga.push_back(ToGlm(in.a.back()));
            in.gb.push_back(ToGlm(in.b.back()));
        }
        return in;
    }();
    return inputs;
}

float MaxRelativeDifference(const TMatrix4& m, const glm::mat4& g) {
    const float* ge = &g[0][0];
    float worst = 0.0f;
    for (int i = 0; i < 16; ++i) {
        // Divides by the larger of 1 and glm's value, so small entries are compared absolutely.
        // 50.005 against 50 gives 0.0001, and 0.002 against 0.001 gives 0.001 rather than 1.
        const float d = std::fabs(m[i] - ge[i]) / std::fmax(1.0f, std::fabs(ge[i]));
        worst = std::fmax(worst, d);
    }
    return worst;
}

// Both libraries must compute the same thing, or the comparison means nothing.
void CheckAgreement() {
    const Inputs& in = GetInputs();
    float product = 0.0f, inverse = 0.0f;
    for (int i = 0; i < kBatch; ++i) {
        product = std::fmax(product, MaxRelativeDifference(in.a[i] * in.b[i], in.ga[i] * in.gb[i]));
        inverse = std::fmax(inverse, MaxRelativeDifference(in.a[i].Inversed(), glm::inverse(in.ga[i])));
    }
    std::printf("agreement with glm: product max relative difference %.3g, inverse %.3g\n", product, inverse);
    // The inverse is allowed ten times the product's difference, as it takes more rounding steps.
    // A larger difference ends the program before anything is timed.
    if (product > 1e-4f || inverse > 1e-3f) {
        std::fprintf(stderr, "TMatrix4 and glm disagree\n");
        std::exit(1);
    }
}

void BM_Product_TMatrix4(benchmark::State& state) {
    const Inputs& in = GetInputs();
    std::vector<TMatrix4> out(kBatch);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) out[i] = in.a[i] * in.b[i];
        // Together with ClobberMemory this makes the compiler treat the results as used. Otherwise
        // it could drop the loop, since nothing reads out.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_Product_glm(benchmark::State& state) {
    const Inputs& in = GetInputs();
    std::vector<glm::mat4> out(kBatch);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) out[i] = in.ga[i] * in.gb[i];
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_Inverse_TMatrix4(benchmark::State& state) {
    const Inputs& in = GetInputs();
    std::vector<TMatrix4> out(kBatch);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            // Inverse works in place, so the input is copied first and stays the same for every
            // iteration. The copy counts towards the measured time.
            out[i] = in.a[i];
            out[i].Inverse();
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_Inverse_glm(benchmark::State& state) {
    const Inputs& in = GetInputs();
    std::vector<glm::mat4> out(kBatch);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) out[i] = glm::inverse(in.ga[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

// The reporter finds results by these function names, so a rename here must be matched in
// PrintRatio.
BENCHMARK(BM_Product_TMatrix4);
BENCHMARK(BM_Product_glm);
BENCHMARK(BM_Inverse_TMatrix4);
BENCHMARK(BM_Inverse_glm);

// After the usual table, each operation's mean CPU time per iteration against glm's.
class MatrixRatioReporter : public RatioReporter {
public:
    // CPU time fits here, because the work runs entirely on the benchmark's own thread.
    MatrixRatioReporter() : RatioReporter(Clock::Cpu) {}

protected:
    void PrintRatios() const override {
        PrintRatio("Product");
        PrintRatio("Inverse");
    }

private:
    void PrintRatio(const char* operation) const {
        // Builds the registered name from its parts: "Product" gives BM_Product_TMatrix4 and,
        // below, BM_Product_glm.
        const double ours = Time(std::string("BM_") + operation + "_TMatrix4");
        const double theirs = Time(std::string("BM_") + operation + "_glm");
        if (ours < 0 || theirs < 0) return;  // filtered out
        std::printf("%-8s TMatrix4 / glm time ratio: %.3f (%.1f ns vs %.1f ns per %d matrices)\n", operation,
                    ours / theirs, ours, theirs, kBatch);
    }
};

}  // namespace

int main(int argc, char** argv) {
    // Initialize takes out the flags it knows, so whatever is left is reported as an error and
    // ends the run with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    CheckAgreement();
    MatrixRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
