// The "vector3" and "color" value types and the math globals, as scripts see them through
// `write`: component reads and writes, the operators and their operand checks, the edge cases
// of normalising, rotating and interpolating, the integer globals and the shared random sequence.
#include <gtest/gtest.h>

#include <string>

#include "core/Random.h"
#include "scripting/ScriptFixture.h"

using namespace script_tests;

namespace {

// Runs snippets against the state of one compiled, empty script. The cases of a test share that
// state and run in order, so globals such as v and c stay set from one case to the next until they
// are assigned again.
class ValueBindingsTest : public ScriptTest {
protected:
    ValueBindingsTest() {
        WriteScript("Values.lua", "");
        m_Script = AddScript("Values.lua");
        Compile(m_Script);
    }

    // The printed text is compared exactly, including the space that write puts after each value
    // and the newline. For a case that raises, it is only what came out before the error, so it is
    // empty when the error has no assertion line.
    struct Case {
        const char* code;
        std::string printed;
        bool raises = false;  // the call ends with a Lua error after printing
    };

    // Run appends "error: " and the message after the printed text, so the output is split at that
    // mark. Without an error, find gives npos and substr returns the whole output. The message
    // itself is not compared, and no expected text may contain "error: ".
    void RunCases(std::initializer_list<Case> cases) {
        CaptureStderr quiet;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.code);
            const std::string out = Run(m_Script, c.code);
            const std::size_t error = out.find("error: ");
            EXPECT_EQ(out.substr(0, error), c.printed);
            EXPECT_EQ(error != std::string::npos, c.raises) << out;
        }
    }

    LuaScript* m_Script = nullptr;
};

// These lines arrive on standard output ahead of the Lua error. The number is the position of the
// argument in the call, so for an operator 1 is the left operand and 2 the right.
const std::string kNotVector1 = "LUA ASSERT : Parameter (1 ) is not of type vector3\n";
const std::string kNotVector2 = "LUA ASSERT : Parameter (2 ) is not of type vector3\n";
const std::string kNotColor1 = "LUA ASSERT : Parameter (1 ) is not of type color\n";

// Reading v.x yields a function, the same one each time, while assigning v.x sets the component.
// Unknown fields such as w or xy are ignored once the value has passed its check. The constructor
// answers a wrong number of arguments with the default vector, whereas Set raises an error.
TEST_F(ValueBindingsTest, VectorsAreReadByMethodWrittenByFieldAndMadeFromExactlyThreeNumbers) {
    RunCases({
        {"v = Vector3(1, 2, 3) write(v:x(), v.y(v), v:z(), v.x == v.x, v.Length == Vector3().Length)",
         "1.0 2.0 3.0 true true \n"},
        {"write(Vector3(1, 2), Vector3(1, 2, 3, 4), Vector3(), VectorOne())",
         "(x:0 y:0 z:0) (x:0 y:0 z:0) (x:0 y:0 z:0) (x:1 y:1 z:1) \n"},
        {"write(Vector3('1', ' 2 ', 0x10))", "(x:1 y:2 z:16) \n"},
        {"Vector3(1, 'a', 3) write('not reached')", "", true},
        {"v = Vector3(1, 2, 3) v.x = 7 v.w = 5 v.xy = 1 v.X = 1 write(v)", "(x:7 y:2 z:3) \n"},
        {"v = Vector3(1, 2, 3) v.x = 'a' write('not reached')", "", true},
        {"v = Vector3(1, 2, 3) v.w = 'a' write('not reached')", "", true},  // the value is checked first
        // Set overwrites its vector and hands back a separate copy.
        {"v = Vector3() w = v:Set(1, 2, 3) w.x = 9 write(v, w)", "(x:1 y:2 z:3) (x:9 y:2 z:3) \n"},
        {"v = Vector3() VectorSet(v, 4, 5, 6) write(v)", "(x:4 y:5 z:6) \n"},
        {"Vector3():Set(1, 2) write('not reached')", "", true},
    });
}

