/*
 * Checks that values written by KeyedArchiver come back unchanged through KeyedUnarchiver, and
 * that damaged or disallowed archives are refused with a message that gives the reason. Small
 * program classes put their encode and decode functions into one shared registry, which is filled
 * once before the first test runs. Archives come from three sources: fixture files, values
 * archived on the spot, and property lists built by hand around an "$objects" table whose slots
 * are addressed by UID. Decoding takes an allow list of class names, and a failure is read from
 * the result's error text.
 */
#include "platform/KeyedArchive.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>

#include <gtest/gtest.h>

#include <chrono>

#include "support/BinaryPlistBuilder.h"
#include "support/SanitizerSlowdown.h"

using namespace nw::platform;

namespace {

// ---- program classes used by the tests ------------------------------------------------------------

struct Marker {  // not polymorphic, like most program records
    Point position;
    Point direction;
    std::int64_t state = 0;
    // An empty theta is still written, as a reference to the null object, while an empty label
    // leaves its key out altogether. Both read back as nullopt.
    std::optional<double> theta;
    std::optional<std::string> label;
    bool flag = false;
    ArchiveValue weight;  // a number object of any kind, read leniently
};

// The virtual destructor makes this polymorphic, so a Knob held through a pointer to Shape can
// still be recognised as a Knob when it is archived.
struct Shape {
    virtual ~Shape() = default;
    Point coordinate;
};
struct Knob final : Shape {
    // A decoded Knob has 1.0 here whatever the archived one held, so a comparison after a round
    // trip must leave this field out.
    double length = 1.0;  // not archived
};

// Holds one nested object; its coder narrows the classes allowed for it.
struct Box {
    // May hold another Box, which is how the tests build nested program objects and a cycle that
    // runs through a coder.
    ArchiveValue content;
};

// Shared by the Shape and Knob coders, so both write the same key; their decoders read it back
// separately and must keep to that key.
void encodeShape(const Shape& s, KeyedArchiver& c) { c.encodePoint(s.coordinate, "coordinate"); }

// Adds to the process-wide registry, so the classes stay known to the tests that follow. The names
// given here are the ones that appear as "$classname" in archives and in allow lists.
void registerTestClasses() {
    auto& r = ArchiveClassRegistry::shared();
    r.add<Marker>(
        "Marker",
        [](const Marker& m, KeyedArchiver& c) {
            c.encodePoint(m.position, "coordinate");
            c.encodePoint(m.direction, "direction");
            c.encodeInt(m.state, "state");
            // The key is written even without a value: a null ArchiveValue becomes UID 0, the
            // "$null" slot. ProgramObjectLayout relies on this.
            c.encodeObject(m.theta ? ArchiveValue(*m.theta) : ArchiveValue(), "theta");
            if (m.label) c.encodeString(*m.label, "label");
            // The leading dollar sign is deliberate test input: the archive stores such a key with
            // a second one, as "$$flag", which keeps it apart from reserved keys such as "$class".
            // The decoder asks for the plain name again.
            c.encodeBool(m.flag, "$flag");
            if (!m.weight.isNull()) c.encodeObject(m.weight, "weight");
        },
        [](KeyedUnarchiver& c) {
            auto m = std::make_shared<Marker>();
            m->position = c.decodePoint("coordinate");
            m->direction = c.decodePoint("direction");
            m->state = c.decodeInt("state");
            // Naming Number as the one allowed class makes this strict: a string under the key
            // refuses the whole archive. A null reference passes and gives nullopt.
            m->theta = c.decodeObject("theta", {archive_class::Number}).asDouble();
            m->label = c.decodeString("label");
            m->flag = c.decodeBool("$flag");
            // Unlike theta above, a value of the wrong class gives a null weight here and decoding
            // goes on.
            m->weight = c.decodeNumberObject("weight");
            return m;
        });
    r.add<Shape>("Shape", encodeShape, [](KeyedUnarchiver& c) {
        auto s = std::make_shared<Shape>();
        s->coordinate = c.decodePoint("coordinate");
        return s;
    });
    // The second template argument declares Shape as the base, and decoded knobs are later fetched
    // through asArrayOf<Shape>. The lambda passes the Knob on as a Shape, so length is not
    // written.
    r.add<Knob, Shape>("Knob", [](const Knob& k, KeyedArchiver& c) { encodeShape(k, c); },
                       [](KeyedUnarchiver& c) {
                           auto k = std::make_shared<Knob>();
                           k->coordinate = c.decodePoint("coordinate");
                           return k;
                       });
    r.add<Box>(
        "Box", [](const Box& b, KeyedArchiver& c) { c.encodeObject(b.content, "content"); },
        [](KeyedUnarchiver& c) {
            auto b = std::make_shared<Box>();
            // This list applies in addition to the caller's: a class has to be in both to be
            // accepted inside a box. A string is therefore refused here even under
            // allowingEverything.
            b->content = c.decodeObject("content", {archive_class::Number, "Box"});
            return b;
        });
}

// Holds no program class, so a test that uses it alone also shows that the archive needs nothing
// beyond the built-in coders.
const std::vector<std::string> kAllBuiltins = {
    archive_class::Number, archive_class::String,     archive_class::Data,  archive_class::Array,
    archive_class::Dictionary, archive_class::Uuid,   archive_class::Value, archive_class::Color,
    archive_class::IndexSet,   archive_class::Null};

UnarchiveOptions allowing(std::vector<std::string> classes) {
    UnarchiveOptions o;
    o.allowedClasses = std::move(classes);
    return o;
}

// Covers the built-ins and the four names from registerTestClasses. A newly registered test class
// has to be added here too, or the default options of roundTrip and refusal will reject it.
UnarchiveOptions allowingEverything() {
    auto all = kAllBuiltins;
    for (const char* c : {"Marker", "Shape", "Knob", "Box"}) all.emplace_back(c);
    return allowing(all);
}

// A fixture that cannot be opened fails the test but still returns, with empty bytes, so the
// caller goes on and usually reports a second failure. Binary mode keeps the bytes from being
// translated on platforms that alter line ends.
PlistData readFixture(const std::string& name) {
    std::ifstream in(std::string(NW_FIXTURES_DIR) + "/keyed-archives/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return PlistData(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

PropertyList readPlist(const std::string& name) {
    // The bytes are a temporary that lives until the end of this statement, long enough for the
    // parse but not for a span kept afterwards.
    const auto r = PropertyList::fromBytes(std::span<const std::uint8_t>(readFixture(name)));
    EXPECT_TRUE(r) << name << ": " << r.error;
    return r ? *r : PropertyList();
}

// Goes through real bytes, not just the property list, so the chosen format's writer and parser
// are exercised as well. A failure in either direction is recorded and a null value returned,
// which lets the caller's remaining cases run.
ArchiveValue roundTrip(const ArchiveValue& v, PlistFormat format = PlistFormat::Binary,
                       const UnarchiveOptions& options = allowingEverything()) {
    const auto data = KeyedArchiver::archivedData(v, format);
    EXPECT_TRUE(data) << data.error;
    if (!data) return {};
    const auto r = KeyedUnarchiver::unarchive(std::span<const std::uint8_t>(*data.data), options);
    EXPECT_TRUE(r) << r.error;
    return r ? *r.value : ArchiveValue();
}

// A hand-made archive: "$objects" as given, root UID 1.
PropertyList archiveOf(PlistArray objects, std::uint64_t root = 1) {
    // With the default root of 1 the first real object belongs in slot 1, because slot 0 is
    // reserved for "$null". Tests break these rules on purpose to provoke refusals.
    PlistDictionary top{{"root", PlistUid{root}}};
    return PlistDictionary{{"$version", 100000},
                           {"$archiver", "NSKeyedArchiver"},
                           {"$top", top},
                           {"$objects", std::move(objects)}};
}

// Writes the class chain as the class itself followed by NSObject, so it fits classes without a
// base of their own, such as Marker, Box or NSArray. The decoder's messages quote "$classname".
PlistDictionary classDescription(std::string name) {
    return PlistDictionary{{"$classes", PlistArray{PropertyList(name), PropertyList("NSObject")}},
                           {"$classname", name}};
}

// Expects the decode to fail and returns the message for comparison. The default allow list is the
// widest one, so a refusal then comes from the archive itself or from a coder's narrower list.
std::string refusal(const PropertyList& archive, const UnarchiveOptions& options = allowingEverything()) {
    const auto r = KeyedUnarchiver::unarchive(archive, options);
    EXPECT_FALSE(r) << "decoded although it should not";
    return r.error;
}

class KeyedArchiveTest : public ::testing::Test {
protected:
    // Static and run once per suite, before its first test, so registration is not repeated for
    // each test as it would be in SetUp.
    static void SetUpTestSuite() { registerTestClasses(); }
};

}  // namespace

// ---- archives written by the platform --------------------------------------------------------------

TEST_F(KeyedArchiveTest, PlatformArchivesDecodeToTheirValues) {
    const auto decode = [](const std::string& file) {
        const auto r = KeyedUnarchiver::unarchive(std::span<const std::uint8_t>(readFixture(file)), allowing(kAllBuiltins));
        EXPECT_TRUE(r) << file << ": " << r.error;
        return r ? *r.value : ArchiveValue();
    };
    // The word "baa" appears twice, so two references to one stored string also have to decode to
    // two equal elements.
    const ArchiveValue sheep = ArchiveValue(ArchiveValue::ArrayType{"baa", "baa", "black", "sheep"});
    EXPECT_EQ(decode("NSKeyedUnarchiver-ArrayTest.plist"), sheep);
    EXPECT_EQ(formatUuidText(*decode("NSKeyedUnarchiver-UUIDTest.plist").asUuid()),
              "0AD863BA-7584-40CF-8896-BD87B3280C34");
    // The extra parentheses keep the commas between the braces from being read as separators of
    // macro arguments.
    EXPECT_EQ(decode("NSKeyedUnarchiver-RectTest.plist").asRect(), (Rect{Point{400, 300}, Size{200, 300}}));
    EXPECT_EQ(decode("NSKeyedUnarchiver-EdgeInsetsTest.plist").asEdgeInsets(), (EdgeInsets{1, 2, 3, 4}));

    // Ranges are pairs of start and length: {100, 50} covers 100 to 149. The last one starts at
    // 9223372036854775757 and its end, start plus 50, is 9223372036854775807, the largest signed
    // 64-bit value, so the arithmetic is tried right at that edge.
    const struct {
        const char* file;
        IndexRanges ranges;
    } sets[] = {
        {"NSIndexSet-Empty.archive", {}},
        {"NSMutableIndexSet-Empty.archive", {}},
        {"NSIndexSet-OneRange.archive", {{0, 50}}},
        {"NSMutableIndexSet-OneRange.archive", {{0, 50}}},
        {"NSIndexSet-ManyRanges.archive", {{0, 50}, {100, 50}, {1000, 50}, {9223372036854775757u, 50}}},
    };
    for (const auto& s : sets) {
        const ArchiveValue v = decode(s.file);
        // Has to be an ASSERT, since the next line dereferences the pointer.
        ASSERT_NE(v.asIndexSet(), nullptr) << s.file;
        EXPECT_EQ(*v.asIndexSet(), s.ranges) << s.file;
    }
}

TEST_F(KeyedArchiveTest, ReEncodingPlatformArchivesReproducesTheirLayout) {
    // Our archiver numbers objects, shares strings and places class descriptions the way the
    // platform does, so the decoded value written again gives the same property list.
    for (const char* file : {"NSKeyedUnarchiver-ArrayTest.plist", "NSKeyedUnarchiver-UUIDTest.plist",
                             "NSKeyedUnarchiver-RectTest.plist", "NSKeyedUnarchiver-EdgeInsetsTest.plist",
                             "NSIndexSet-Empty.archive", "NSIndexSet-OneRange.archive",
                             "NSIndexSet-ManyRanges.archive"}) {
        const PropertyList original = readPlist(file);
        // Decodes from the parsed property list instead of the bytes, so the very tree that was
        // read is the one compared below.
        const auto r = KeyedUnarchiver::unarchive(original, allowing(kAllBuiltins));
        ASSERT_TRUE(r) << file << ": " << r.error;
        // Compares property lists, not file bytes. UIDs are positions in "$objects", so a
        // different numbering of objects fails here even when the archive would decode to the same
        // value. Both trees are printed because the difference is otherwise hard to find.
        EXPECT_EQ(KeyedArchiver::archivedPropertyList(*r.value), original)
            << file << "\nours:\n" << KeyedArchiver::archivedPropertyList(*r.value).describe()
            << "\nplatform's:\n" << original.describe();
    }
}

TEST_F(KeyedArchiveTest, UnsupportedPlatformClassesAreRefusedCleanly) {
    // The first three stop at the allow list. The fourth gets past it, because boxed values are
    // allowed, and is refused later for the kind of value inside, hence the different message.
    const struct {
        const char* file;
        const char* error;
    } cases[] = {
        {"NSKeyedUnarchiver-URLTest.plist", "class \"NSURL\" is not among the allowed classes"},
        {"NSKeyedUnarchiver-NotificationTest.plist", "class \"NSNotification\" is not among the allowed classes"},
        {"NSKeyedUnarchiver-OrderedSetTest.plist", "class \"NSOrderedSet\" is not among the allowed classes"},
        {"NSKeyedUnarchiver-ConcreteValueTest.plist", "object 1 is a boxed value of a kind that is not supported"},
    };
    for (const auto& c : cases) {
        const auto r = KeyedUnarchiver::unarchive(std::span<const std::uint8_t>(readFixture(c.file)), allowing(kAllBuiltins));
        EXPECT_FALSE(r) << c.file;
        EXPECT_EQ(r.error, c.error) << c.file;
    }
    // Allowing a class by name does not make it decodable.
    auto options = allowing(kAllBuiltins);
    // The class now passes the allow list and fails at the next step, the search for a coder, so
    // the message changes from not allowed to unknown.
    options.allowedClasses.push_back("NSURL");
    const auto r = KeyedUnarchiver::unarchive(std::span<const std::uint8_t>(readFixture("NSKeyedUnarchiver-URLTest.plist")), options);
    EXPECT_EQ(r.error, "unknown class \"NSURL\"");
}

// ---- round trips ---------------------------------------------------------------------------------------

TEST_F(KeyedArchiveTest, EveryBuiltInCoderRoundTrips) {
    const UuidBytes uuid = *parseUuidText("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    // Compared with ==, so NaN cannot be in this list; the next test covers it. The entries aim at
    // edges: the smallest 64-bit integer, empty string, data and containers, null inside an array
    // and a dictionary, an integer key beside string keys, and text with quotes and braces that
    // resembles a point. In the last index set 300 needs two 7-bit groups, 20000 needs three and
    // 2^62 needs nine.
    const std::vector<ArchiveValue> values = {
        ArchiveValue(),
        true,
        false,
        0,
        std::int64_t{-42},
        std::numeric_limits<std::int64_t>::min(),
        0.1,
        -2.5e-300,
        1e300,
        "",
        "Grüße \"quoted\" {1, 2}",
        PlistData{0, 1, 2, 255},
        PlistData{},
        ArchiveValue::ArrayType{},
        ArchiveValue::ArrayType{1, ArchiveValue(), "x", ArchiveValue::ArrayType{2.5, false}},
        ArchiveValue::DictionaryType{{"a", 1}, {"b", ArchiveValue()}, {2, "two"}},
        uuid,
        Point{0.1, -2.5},
        Point{1e-7, 3.0e20},
        Size{640, 480.5},
        Rect{Point{-1, 2}, Size{0.3, 4}},
        EdgeInsets{1, 2.5, 3, 4},
        ArchivedColor::calibratedRGB(0.2549019607843137, 0.6470588235294118, 0.9803921568627451),
        ArchivedColor::deviceRGB(1, 0, 0, 0.5),
        ArchivedColor::calibratedWhite(0.48828125, 0.1),
        IndexRanges{},
        IndexRanges{{7, 1}},
        IndexRanges{{0, 3}, {300, 20000}, {1ull << 62, 1}},
    };
    // XML holds numbers as text, so a value such as 0.1 has to be printed with enough digits to
    // return as the identical double. The class name and format in the message tell which case
    // failed.
    for (PlistFormat format : {PlistFormat::Binary, PlistFormat::Xml})
        for (const auto& v : values)
            EXPECT_EQ(roundTrip(v, format), v) << v.className() << (format == PlistFormat::Xml ? " (XML)" : "");
}

TEST_F(KeyedArchiveTest, NumbersThatAreNotFiniteReadBackAsWritten) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Components compared so that NaN matches NaN.
    const auto same = [](std::vector<double> a, std::vector<double> b) {
        // The size check comes first because the loop indexes both vectors by the length of a.
        // Infinities match through ==, so only NaN needs the extra test, and it has to be NaN on
        // both sides.
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i])))) return false;
        return true;
    };
    for (PlistFormat format : {PlistFormat::Binary, PlistFormat::Xml}) {
        SCOPED_TRACE(format == PlistFormat::Xml ? "XML" : "binary");
        // Points are stored as text, so writer and reader must agree on a spelling for NaN and the
        // infinities in both formats.
        const auto p = roundTrip(Point{nan, 10}, format).asPoint();
        ASSERT_TRUE(p);
        EXPECT_TRUE(same({p->x, p->y}, {nan, 10}));
        const auto r = roundTrip(Rect{Point{inf, -inf}, Size{1, nan}}, format).asRect();
        ASSERT_TRUE(r);
        EXPECT_TRUE(same({r->origin.x, r->origin.y, r->size.width, r->size.height}, {inf, -inf, 1, nan}));
        const auto s = roundTrip(Size{-inf, 2}, format).asSize();
        ASSERT_TRUE(s);
        EXPECT_TRUE(same({s->width, s->height}, {-inf, 2}));
        // Components outside the usual 0 to 1 range, here infinity, are expected back as they are,
        // without clamping.
        const auto c = roundTrip(ArchivedColor::deviceRGB(nan, 0.5, inf, 1), format).asColor();
        ASSERT_TRUE(c);
        EXPECT_TRUE(same({c->red, c->green, c->blue, c->alpha}, {nan, 0.5, inf, 1}));
    }
}

