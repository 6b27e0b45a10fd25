// Reading and writing reflected members in XML: the Value decoding, own and inherited members,
// elements that do not fit, nested structures and the writer's order and diagnostics.
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cstring>
#include <string>

#include "scene/ComponentRegistration.h"
#include "scene/IComponent.h"
#include "scene/PropertyXml.h"
#include "support/CaptureStdout.h"

namespace {

// Two members of four bytes each, used as a nested structure inside Probe.
struct Inner {
    std::int32_t a = 0;
    float b = 0.0f;
};

}  // namespace

// The 8 matches the size of Inner, a four-byte integer and a four-byte float, so it has to be kept
// in step when members are added.
ZARNITH_REFLECTED_TYPE(Inner, "struct Inner", 8);

namespace {

// The middle of the chain Probe, ProbeBase, IComponent, so that a search for an inherited member
// has more than one step to take.
struct ProbeBase : IComponent {
    ProbeBase() : IComponent("ProbeBase", nullptr) {}
    float m_BaseValue = 0.0f;
};

// Has one member for each kind treated differently: plain numbers, a bool, a vector without a
// registered class, a string, a pointer and a nested structure with a registered class.
struct Probe : ProbeBase {
    std::int32_t m_Int = 0;
    float m_Float = 0.0f;
    bool m_Bool = false;
    TVector3<float> m_Vec;
    std::string m_Text;
    GameObject* m_Ptr = nullptr;
    Inner m_Inner;
};

// A class without a reflected base: IComponent's members are out of its reach.
struct Rootless : IComponent {
    Rootless() : IComponent("Rootless", nullptr) {}
    float m_Only = 0.0f;
};

}  // namespace

// Each registration lists a class's own members and names the base where the search goes on.
// NoReflectedBase ends it.
ZARNITH_REFLECT_ABSTRACT(Inner, NoReflectedBase, ZARNITH_PROPERTY(a), ZARNITH_PROPERTY(b));
ZARNITH_REFLECT_ABSTRACT(ProbeBase, IComponent, ZARNITH_PROPERTY(m_BaseValue));
// The order of this list is also the order in which the writer puts out Probe's own members.
ZARNITH_REFLECT_ABSTRACT(Probe, ProbeBase, ZARNITH_PROPERTY(m_Int), ZARNITH_PROPERTY(m_Float), ZARNITH_PROPERTY(m_Bool),
                         ZARNITH_PROPERTY(m_Vec), ZARNITH_PROPERTY(m_Text), ZARNITH_PROPERTY(m_Ptr),
                         ZARNITH_PROPERTY(m_Inner));
// In C++ Rootless does derive from IComponent, but only the base named here counts for the lookup.
ZARNITH_REFLECT_ABSTRACT(Rootless, NoReflectedBase, ZARNITH_PROPERTY(m_Only));