// In 2 * Vector3(1, 2, 3) the number has no metamethod, so Lua calls the vector's with 2 as the
// first argument, and the check fails on parameter 1. Comparing a vector with a colour also
// reaches the vector's metamethod, because both are userdata, and fails on parameter 2. Equality
// follows floating-point rules: NaN differs from itself and -0.0 equals 0.
TEST_F(ValueBindingsTest, VectorOperatorsMakeNewVectorsAndCheckTheirOperands) {
    RunCases({
        {"a = Vector3(1, 2, 3) b = a + Vector3(1, 1, 1) write(a, b, a - b)",
         "(x:1 y:2 z:3) (x:2 y:3 z:4) (x:-1 y:-1 z:-1) \n"},
        {"write(Vector3(1, 2, 3) * 2, Vector3(1, 2, 3) / 2)", "(x:2 y:4 z:6) (x:0.5 y:1 z:1.5) \n"},
        {"write(2 * Vector3(1, 2, 3))", kNotVector1, true},
        {"write(Vector3(1, 2, 3) * Vector3())", "", true},  // a strict number
        {"write(Vector3(1, 2, 3) + 1)", kNotVector2, true},
        {"write(-Vector3(0, 1, -2))", "(x:-0 y:-1 z:2) \n"},
        {"write(Vector3(1, 2, 3) == Vector3(1, 2, 3), Vector3(1, 2, 3) == Vector3(1, 2, 4))", "true false \n"},
        {"write(Vector3(0/0, 0, 0) == Vector3(0/0, 0, 0), Vector3(0, 0, 0) == Vector3(-0.0, 0, 0))", "false true \n"},
        {"write(Vector3(1, 2, 3) == Color(1, 2, 3, 4))", kNotVector2, true},
        {"write(Vector3(1, 2, 3):Dot(Color()))", kNotVector2, true},
        {"write(Vector3.x)", "", true},  // the global is a function: nothing to index
    });
}

// Projecting (2, 3, 4) on (0, 5, 0) gives 15 / 25 = 0.6 of the target, hence y = 3; a zero target
// gives the zero vector. Normalize also turns a vector as short as 1e-6 into zero, while
// Normalized divides zero by zero, which the test detects by NaN being unequal to itself. Rotated
// components are compared within 1e-6 because the cosine of 90 degrees does not come out as
// exactly 0. Vector3Lerp treats a factor of 3 as 1.
TEST_F(ValueBindingsTest, VectorGeometryFollowsItsEdgeCases) {
    RunCases({
        // Normalize works in place and returns a copy; the zero vector stays zero.
        {"v = Vector3(3, 0, 4) n = v:Normalize() n.x = 9 write(v, n)", "(x:0.6 y:0 z:0.8) (x:9 y:0 z:0.8) \n"},
        {"v = Vector3() write(v:Normalize(), v)", "(x:0 y:0 z:0) (x:0 y:0 z:0) \n"},
        {"v = Vector3(0, 0, 1e-6) write(v:Normalize())", "(x:0 y:0 z:0) \n"},
        // Normalized leaves its vector alone and has no guard.
        {"v = Vector3(0, 3, 4) write(v:Normalized(), v, VectorNormalized(v))",
         "(x:0 y:0.6 z:0.8) (x:0 y:3 z:4) (x:0 y:0.6 z:0.8) \n"},
        {"n = Vector3():Normalized() write(n:x() ~= n:x(), n:y() ~= n:y())", "true true \n"},
        {"write(Vector3(2, 3, 4):Project(Vector3(0, 5, 0)), VectorProject(Vector3(2, 3, 4), Vector3()))",
         "(x:0 y:3 z:0) (x:0 y:0 z:0) \n"},
        {"write(Vector3(1, 0, 0):Cross(Vector3(0, 1, 0)), VectorCross(Vector3(0, 1, 0), Vector3(1, 0, 0)))",
         "(x:0 y:0 z:1) (x:0 y:0 z:-1) \n"},
        {"a = Vector3(1, 2, 3) b = Vector3(4, 6, 3) write(a:Dot(b), VectorDot(a, b), a:DistanceTo(b), "
         "VectorDistance(a, b), a:SquareDistanceTo(b), VectorSquareDistance(b, a))",
         "25.0 25.0 5.0 5.0 25.0 25.0 \n"},
        {"v = Vector3(3, 4, 0) write(v:Length(), VectorLength(v), v:SquareLength(), VectorSquareLength(v))",
         "5.0 5.0 25.0 25.0 \n"},
        // Rotation about the world axes, right-handed; any other axis name gives nothing.
        {"r = Vector3(1, 0, 0):Rotate('z', 90) write(Abs(r:x()) < 1e-6, Abs(r:y() - 1) < 1e-6, r:z())",
         "true true 0.0 \n"},
        {"r = VectorRotate(Vector3(1, 0, 0), 'y', 90) write(Abs(r:x()) < 1e-6, r:y(), Abs(r:z() + 1) < 1e-6)",
         "true 0.0 true \n"},
        {"r = Vector3(0, 1, 0):Rotate('x', 90) write(r:x(), Abs(r:y()) < 1e-6, Abs(r:z() - 1) < 1e-6)",
         "0.0 true true \n"},
        {"write(Vector3(1, 0, 0):Rotate('Y', 90) == nil, Vector3(1, 0, 0):Rotate('xy', 90) == nil)", "true true \n"},
        {"Vector3(1, 0, 0):Rotate('Y') write('not reached')", "", true},  // degrees still checked
        {"write(Vector3(0, 0, -2):PolarAngle(), Vector3(0, 5, 0):PolarAngle())",
         "(x:90 y:90 z:0) (x:0 y:-0 z:0) \n"},
        {"write(VectorAngleWorldAxis(Vector3(1, 0, 0)), VectorAngleWorldAxis(Vector3(0, 0, -1)))", "90.0 180.0 \n"},
        {"write(Vector3Lerp(Vector3(), Vector3(10, 20, 0), 0.5), Vector3Lerp(Vector3(), Vector3(10, 20, 0), 3))",
         "(x:5 y:10 z:0) (x:10 y:20 z:0) \n"},
    });
}