TEST_F(KeyedArchiveTest, ArrayOfTwoProgramObjectsRoundTripsWithIdentity) {
    auto a = std::make_shared<Marker>();
    a->position = {10.5, -3};
    a->direction = {0, 1};
    a->state = 5;
    a->theta = 33.25;
    a->label = "left";
    a->flag = true;
    a->weight = std::int64_t{3};
    // Apart from state and weight, b keeps its defaults, so the checks below also show that absent
    // values stay absent and do not pick up those of a.
    auto b = std::make_shared<Marker>();
    b->weight = true;
    b->state = 42;

    // The first and last elements are the same pointer, so the decoder has to hand out one object
    // for both references.
    const ArchiveValue v = roundTrip(ArchiveValue::ArrayType{a, b, a});
    const auto markers = v.asArrayOf<Marker>();
    ASSERT_TRUE(markers.has_value());
    ASSERT_EQ(markers->size(), 3u);
    const auto& ra = (*markers)[0];
    const auto& rb = (*markers)[1];
    // Compares shared pointers, thus identity and not field values. The next line makes sure that
    // the object is a new one and not the instance that was archived.
    EXPECT_EQ(ra, (*markers)[2]) << "an object archived twice comes back as one object";
    EXPECT_NE(ra, a);
    EXPECT_EQ(ra->position, a->position);
    EXPECT_EQ(ra->direction, a->direction);
    EXPECT_EQ(ra->state, 5);
    EXPECT_EQ(ra->theta, 33.25);
    EXPECT_EQ(ra->label, "left");
    EXPECT_TRUE(ra->flag);
    EXPECT_EQ(ra->weight, ArchiveValue(std::int64_t{3}));
    EXPECT_EQ(rb->weight, ArchiveValue(true));
    EXPECT_EQ(rb->state, 42);
    EXPECT_FALSE(rb->theta.has_value());
    EXPECT_FALSE(rb->label.has_value());
    EXPECT_EQ(rb->position, Point());
    // The typed view is all or nothing: one element of another class gives nullopt instead of a
    // shorter array.
    EXPECT_EQ(v.asArrayOf<Shape>(), std::nullopt);
}

