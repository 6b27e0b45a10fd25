// ResourceBase: the GUID reader, the catalogue XML forms, GUID generation and the handle layout.
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "animation/AnimationSet.h"
#include "audio/AudioResource.h"
#include "resources/Font.h"
#include "resources/Mesh.h"
#include "resources/ResourceHandle.h"
#include "resources/Shader.h"
#include "resources/Texture.h"

namespace {

// The reader skips leading white space, takes one sign and then decimal digits, and stops at the
// first other character; with no digit the result is 0. Values outside the signed 64-bit range
// stick to its ends, and a negative number is kept as its unsigned bit pattern, so "-1" becomes
// 2^64-1.
TEST(ResourceBaseTest, ParseGUIDReadsLikeScanfLld) {
    struct Case {
        const char* text;
        std::uint64_t expected;
    };
    const Case cases[] = {
        {"1293018451200", 1293018451200ull},
        {"  \t\n42", 42},
        {"+7", 7},
        {"-1", ~0ull},
        {"-5", static_cast<std::uint64_t>(-5ll)},
        {"12abc", 12},
        {"0x10", 0},  // tinyxml2's own reader would give 16
        {"", 0},
        {"abc", 0},
        {"- 5", 0},
        {"-", 0},
        {"9223372036854775807", static_cast<std::uint64_t>(LLONG_MAX)},
        {"99999999999999999999", static_cast<std::uint64_t>(LLONG_MAX)},
        {"-9223372036854775808", static_cast<std::uint64_t>(LLONG_MIN)},
        {"-99999999999999999999", static_cast<std::uint64_t>(LLONG_MIN)},
        {nullptr, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ResourceBase::ParseGUID(c.text), c.expected) << (c.text ? c.text : "(null)");
    }
}

// Each kind is written to XML, checked element by element, and read back into a second object that
// started empty, so its values can come from the XML alone.
TEST(ResourceBaseTest, CataloguedKindsWriteTheirElementAndReadItBack) {
    struct Case {
        const char* element;
        ResourceBase* (*make)();
    };
    // The casts matter: a lambda converts to the function pointer only if its return type is
    // exactly ResourceBase*, not a pointer to the derived class.
    const Case cases[] = {
        {"Texture", [] { return static_cast<ResourceBase*>(new Texture("", "")); }},
        {"Mesh", [] { return static_cast<ResourceBase*>(new Mesh("", "")); }},
        {"Font", [] { return static_cast<ResourceBase*>(new Font("", "")); }},
        {"AnimationSet", [] { return static_cast<ResourceBase*>(new AnimationSet("", "")); }},
        {"Audio", [] { return static_cast<ResourceBase*>(new AudioResource("", "")); }},
    };
    for (const Case& c : cases) {
        std::unique_ptr<ResourceBase> source(c.make());
        // The ampersand and angle brackets must be escaped on writing and restored on reading, or
        // the name would break the XML or come back changed.
        source->SetName("rock & <stone>");
        source->SetFilePath("Resources/Texture/rock.dds");
        // The value is 2^64-2, which read as a signed 64-bit number is -2, the text expected in
        // the attribute below.
        source->SetGUID(~0ull - 1);  // above 2^63: written as a negative number
        tinyxml2::XMLDocument doc;
        // The document owns the elements it creates, so it has to outlive the pointers taken from
        // it in this round.
        tinyxml2::XMLElement* parent = doc.NewElement("Resources");
        doc.InsertEndChild(parent);
        source->ToXML(doc, parent);

        const tinyxml2::XMLElement* written = parent->FirstChildElement();
        ASSERT_NE(written, nullptr);
        EXPECT_STREQ(written->Name(), c.element);
        EXPECT_STREQ(written->Attribute("GUID"), "-2");
        ASSERT_NE(written->FirstChildElement(), nullptr);
        // Name comes first and Filepath directly after it; the order is part of the written form,
        // although the reader accepts either order.
        EXPECT_STREQ(written->FirstChildElement()->Name(), "Name");
        EXPECT_STREQ(written->FirstChildElement()->NextSiblingElement()->Name(), "Filepath");
        EXPECT_STREQ(written->FirstChildElement("Filepath")->GetText(), "Resources/Texture/rock.dds");

        std::unique_ptr<ResourceBase> copy(c.make());
        copy->FromXML(written);
        EXPECT_EQ(copy->GetName(), "rock & <stone>") << c.element;
        EXPECT_EQ(copy->GetFilePath(), "Resources/Texture/rock.dds") << c.element;
        EXPECT_EQ(copy->GetGUID(), ~0ull - 1) << c.element;
        // Reading an entry fills in the identity of the resource but does not load its file.
        EXPECT_EQ(copy->GetLoadState(), 0);
    }
}

TEST(ResourceBaseTest, ReaderTakesFirstChildrenAndBackslashPathsAndToleratesMissingParts) {
    struct Case {
        const char* xml;
        std::uint64_t guid;
        const char* name;
        const char* path;
    };
    // The first entry has two names and a path with backslashes: the first name wins and the path
    // gets forward slashes. In the second, the lower-case "name" is not recognised and the GUID is
    // absent, giving "" and 0. The third has its children swapped and a GUID without digits, which
    // reads as 0.
    const Case cases[] = {
        {R"(<Mesh GUID="5"><Name>a</Name><Name>b</Name><Filepath>Resources\Models\crate.mesh</Filepath></Mesh>)", 5,
         "a", "Resources/Models/crate.mesh"},
        {R"(<Mesh><name>x</name><Filepath/></Mesh>)", 0, "", ""},
        {R"(<Mesh GUID="True"><Filepath>a.mesh</Filepath><Name>n</Name></Mesh>)", 0, "n", "a.mesh"},
    };
    for (const Case& c : cases) {
        tinyxml2::XMLDocument doc;
        ASSERT_EQ(doc.Parse(c.xml), tinyxml2::XML_SUCCESS);
        // Starting from "old" values shows that missing parts reset the fields to empty instead of
        // leaving what was there.
        Mesh mesh("old", "old.mesh");
        mesh.FromXML(doc.RootElement());
        EXPECT_EQ(mesh.GetGUID(), c.guid) << c.xml;
        EXPECT_EQ(mesh.GetName(), c.name) << c.xml;
        EXPECT_EQ(mesh.GetFilePath(), c.path) << c.xml;
    }
}

// A shader is written under the general element name "Resource" rather than one of its own, and
// has no Filepath child.
TEST(ResourceBaseTest, ShaderKeepsTheBaseFormWithoutAPath) {
    Shader shader("GausianBlurShader", "");
    shader.SetGUID(77);
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement* parent = doc.NewElement("Resources");
    doc.InsertEndChild(parent);
    shader.ToXML(doc, parent);
    const tinyxml2::XMLElement* written = parent->FirstChildElement();
    ASSERT_NE(written, nullptr);
    EXPECT_STREQ(written->Name(), "Resource");
    EXPECT_STREQ(written->Attribute("GUID"), "77");
    EXPECT_STREQ(written->FirstChildElement("Name")->GetText(), "GausianBlurShader");
    EXPECT_EQ(written->FirstChildElement("Filepath"), nullptr);
}

TEST(ResourceBaseTest, AudioResourceStartsAsA3DSampleThatDoesNotLoop) {
    AudioResource audio("shot", "Resources/Audio/shot.ogg");
    EXPECT_TRUE(audio.m_Is3D);
    EXPECT_FALSE(audio.m_IsLoop);
    EXPECT_FALSE(audio.m_IsStream);
}

// Generation reads the local time; the tests fix the zone so the digits are known.
class GUIDGenerationTest : public ::testing::Test {
protected:
    // The zone, the counter and the clock belong to the whole process, so what was there is noted
    // before it is replaced. The old TZ text is copied into a string because setenv may invalidate
    // the pointer from getenv.
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        m_HadTZ = tz != nullptr;
        if (tz) m_OldTZ = tz;
        setenv("TZ", "UTC", 1);
        tzset();
        m_OldCounter = ResourceBase::GetGUIDCounter();
        // The lambda captures nothing and reads the static s_Now at each call, so a test moves
        // time on by changing that variable.
        ResourceBase::SetGUIDClock([] { return s_Now; });
    }
    void TearDown() override {
        ResourceBase::SetGUIDClock(nullptr);
        ResourceBase::SetGUIDCounter(m_OldCounter);
        // An unset TZ and an empty one are different states, hence the separate flag: a variable
        // that was not there is removed again. The tzset afterwards makes the C library take up
        // the restored zone.
        if (m_HadTZ) {
            setenv("TZ", m_OldTZ.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    // Uses a new texture for each call, so the GUID returned depends on the clock and the counter
    // and not on an earlier GUID.
    static std::uint64_t Generate() {
        Texture t("t", "");
        ResourceBase::GenerateGUID(t);
        return t.GetGUID();
    }

    static inline std::time_t s_Now = 1797870797;  // 2026-12-21 16:33:17 UTC
    // The date and time written as one decimal number: 2026, 12, 21, 16, 33, 17.
    static constexpr std::uint64_t kDigits = 20261221163317ull;
    bool m_HadTZ = false;
    std::string m_OldTZ;
    std::uint16_t m_OldCounter = 0;
};

TEST_F(GUIDGenerationTest, WithinOneSecondGUIDsCountUpFromTheTimeDigits) {
    ResourceBase::SetGUIDCounter(0);
    // The GUID is the digits times 64 plus the counter, which is used first and then raised: two
    // calls from 0 add 0 and 1 and leave 2.
    EXPECT_EQ(Generate(), kDigits * 64);
    EXPECT_EQ(Generate(), kDigits * 64 + 1);
    EXPECT_EQ(ResourceBase::GetGUIDCounter(), 2);

    ResourceBase::SetGUIDCounter(65535);
    EXPECT_EQ(Generate(), kDigits * 64 + 65535);
    EXPECT_EQ(ResourceBase::GetGUIDCounter(), 0) << "the counter wraps to 0";
}

// The counter is added whole, so 70 reaches past the 64 places of one second: D*64+70 equals
// (D+1)*64+6, the GUID the next second gives for counter 6.
TEST_F(GUIDGenerationTest, ACounterOf64OrMoreMeetsTheNextSecondsGUID) {
    ResourceBase::SetGUIDCounter(70);
    const std::uint64_t first = Generate();
    s_Now += 1;  // the digits now read kDigits + 1
    ResourceBase::SetGUIDCounter(6);
    const std::uint64_t second = Generate();
    // s_Now is static and outlives the test, so the step is taken back for the tests that follow.
    s_Now -= 1;
    EXPECT_EQ(first, second);
}

TEST(ResourceHandleTest, IsSixteenBytesWithTheGUIDInTheSecondHalfAndStartsZeroed) {
    // Checked while compiling, since handles are copied to and from raw bytes and a change of size
    // would shift what follows them.
    static_assert(sizeof(ResourceHandle<Texture>) == 16);
    static_assert(sizeof(ResourceHandle<AnimationSet>) == 16);
    EXPECT_EQ(ReflectedType<ResourceHandle<Texture>>::kName, "class ResourceHandle<class Texture>");
    EXPECT_EQ(ReflectedType<ResourceHandle<AnimationSet>>::kName, "class ResourceHandle<class AnimationSet>");
    const ResourceHandle<Texture> handle;
    unsigned char zero[16] = {};
    // Compares all 16 bytes, so the first half must be zeroed as well as the GUID.
    EXPECT_EQ(std::memcmp(&handle, zero, 16), 0);

    // Bytes as a level file stores them: eight arbitrary bytes, then the GUID least significant first.
    unsigned char bytes[16] = {0xde, 0xad, 0xbe, 0xef, 1, 2, 3, 4, 0x2a, 0, 0, 0, 0, 0, 0, 0x80};
    ResourceHandle<Texture> copied;
    std::memcpy(&copied, bytes, 16);
    // The GUID sits in bytes 8 to 15: 0x2a at byte 8 is the lowest and 0x80 at byte 15 the
    // highest, which gives 0x800000000000002a on a little-endian machine.
    EXPECT_EQ(copied.GetGUID(), 0x800000000000002aull);
    ResourceHandle<Texture> again = copied;
    EXPECT_EQ(std::memcmp(&again, bytes, 16), 0) << "copies keep the unread bytes as they are";
    EXPECT_EQ(copied.GetResource(), nullptr) << "no resource manager, no resource";
}

}  // namespace