// Alpha takes part in everything: c + c doubles it to 2, c - c brings it to 0, and colours
// differing only in alpha are unequal. Results are not clamped to 1. A wrong number of arguments,
// three included, gives opaque white. ColorSet on d leaves c alone because Set returned a copy.
TEST_F(ValueBindingsTest, ColoursWorkOnAllFourComponentsAndHaveNoNegation) {
    RunCases({
        {"c = Color(0.5, 0.25, 1, 1) write(c:r(), c:g(), c:b(), c:a(), c.r == c.r)", "0.5 0.25 1.0 1.0 true \n"},
        {"write(Color(1, 2, 3), Color(1, 2, 3, 4, 5), Color())",
         "(r:1 g:1 b:1 a:1) (r:1 g:1 b:1 a:1) (r:1 g:1 b:1 a:1) \n"},
        {"c = Color(0.5, 0.25, 1, 1) write(c + c, c - c, c * 2, c / 2)",
         "(r:1 g:0.5 b:2 a:2) (r:0 g:0 b:0 a:0) (r:1 g:0.5 b:2 a:2) (r:0.25 g:0.125 b:0.5 a:0.5) \n"},
        {"c = Color() c.a = 0.5 c.w = 3 c.x = 3 write(c)", "(r:1 g:1 b:1 a:0.5) \n"},
        {"c = Color() d = c:Set(0, 0, 0, 0) d.r = 1 ColorSet(d, 1, 2, 3, 4) write(c, d)",
         "(r:0 g:0 b:0 a:0) (r:1 g:2 b:3 a:4) \n"},
        {"write(Color() == Color(1, 1, 1, 1), Color() == Color(1, 1, 1, 0))", "true false \n"},
        {"write(-Color())", "", true},
        {"write(2 * Color())", kNotColor1, true},
        {"write(Color() + Vector3())", "LUA ASSERT : Parameter (2 ) is not of type color\n", true},
    });
}