TEST_F(KeyedArchiveTest, ProgramObjectLayout) {
    auto m = std::make_shared<Marker>();
    // Position and direction are equal on purpose: both become the text "{1, 2}", which is stored
    // once and referred to twice.
    m->position = {1, 2};
    m->direction = {1, 2};
    m->state = 3;
    const PropertyList archive = KeyedArchiver::archivedPropertyList(ArchiveValue(m));
    // Slot 1 is the marker, slot 2 the shared point text and slot 3 the class description, which
    // follows the contents. The integer and the boolean sit inline, theta points to slot 0, and
    // label and weight have no key because they are unset.
    const PropertyList expected = archiveOf({
        "$null",
        PlistDictionary{{"coordinate", PlistUid{2}},
                        {"direction", PlistUid{2}},
                        {"state", 3},
                        {"theta", PlistUid{0}},
                        {"$$flag", false},
                        {"$class", PlistUid{3}}},
        "{1, 2}",
        classDescription("Marker"),
    });
    EXPECT_EQ(archive, expected) << archive.describe();
}

TEST_F(KeyedArchiveTest, ColourAndIndexSetBytes) {
    const PropertyList colour = KeyedArchiver::archivedPropertyList(ArchivedColor::calibratedRGB(0.25, 0.5, 1));
    const std::string rgb = "0.25 0.5 1";
    PlistData expectedRgb(rgb.begin(), rgb.end());
    // The component text is stored with a closing zero byte. The loop-free construction from
    // rgb.begin() to rgb.end() does not include one, so it is appended here.
    expectedRgb.push_back(0);
    // Slot 0 is "$null", so the root object is at index 1.
    const PropertyList* object = colour.get("$objects")->at(1);
    EXPECT_EQ(object->get("NSColorSpace")->asInt(), 1);
    EXPECT_EQ(object->get("NSRGB")->asData(), expectedRgb);

    const PropertyList set = KeyedArchiver::archivedPropertyList(IndexRanges{{0, 50}, {1000, 50}});
    // Each number is written in 7-bit groups, lowest first, with the top bit set when more follow.
    // Start 0 and length 50 give 00 32. Start 1000 gives E8 07, since 0x68 is 104 and 7 times 128
    // is 896. Length 50 gives 32 again. Starts are absolute, not distances from the previous
    // range.
    EXPECT_EQ(set.get("$objects")->at(2)->get("NS.data")->asData(), (PlistData{0x00, 0x32, 0xE8, 0x07, 0x32}));

    // Colours as other writers store them: short component text with the alpha left out, or with it.
    const auto decodeColour = [](std::string text, std::int64_t space) {
        // The bytes are taken exactly as passed, so a closing zero is there only when the caller
        // adds one. The decoder has to accept both forms.
        PlistData bytes(text.begin(), text.end());
        // Colour spaces 1 and 2 keep their components under "NSRGB", and 3 keeps a grey level
        // under "NSWhite", so the key is picked from the space.
        const auto r = KeyedUnarchiver::unarchive(
            archiveOf({"$null", PlistDictionary{{"NSColorSpace", space}, {space <= 2 ? "NSRGB" : "NSWhite", bytes},
                                                {"$class", PlistUid{2}}},
                       classDescription("NSColor")}),
            allowing({archive_class::Color}));
        EXPECT_TRUE(r) << r.error;
        return r ? r.value->asColor() : std::nullopt;
    };
    // The zero byte is added to a std::string, because one written inside the literal would end
    // the text when the string is built from it. Without a fourth component the alpha has to equal
    // the default of calibratedRGB.
    EXPECT_EQ(decodeColour(std::string("0.2549019608 0.6470588235 0.9803921569") + '\0', 1),
              ArchivedColor::calibratedRGB(0.2549019608, 0.6470588235, 0.9803921569));
    EXPECT_EQ(decodeColour("1 0 0 0.5", 2), ArchivedColor::deviceRGB(1, 0, 0, 0.5));
    EXPECT_EQ(decodeColour("0.5", 3), ArchivedColor::calibratedWhite(0.5));
}

