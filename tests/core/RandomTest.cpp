// The shared random sequence and the defined float-to-integer truncation.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/NumberConversion.h"
#include "core/Random.h"

namespace {

// Pins the first values of the shared random sequence, its full range and the edges of the
// double-to-integer conversion. The generator is global state, so the test resets it before
// reading and again at its end, which leaves other users a sequence that begins at 41.
TEST(RandomTest, TheSequenceStartsAtSeedOneAndStartsAgainOnReset) {
    Random::Reset();
    const int first[] = {41, 18467, 6334, 26500, 19169};
    for (int expected : first) EXPECT_EQ(Random::Next(), expected);
    Random::Reset();
    EXPECT_EQ(Random::Next(), 41);
    // The whole range is reached and never left.
    int low = Random::kMax, high = 0;
    for (int i = 0; i < 200000; ++i) {
        const int r = Random::Next();
        low = std::min(low, r);
        high = std::max(high, r);
    }
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, Random::kMax);
    Random::Reset();
}

TEST(NumberConversionTest, TruncatesTowardZeroAndGivesTheIndefiniteValueOutsideTheRange) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The fraction is dropped before the range counts: 2147483647.9 becomes 2147483647 and still
    // fits, while 2147483648.0 does not and gives INT32_MIN. For -2147483648.9 the same INT32_MIN
    // is a true result.
    const struct {
        double x;
        std::int32_t expected;
    } cases[] = {
        {-2.7, -2}, {2.7, 2}, {-0.0, 0}, {2147483647.9, 2147483647}, {-2147483648.9, INT32_MIN},
        {2147483648.0, INT32_MIN}, {-2147483648.0, INT32_MIN}, {-2147483649.0, INT32_MIN},
        {1e10, INT32_MIN}, {-1e10, INT32_MIN}, {nan, INT32_MIN}, {inf, INT32_MIN}, {-inf, INT32_MIN},
    };
    for (const auto& c : cases) EXPECT_EQ(TruncateToInt32(c.x), c.expected) << c.x;
}

}  // namespace