namespace {

using testing_support::CaptureStdout;

// Parses a component element and applies it; returns what was printed.
std::string Apply(const std::string& xml, void* object, const char* className) {
    // The object arrives as a void pointer, so the compiler cannot check it against className; the
    // caller must pass the name under which the object's real class is registered.
    tinyxml2::XMLDocument doc;
    // EXPECT is used because the ASSERT macros return without a value and so do not compile in a
    // function that returns a string.
    EXPECT_EQ(doc.Parse(xml.c_str()), tinyxml2::XML_SUCCESS) << xml;
    CaptureStdout capture;
    ReadReflectedProperties(*doc.FirstChildElement(), object, className);
    return capture.Stop();
}

TEST(PropertyXml, DecodeValueTable) {
    // Text, the bytes before decoding and the bytes expected after it. The starting 9s show which
    // bytes were left untouched.
    struct Case {
        const char* text;
        unsigned char before[4];
        unsigned char after[4];
    };
    // Numbers are read as 32-bit integers and then cut to their low 8 bits: -1 gives 255 and 256
    // gives 0. 2147483647 and -2147483648 are the outermost accepted values and give 255 and 0. A
    // piece beyond them ends the element, and the bytes already stored stay.
    const Case cases[] = {
        {"0,0,128,63,", {9, 9, 9, 9}, {0, 0, 128, 63}},
        {"0,0,128,63", {9, 9, 9, 9}, {0, 0, 128, 63}},
        {"0,0,128,63,9,9", {9, 9, 9, 9}, {0, 0, 128, 63}},  // extra pieces ignored
        {"1,2", {9, 9, 9, 9}, {1, 2, 9, 9}},                // missing pieces keep old bytes
        {"", {9, 9, 9, 9}, {9, 9, 9, 9}},
        {",,1,,2,", {9, 9, 9, 9}, {1, 2, 9, 9}},             // empty pieces dropped
        {"-1,255,256,-256", {9, 9, 9, 9}, {255, 255, 0, 0}}, // low 8 bits
        {" 7,7abc,+5,\t-0", {9, 9, 9, 9}, {7, 7, 5, 0}},
        {"1,abc,3,4", {9, 9, 9, 9}, {1, 9, 9, 9}},           // a piece without digits ends the element
        {"1,- 2,3,4", {9, 9, 9, 9}, {1, 9, 9, 9}},
        {"1,2147483648,3", {9, 9, 9, 9}, {1, 9, 9, 9}},      // out of the 32-bit range ends it too
        {"2147483647,-2147483648", {9, 9, 9, 9}, {255, 0, 9, 9}},
        {"99999999999999999999999,1", {9, 9, 9, 9}, {9, 9, 9, 9}},
    };
    for (const Case& c : cases) {
        unsigned char bytes[4];
        std::memcpy(bytes, c.before, 4);
        DecodeValue(c.text, bytes, 4);
        EXPECT_EQ(std::memcmp(bytes, c.after, 4), 0)
            << '"' << c.text << "\" gave " << int(bytes[0]) << ',' << int(bytes[1]) << ',' << int(bytes[2]) << ','
            << int(bytes[3]);
    }
}

TEST(PropertyXml, EncodeValueWritesEveryByteWithATrailingComma) {
    const float one = 1.0f, minusOne = -1.0f;
    const TVector2<int> size{1280, 720};
    const bool yes = true;
    EXPECT_EQ(EncodeValue(&one, 4), "0,0,128,63,");
    EXPECT_EQ(EncodeValue(&minusOne, 4), "0,0,128,191,");
    // The low byte comes first: 1280 is 5 * 256, giving 0,5,0,0, and 720 is 2 * 256 + 208, giving
    // 208,2,0,0.
    EXPECT_EQ(EncodeValue(&size, 8), "0,5,0,0,208,2,0,0,");
    EXPECT_EQ(EncodeValue(&yes, 1), "1,");
    // A size of 0 gives an empty text, without even a comma.
    EXPECT_EQ(EncodeValue(&one, 0), "");
}

TEST(PropertyXml, ReadsOwnMembersByKind) {
    Probe p;
    p.m_Text = "old";
    const std::string printed = Apply(
        "<Probe>"
        "<m_Int Type=\"int\" Value=\"1,1,0,0,\"/>"
        "<m_Float Type=\"float\" Value=\"0,0,128,191,\"/>"
        "<m_Bool Type=\"bool\" Value=\"1,\"/>"
        "<m_Vec Type=\"struct TVector3&lt;float&gt;\" Value=\"0,0,0,0,0,0,128,63,0,0,0,0,\"/>"
        "<m_Text Type=\"class std::basic_string&lt;char,struct std::char_traits&lt;char&gt;,class "
        "std::allocator&lt;char&gt; &gt;\" Value=\"a &amp; b, c\"/>"
        "</Probe>",
        &p, "Probe");
    EXPECT_EQ(printed, "");
    // The bytes 1,1,0,0 give 1 + 1 * 256 = 257.
    EXPECT_EQ(p.m_Int, 257);
    EXPECT_EQ(p.m_Float, -1.0f);
    EXPECT_TRUE(p.m_Bool);
    EXPECT_EQ(p.m_Vec, (TVector3<float>{0, 1, 0}));
    // A string takes its Value as text and not as a list of bytes, so the comma stays in it.
    EXPECT_EQ(p.m_Text, "a & b, c");
}

// A bool holds only 0 or 1: any other byte from a file would make the member an invalid value.
TEST(PropertyXml, BoolMembersStoreZeroOrOne) {
    const struct {
        const char* value;
        // The value is cut to its low byte first and then turned into 0 or 1. So 2 and 255 store
        // 1, while 256 stores 0 because its low byte is 0.
        unsigned char stored;
    } cases[] = {{"1,", 1}, {"0,", 0}, {"2,", 1}, {"255,", 1}, {"256,", 0}, {"-1,", 1}};
    for (const auto& c : cases) {
        Probe p;
        Apply(std::string("<Probe><m_Bool Type=\"bool\" Value=\"") + c.value + "\"/></Probe>", &p, "Probe");
        unsigned char byte = 0xAA;
        // The raw byte is copied out because a bool holding something other than 0 or 1 could not
        // be read reliably as a bool.
        std::memcpy(&byte, &p.m_Bool, 1);
        EXPECT_EQ(byte, c.stored) << c.value;
    }
}

// An empty Value is a valid, empty content for a string. For a float it is a list without pieces,
// so no byte is overwritten and 3.0 stays.
TEST(PropertyXml, EmptyValueSetsAStringToEmptyAndLeavesOthers) {
    Probe p;
    p.m_Text = "old";
    p.m_Float = 3.0f;
    Apply("<Probe><m_Text Type=\"" + std::string(type_names::kString) +
              "\" Value=\"\"/><m_Float Type=\"float\" Value=\"\"/></Probe>",
          &p, "Probe");
    EXPECT_EQ(p.m_Text, "");
    EXPECT_EQ(p.m_Float, 3.0f);
}

TEST(PropertyXml, InheritedMembersAreFoundThroughEveryBase) {
    Probe p;
    Apply("<Probe><m_BaseValue Type=\"float\" Value=\"0,0,128,63,\"/>"
          "<m_Name Type=\"" + std::string(type_names::kString) + "\" Value=\"Renamed\"/></Probe>",
          &p, "Probe");
    // m_BaseValue is found one step up, in ProbeBase, and m_Name two steps up, in IComponent.
    EXPECT_EQ(p.m_BaseValue, 1.0f);
    EXPECT_EQ(p.m_Name, "Renamed");

    Rootless r;  // lists no base: m_Name is out of reach
    Apply("<Rootless><m_Name Type=\"" + std::string(type_names::kString) + "\" Value=\"X\"/></Rootless>", &r,
          "Rootless");
    EXPECT_EQ(r.m_Name, "Rootless");
}

TEST(PropertyXml, ElementsThatDoNotFitAreIgnoredSilently) {
    Probe p;
    p.m_Float = 3.0f;
    p.m_Vec = {1, 2, 3};
    // Only a recognisable non-null value: the test compares the pointer and never follows it. If
    // one of the zero Values below were applied, it would no longer match.
    GameObject* const owner = reinterpret_cast<GameObject*>(&p);
    p.m_OwnerObject = owner;
    p.m_Ptr = owner;
    const std::string printed = Apply(
        "<Probe>"
        "<m_Vec Type=\"float\" Value=\"0,0,0,0,\"/>"             // another Type
        "<m_Float Value=\"0,0,0,0,\"/>"                          // no Type
        "<m_Float Type=\"float \" Value=\"0,0,0,0,\"/>"          // byte-exact comparison
        "<m_float Type=\"float\" Value=\"0,0,0,0,\"/>"           // names are case-sensitive
        "<m_Unknown Type=\"float\" Value=\"0,0,0,0,\"/>"
        "<m_OwnerObject Type=\"class GameObject * __ptr64\" Value=\"0,0,0,0,0,0,0,0,\"/>"
        "<m_Ptr Type=\"class GameObject * __ptr64\" Value=\"0,0,0,0,0,0,0,0,\"/>"
        "<m_OwnerObject Type=\"int\" Value=\"0,0,0,0,\"/>"
        "</Probe>",
        &p, "Probe");
    EXPECT_EQ(printed, "");
    EXPECT_EQ(p.m_Vec, (TVector3<float>{1, 2, 3}));
    EXPECT_EQ(p.m_Float, 3.0f);
    EXPECT_EQ(p.m_OwnerObject, owner);
    // m_Ptr is in Probe's registration, so being listed is not enough for a pointer to be written
    // from a file.
    EXPECT_EQ(p.m_Ptr, owner);
}

// 0,0,128,63 sets the member to 1.0 and 0,0,0,64 then sets it to 2.0. The comment and the loose
// text between the two elements are passed over.
TEST(PropertyXml, ElementsInDocumentOrderLaterOnesWin) {
    Probe p;
    Apply("<Probe><m_Float Type=\"float\" Value=\"0,0,128,63,\"/><!-- a comment -->text"
          "<m_Float Type=\"float\" Value=\"0,0,0,64,\"/></Probe>",
          &p, "Probe");
    EXPECT_EQ(p.m_Float, 2.0f);
}

// A missing Value differs from an empty one: the string keeps its text here, whereas an empty
// Value would clear it.
TEST(PropertyXml, MissingValueIsReportedWithOneLine) {
    Probe p;
    p.m_Float = 3.0f;
    p.m_Text = "keep";
    const std::string printed = Apply("<Probe><m_Float Type=\"float\"/><m_Text Type=\"" +
                                          std::string(type_names::kString) + "\"/></Probe>",
                                      &p, "Probe");
    EXPECT_EQ(printed,
              "Property 'm_Float' has no Value; it is left unchanged.\n"
              "Property 'm_Text' has no Value; it is left unchanged.\n");
    EXPECT_EQ(p.m_Float, 3.0f);
    EXPECT_EQ(p.m_Text, "keep");
}

TEST(PropertyXml, NestedStructuresNeedARegisteredClass) {
    Probe p;
    p.m_Vec = {1, 2, 3};
    // Child elements make the reader treat a property as a structure. Inner is registered, so its
    // members are read one by one; the vector is not, so it is reported and even its own Value is
    // not applied.
    const std::string printed = Apply(
        "<Probe>"
        "<m_Inner Type=\"struct Inner\"><a Type=\"int\" Value=\"5,\"/><b Type=\"float\" Value=\"0,0,128,63,\"/></m_Inner>"
        "<m_Vec Type=\"struct TVector3&lt;float&gt;\" Value=\"0,0,0,0,\"><x Type=\"float\" Value=\"0,0,0,0,\"/></m_Vec>"
        "</Probe>",
        &p, "Probe");
    // Only the lowest byte was given. The other three keep the zeros of the initial value, so the
    // result is 5.
    EXPECT_EQ(p.m_Inner.a, 5);
    EXPECT_EQ(p.m_Inner.b, 1.0f);
    EXPECT_EQ(p.m_Vec, (TVector3<float>{1, 2, 3}));
    EXPECT_EQ(printed,
              "Property 'm_Vec' has child elements but 'TVector3<float>' is not a registered class; it is left "
              "unchanged.\n");
}

TEST(PropertyXml, WriterPutsInheritedMembersFirstAndRoundTrips) {
    Probe source;
    // Holds the characters that are special in XML, so the round trip also covers their escaping.
    source.m_Name = "Probe <1> & \"two\"";
    source.m_BaseValue = 0.25f;
    source.m_Int = -7;
    source.m_Float = 1.5f;
    source.m_Bool = true;
    source.m_Vec = {1, -2, 3.5f};
    source.m_Text = "hello, world";
    source.m_Inner = {42, -0.5f};

    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement* component = doc.NewElement("Probe");
    doc.InsertEndChild(component);
    CaptureStdout capture;
    WriteReflectedProperties(*component, &source, "Probe");
    // Inner causes no line because it is registered. The vector is reported but still written.
    EXPECT_EQ(capture.Stop(), "m_Vec is a struct/class which is not registered in the Reflection.\n");

    std::vector<std::string> names;
    for (const tinyxml2::XMLElement* e = component->FirstChildElement(); e; e = e->NextSiblingElement())
        names.push_back(e->Name());
    // The names start with the topmost base and end with Probe's own members. m_Ptr is missing, as
    // the writer leaves the pointer out without a message.
    EXPECT_EQ(names, (std::vector<std::string>{"m_Name", "m_BaseValue", "m_Int", "m_Float", "m_Bool", "m_Vec",
                                               "m_Text", "m_Inner"}));
    const tinyxml2::XMLElement* f = component->FirstChildElement("m_Float");
    EXPECT_STREQ(f->FirstAttribute()->Name(), "Value");
    // 1.5 is 0x3FC00000, which is 0,0,192,63 with the low byte first.
    EXPECT_STREQ(f->Attribute("Value"), "0,0,192,63,");
    EXPECT_STREQ(f->Attribute("Type"), "float");
    const tinyxml2::XMLElement* inner = component->FirstChildElement("m_Inner");
    // A registered structure carries its content in child elements and has no Value of its own.
    EXPECT_EQ(inner->Attribute("Value"), nullptr);
    EXPECT_STREQ(inner->FirstChildElement("a")->Attribute("Value"), "42,0,0,0,");

    tinyxml2::XMLPrinter printer;
    doc.Print(&printer);
    // Starts from the default values, so the equal members below must have come from the printed
    // text.
    Probe copy;
    Apply(printer.CStr(), &copy, "Probe");
    EXPECT_EQ(copy.m_Name, source.m_Name);
    EXPECT_EQ(copy.m_BaseValue, source.m_BaseValue);
    EXPECT_EQ(copy.m_Int, source.m_Int);
    EXPECT_EQ(copy.m_Float, source.m_Float);
    EXPECT_EQ(copy.m_Bool, source.m_Bool);
    EXPECT_EQ(copy.m_Vec, source.m_Vec);
    EXPECT_EQ(copy.m_Text, source.m_Text);
    EXPECT_EQ(copy.m_Inner.a, 42);
    EXPECT_EQ(copy.m_Inner.b, -0.5f);
    EXPECT_EQ(copy.m_Ptr, nullptr);
}

}  // namespace