TEST_F(KeyedArchiveTest, PolymorphicObjectsArchiveUnderTheirOwnClass) {
    // The static type is Shape and the dynamic type is Knob; the archiver has to go by the dynamic
    // one, or the object would come back as a plain Shape.
    std::shared_ptr<Shape> knob = std::make_shared<Knob>();
    knob->coordinate = {0.5, 0.25};
    auto shape = std::make_shared<Shape>();
    const ArchiveValue v = roundTrip(ArchiveValue::arrayOf(std::vector<std::shared_ptr<Shape>>{shape, knob}));
    const auto shapes = v.asArrayOf<Shape>();
    ASSERT_TRUE(shapes.has_value());
    EXPECT_NE(std::dynamic_pointer_cast<Knob>((*shapes)[1]), nullptr);
    EXPECT_EQ((*shapes)[1]->coordinate, (Point{0.5, 0.25}));
    // The counterpart of the check on element 1: the plain shape must not turn into a knob through
    // sharing a registry or a base.
    EXPECT_EQ(std::dynamic_pointer_cast<Knob>((*shapes)[0]), nullptr);
    EXPECT_EQ(v.asArray()->at(1).className(), "Knob");
    EXPECT_EQ(v.asArrayOf<Knob>(), std::nullopt);  // the plain shape is no knob
}