// Mod truncates both operands first, so Mod(7.9, 3.9) is 7 % 3 = 1, and 0.5 becomes a zero
// divisor, which gives nil. The sign follows the dividend, unlike Lua's own %, where -7 % 3 is 2.
// -2147483648 with -1 also gives nil, as that division overflows 32 bits. Lerp caps its factor at
// 1 but lets a negative one run on to -5. Round goes away from zero on halves; 0.49999997 must
// stay 0, though adding 0.5 to it in 32-bit floats gives 1.
TEST_F(ValueBindingsTest, MathGlobalsComputeInTheirStatedPrecision) {
    RunCases({
        {"write(Lerp(0, 10, 1.5), Lerp(0, 10, -0.5), Lerp(0, 10, 0.25), Lerp(2, 4, 1))", "10.0 -5.0 2.5 4.0 \n"},
        {"write(Mod(7, 3), Mod(-7, 3), Mod(7, -3), Mod(7.9, 3.9))", "1.0 -1.0 1.0 1.0 \n"},
        {"write(Mod(7, 0) == nil, Mod(7, 0.5) == nil, Mod(-2147483648, -1) == nil, 'on')", "true true true on \n"},
        {"write(IsOdd(-3), IsEven(-3), IsEven(4.9), IsOdd(-0.5), IsEven(0))", "true false true false true \n"},
        {"write(Round(2.5), Round(-2.5), Round(0.49999997), Round(2.4))", "3.0 -3.0 0.0 2.0 \n"},
        {"write(Pow(2, 10), Pow(2, 0.5) == 2 ^ 0.5, Abs(-2.5), Cos(0), ATan(1) * 4 == 3.141592653589793)",
         "1024.0 true 2.5 1.0 true \n"},
        // 32-bit floats, widened: in double precision these would differ in the eighth digit.
        {"write(ToRad(180) == 3.1415927410125732, ToDeg(1) == 57.295776367187500)", "true true \n"},
        {"write(ACosh(1), ASinh(0), ATanh(0), Tanh(0), Sinh(0), Cosh(0), Tan(0), Sin(0), ACos(1), ASin(0))",
         "0.0 0.0 0.0 0.0 0.0 1.0 0.0 0.0 0.0 0.0 \n"},
        {"Lerp(0, 'a', 1) write('not reached')", "", true},
    });
}

// As a divisor 1e10 also becomes -2147483648, so Mod(5, 1e10) is 5 and not nil, while Mod(1e10,
// -1) meets the overflowing pair and is nil.
TEST_F(ValueBindingsTest, TruncatingGlobalsShareOneDefinedConversion) {
    // NaN and values outside the 32-bit range convert to -2147483648 wherever a binding
    // truncates; -2147483648 % 7 is -2.
    RunCases({
        {"write(ToInt(0/0), ToInt(1e10), ToInt(-1e10), ToInt(2147483648.0), ToInt(-2147483648.0))",
         "-2147483648 -2147483648 -2147483648 -2147483648 -2147483648 \n"},
        {"write(Mod(0/0, 7), Mod(1e10, 7), Mod(-1e10, 7), Mod(2147483648.0, 7), Mod(-2147483648.0, 7))",
         "-2.0 -2.0 -2.0 -2.0 -2.0 \n"},
        {"write(IsEven(0/0), IsEven(1e10), IsOdd(-1e10), IsEven(2147483647), Mod(2147483647, 7))",
         "true true false false 1.0 \n"},
        {"write(Mod(5, 1e10) == nil, Mod(1e10, -1) == nil)", "false true \n"},
    });
}

TEST_F(ValueBindingsTest, RandomGlobalsDrawTheSharedSequence) {
    // The sequence is shared by the whole process, so it is restarted before draws are compared
    // with fixed numbers. Lua evaluates arguments from left to right, so the values print in the
    // order drawn.
    Random::Reset();
    RunCases({
        {"write(Round(RandomRange(0, 32767)), Round(RandomRange(0, 32767)), Round(RandomRange(0, 32767)))",
         "41.0 18467.0 6334.0 \n"},
    });
    Random::Reset();
    // For example, 18467 * 10 / 32767 is about 5.64, which truncates to 5, and 6334 gives about
    // 1.93, which becomes 1.
    RunCases({
        // 41, 18467 and 6334 scaled to 0..10 and truncated.
        {"write(RandomRangeInt(0, 10), RandomRangeInt(0, 10), RandomRangeInt(0, 10))", "0 5 1 \n"},
        {"write(RandomRangeInt(3, 3), RandomRangeInt(-5, -5))", "3 -5 \n"},
        // b - a and the sum wrap in 32 bits: the span is -1, so only a 32767 could move off a.
        {"write(RandomRangeInt(2147483647, -2147483648))", "2147483647 \n"},
        {"write(RandomRangeInt(1.5, 2))", "", true},  // strict integers
        {"v = RandomRange(-1, 1) write(v >= -1 and v <= 1)", "true \n"},
    });
    // The script takes exactly one number, 41, so the engine's next draw must be the second.
    Random::Reset();
    EXPECT_EQ(Run(m_Script, "write(RandomRangeInt(0, 32767))"), "41 \n");
    EXPECT_EQ(Random::Next(), 18467);  // the engine's own draws continue the same sequence
    // Leaves the sequence at its start for whatever runs next in this process.
    Random::Reset();
}

}  // namespace