TEST_F(KeyedArchiveTest, CoderReadsMissingAndMistypedKeysAsZero) {
    // A marker archived by an older writer: no direction, a real state, a string theta, point text
    // stored inline and without blanks.
    const PropertyList archive = archiveOf({
        "$null",
        PlistDictionary{{"coordinate", "{0.5,-1e-3}"},
                        {"state", 7.9},
                        {"theta", PlistUid{2}},
                        {"weight", PlistUid{2}},
                        {"$class", PlistUid{3}}},
        "not a number",
        classDescription("Marker"),
    });
    // theta is asked for as a number only: a string there is refused, as the platform does.
    EXPECT_EQ(refusal(archive), "class \"NSString\" is not among the allowed classes");

    PropertyList lenient = archive;
    // Index 1 is the marker itself. Only theta is moved to the null slot; weight still refers to
    // the string, so the lenient read is put to the test below.
    lenient.get("$objects")->mutableArray()[1].set("theta", PlistUid{0});
    lenient.get("$objects")->mutableArray()[1].set("direction", "{garbage}");
    const auto r = KeyedUnarchiver::unarchive(lenient, allowingEverything());
    ASSERT_TRUE(r) << r.error;
    const auto m = r.value->asObject<Marker>();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->position, (Point{0.5, -0.001}));
    EXPECT_EQ(m->direction, Point());
    // The stored 7.9 loses its fraction and is not rounded to 8.
    EXPECT_EQ(m->state, 7);
    EXPECT_FALSE(m->theta.has_value());
    EXPECT_FALSE(m->flag);
    EXPECT_TRUE(m->weight.isNull()) << "a string where a number belongs reads as nothing, without refusal";
}

// ---- refusals ---------------------------------------------------------------------------------------------

TEST_F(KeyedArchiveTest, MalformedArchivesAreRefusedWithAReason) {
    const PropertyList arrayClass = classDescription("NSArray");
    // Each message names the slot where decoding stopped. In the longer cycle slot 1 leads to 3
    // and 3 back to 1, so 1 is reported. The short UUID has 15 bytes where 16 are needed. In the
    // index set, 00 32 gives a complete range, but E8 has its top bit set and no byte follows; the
    // message names slot 1, the set, not slot 2 with its data.
    const struct {
        const char* name;
        PropertyList archive;
        const char* error;
    } cases[] = {
        {"cycle", archiveOf({"$null", PlistDictionary{{"NS.objects", PlistArray{PlistUid{1}}}, {"$class", PlistUid{2}}}, arrayClass}),
         "reference cycle through object 1"},
        {"longer cycle",
         archiveOf({"$null", PlistDictionary{{"NS.objects", PlistArray{PlistUid{3}}}, {"$class", PlistUid{2}}}, arrayClass,
                    PlistDictionary{{"NS.objects", PlistArray{PlistUid{1}}}, {"$class", PlistUid{2}}}}),
         "reference cycle through object 1"},
        {"program-object cycle",
         archiveOf({"$null", PlistDictionary{{"content", PlistUid{1}}, {"$class", PlistUid{2}}}, classDescription("Box")}),
         "reference cycle through object 1"},
        {"UID out of range",
         archiveOf({"$null", PlistDictionary{{"NS.objects", PlistArray{PlistUid{9}}}, {"$class", PlistUid{2}}}, arrayClass}),
         "object reference 9 is outside the archive's 3 objects"},
        {"root out of range", archiveOf({"$null"}, 1), "object reference 1 is outside the archive's 1 objects"},
        {"class out of range", archiveOf({"$null", PlistDictionary{{"$class", PlistUid{5}}}}),
         "object 1 refers to a class outside the archive"},
        {"no class", archiveOf({"$null", PlistDictionary{{"NS.objects", PlistArray{}}}}), "object 1 has no class"},
        {"unknown class", archiveOf({"$null", PlistDictionary{{"$class", PlistUid{2}}}, classDescription("Gadget")}),
         "class \"Gadget\" is not among the allowed classes"},
        {"short UUID",
         archiveOf({"$null", PlistDictionary{{"NS.uuidbytes", PlistData(15, 1)}, {"$class", PlistUid{2}}}, classDescription("NSUUID")}),
         "object 1 is a malformed NSUUID"},
        {"bad point text",
         archiveOf({"$null", PlistDictionary{{"NS.pointval", "{1, 2, 3}"}, {"NS.special", 1}, {"$class", PlistUid{2}}},
                    classDescription("NSValue")}),
         "object 1 is a malformed NSValue"},
        {"index set varint past the end",
         archiveOf({"$null", PlistDictionary{{"NSRangeCount", 2}, {"NSRangeData", PlistUid{2}}, {"$class", PlistUid{3}}},
                    PlistData{0x00, 0x32, 0xE8}, classDescription("NSIndexSet")}),
         "object 1 is a malformed NSIndexSet"},
        {"date object", archiveOf({"$null", PlistDate{}}), "object 1 is a date, which is no archived object"},
        {"no $archiver", PlistDictionary{{"$top", PlistDictionary{{"root", PlistUid{1}}}}, {"$objects", PlistArray{"$null"}}},
         "not a keyed archive: \"$archiver\" is missing or not NSKeyedArchiver"},
        {"no $null", archiveOf({"x", "y"}), "not a keyed archive: \"$objects\" is missing or does not start with \"$null\""},
        {"not a dictionary", PlistArray{}, "not a keyed archive: the root is not a dictionary"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(refusal(c.archive), c.error) << c.name;
        // The same refusal after a trip through the binary form.
        const PlistData bytes = c.archive.toBinary();
        // The binary writer and parser must carry odd references and dates through untouched, so
        // that the archive checks, not the parser, produce the same message.
        const auto r = KeyedUnarchiver::unarchive(std::span<const std::uint8_t>(bytes), allowingEverything());
        EXPECT_FALSE(r) << c.name;
        EXPECT_EQ(r.error, c.error) << c.name;
    }
}

TEST_F(KeyedArchiveTest, AllowListsApplyPerCall) {
    auto inner = std::make_shared<Box>();
    inner->content = 7;
    auto outer = std::make_shared<Box>();
    outer->content = inner;
    // The structure is an array of a box and 3, where the box holds a box that holds 7. Reading it
    // takes exactly three classes: array, number and Box. The cases below leave out one of the
    // first two in turn.
    const PlistData data = *KeyedArchiver::archivedData(ArchiveValue::ArrayType{outer, 3}).data;
    const std::span<const std::uint8_t> bytes(data);

    EXPECT_TRUE(KeyedUnarchiver::unarchive(bytes, allowing({archive_class::Array, archive_class::Number, "Box"})));
    EXPECT_EQ(KeyedUnarchiver::unarchive(bytes, allowing({archive_class::Number, "Box"})).error,
              "class \"NSArray\" is not among the allowed classes");
    EXPECT_EQ(KeyedUnarchiver::unarchive(bytes, allowing({archive_class::Array, "Box"})).error,
              "class \"NSNumber\" is not among the allowed classes");

    // The box's coder allows only numbers and boxes inside it, whatever the caller allows.
    auto stringBox = std::make_shared<Box>();
    stringBox->content = "text";
    const auto r = KeyedUnarchiver::unarchive(KeyedArchiver::archivedPropertyList(stringBox), allowingEverything());
    EXPECT_EQ(r.error, "class \"NSString\" is not among the allowed classes");

    // An object shared between two places is checked in each.
    auto shared = std::make_shared<Marker>();
    auto holder = std::make_shared<Box>();
    holder->content = shared;
    // The marker is first decoded as an array element, where it is allowed. The second reference
    // sits inside a box, which admits numbers and boxes only, so an already decoded object must be
    // checked again before it is reused.
    const auto s = KeyedUnarchiver::unarchive(
        KeyedArchiver::archivedPropertyList(ArchiveValue::ArrayType{shared, holder}), allowingEverything());
    EXPECT_EQ(s.error, "class \"Marker\" is not among the allowed classes");
}

TEST_F(KeyedArchiveTest, ClassNamesCanBeMapped) {
    auto m = std::make_shared<Marker>();
    m->state = 9;
    PropertyList archive = KeyedArchiver::archivedPropertyList(m);
    // Renames just "$classname" and leaves the "$classes" list as it was, so the refusal below
    // shows which of the two the decoder goes by. Objects without that key are skipped.
    for (auto& o : archive.get("$objects")->mutableArray())
        if (o.get("$classname")) o.set("$classname", "OldMarker");
    EXPECT_EQ(refusal(archive), "class \"OldMarker\" is not among the allowed classes");
    // Lists the new name and not the archived one: the map is applied before the allow list is
    // consulted.
    auto options = allowing({"Marker", archive_class::Number});
    options.classNameMap = {{"OldMarker", "Marker"}};
    const auto r = KeyedUnarchiver::unarchive(archive, options);
    ASSERT_TRUE(r) << r.error;
    EXPECT_EQ(r.value->asObject<Marker>()->state, 9);
}

TEST_F(KeyedArchiveTest, TruncatedOversizedAndDeepInputIsRefused) {
    for (const char* file : {"NSIndexSet-ManyRanges.archive", "NSKeyedUnarchiver-ArrayTest.plist"}) {
        const PlistData full = readFixture(file);
        // Also guards the subtraction below: sizes are unsigned, so for a file shorter than 20
        // bytes it would wrap round to a huge length.
        ASSERT_GT(full.size(), 20u) << file;
        for (std::size_t n : {std::size_t{0}, std::size_t{8}, full.size() / 3, full.size() / 2, full.size() - 20}) {
            const auto r = KeyedUnarchiver::unarchive(std::span<const std::uint8_t>(full.data(), n), allowing(kAllBuiltins));
            EXPECT_FALSE(r) << file << " cut to " << n;
            EXPECT_FALSE(r.error.empty());
        }
    }

    const PlistData data = readFixture("NSIndexSet-ManyRanges.archive");
    UnarchiveOptions small = allowing(kAllBuiltins);
    // One byte below the file's size is the tightest limit that must refuse it. The message quotes
    // both numbers, so replacing the fixture means changing the text.
    small.maxBytes = data.size() - 1;
    EXPECT_EQ(KeyedUnarchiver::unarchive(std::span<const std::uint8_t>(data), small).error,
              "archive of 364 bytes exceeds the limit of 363 bytes");

    ArchiveValue nested = 1;
    // Wraps the number in 20 arrays, which makes 21 levels because the number counts as one. That
    // is why a limit of 21 just suffices further down.
    for (int i = 0; i < 20; ++i) nested = ArchiveValue::ArrayType{nested};
    UnarchiveOptions shallow = allowing(kAllBuiltins);
    shallow.maxDepth = 10;
    EXPECT_EQ(KeyedUnarchiver::unarchive(KeyedArchiver::archivedPropertyList(nested), shallow).error,
              "objects nested deeper than 10 levels");
    shallow.maxDepth = 21;
    EXPECT_TRUE(KeyedUnarchiver::unarchive(KeyedArchiver::archivedPropertyList(nested), shallow));
}

TEST_F(KeyedArchiveTest, ArchivingAnUnregisteredClassFails) {
    struct Stranger {};
    // The unregistered object sits inside an array, so the error has to travel up from a nested
    // element to the result.
    const auto r = KeyedArchiver::archivedData(ArchiveValue::ArrayType{1, std::make_shared<Stranger>()});
    EXPECT_FALSE(r);
    // A search from position 0 that returns 0 means the message starts with this text. What
    // follows it is left unchecked.
    EXPECT_EQ(r.error.rfind("no archive class is registered for ", 0), 0u) << r.error;
}

// An object referred to from many places counts at each of them: a small archive whose references
// all lead to one large array is refused once it would expand beyond the object limit.
TEST_F(KeyedArchiveTest, SharedReferencesCountWhereverTheyAreReached) {
    ArchiveValue::ArrayType numbers;
    for (int i = 0; i < 5000; ++i) numbers.emplace_back(i);
    // The outer array gives the builder a root with a single reference, which it then repeats.
    const auto one = KeyedArchiver::archivedData(ArchiveValue::ArrayType{ArchiveValue(numbers)});
    ASSERT_TRUE(one) << one.error;
    UnarchiveOptions options;
    options.allowedClasses = {archive_class::Array, archive_class::Number};

    // 400 references stand for 400 times 5000, or 2,000,000 numbers, and still read. 1000 stand
    // for 5,000,000 and are refused, so the default limit has to lie between the two.
    const struct {
        std::size_t references;
        bool reads;
    } cases[] = {{100, true}, {400, true}, {1000, false}, {100000, false}};
    for (const auto& c : cases) {
        const auto bytes = nw::test::withRootArrayRepeated(*one.data, c.references);
        // Confirms that the input stays small, at no more than about three bytes per added
        // reference, so the refusal cannot be put down to the size in bytes.
        EXPECT_LT(bytes.size(), 80'000 + 3 * c.references);
        const auto start = std::chrono::steady_clock::now();
        const auto r = KeyedUnarchiver::unarchive(bytes, options);
        // Fully expanding the last case would mean 500 million elements, so the time bound fails
        // if the limit is checked only after the work is done. The factor allows for slower
        // sanitizer builds.
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                  0.5 * nw::test::kSanitizerSlowdown)
            << c.references;
        EXPECT_EQ(static_cast<bool>(r), c.reads) << c.references << ": " << r.error;
        if (r) {
            ASSERT_EQ(r.value->asArray()->size(), c.references);
            EXPECT_EQ(r.value->asArray()->back().asArray()->size(), 5000u);
        } else {
            // Looks for one word only, so that an unrelated refusal is not mistaken for the
            // expansion limit.
            EXPECT_NE(r.error.find("expand"), std::string::npos) << r.error;
        }
    }
    // The limit is the caller's.
    options.maxObjects = 1000;
    // With a limit of 1000 a single reference to the 5000 numbers is already too much, without any
    // repetition.
    const auto small = KeyedUnarchiver::unarchive(*one.data, options);
    EXPECT_FALSE(small);
    EXPECT_NE(small.error.find("5000 elements"), std::string::npos) << small.error;
}
