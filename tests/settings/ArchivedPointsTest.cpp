/*
 * Checks that break points, handles, angles and ruler points survive being stored by two routes, a
 * keyed archive and JSON text, and pins down what each route drops, refuses or resets. The fixture
 * registers the archive classes before each test, and its two round-trip helpers write an object
 * and read it straight back. Most tests set fields to values unlike the initial ones, so that a
 * field which is not stored shows up as reset after the trip. Hand-built archives and JSON texts
 * then cover input that the encoders would not write themselves.
 */
#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/KeyedArchive.h"
#include "settings/Angle.h"
#include "settings/Breakpoint.h"
#include "settings/Handle.h"
#include "settings/PointArchiving.h"
#include "settings/RulerPoint.h"

namespace nw {
namespace {

using platform::ArchiveValue;
using platform::KeyedArchiver;
using platform::KeyedUnarchiver;
using platform::Point;
using State = RulerPoint::State;

// The helpers are static and hold no state, so the registration in SetUp is the one thing a test
// depends on before it archives anything.
class ArchivedPoints : public ::testing::Test {
protected:
    // Runs before each test, so the same classes are registered many times in one process and the
    // registration has to tolerate that.
    void SetUp() override { registerPointArchiveClasses(); }

    // Archives a value and reads it back with an allow-list of arrays, numbers and the names in
    // pointArchiveClassNames. Failures are reported with EXPECT, because ASSERT can only return
    // from a void function.
    static platform::UnarchiveResult roundTrip(const ArchiveValue& root) {
        const platform::ArchiveResult archived = KeyedArchiver::archivedData(root);
        EXPECT_TRUE(archived) << archived.error;
        platform::UnarchiveOptions options;
        options.allowedClasses = {platform::archive_class::Array, platform::archive_class::Number};
        for (const char* name : pointArchiveClassNames) options.allowedClasses.emplace_back(name);
        return KeyedUnarchiver::unarchive(*archived.data, options);
    }

    // A failed read is reported here and handed back as a null pointer, which a caller has to
    // check before it looks at fields.
    template <class T>
    static std::shared_ptr<T> archiveRoundTrip(const std::shared_ptr<T>& object) {
        const auto r = roundTrip(ArchiveValue(object));
        EXPECT_TRUE(r) << r.error;
        return r ? r.value->asObject<T>() : nullptr;
    }

    // Takes the object itself rather than a pointer. T::fromJson yields a shared pointer inside an
    // optional result, which is unwrapped here, with null standing for text that did not decode.
    template <class T>
    static std::shared_ptr<T> jsonRoundTrip(const T& object) {
        const auto text = platform::encodeJson(object);
        EXPECT_TRUE(text);
        auto decoded = platform::decodeJson(*text, T::fromJson);
        return decoded ? *decoded : nullptr;
    }
};

// The keyed archive of a ruler point with `raw` stored under "state", as any writer may have left it.
platform::PropertyList rulerPointArchiveWithState(std::int64_t raw) {
    // Starts from a real archive of a default point, so everything but the state stays well formed
    // and a test sees the effect of the raw number alone.
    platform::PropertyList archive = KeyedArchiver::archivedPropertyList(ArchiveValue(std::make_shared<RulerPoint>()));
    for (platform::PropertyList& object : archive["$objects"].mutableArray())
        if (object.isDictionary() && object.contains("state")) object.set("state", static_cast<long long>(raw));
    return archive;
}

// The values here are the baseline for the round-trip tests: a field that is not stored comes back
// as one of these, except where a test says otherwise.
TEST_F(ArchivedPoints, InitialValues) {
    Breakpoint b;
    EXPECT_EQ(b.sizeScale, 17.0);
    EXPECT_FALSE(b.mapScale);
    EXPECT_EQ(b.coordinate, Point(0, 0));
    Handle h;
    EXPECT_EQ(h.lineLength, 1.0);
    EXPECT_FALSE(h.lineSelected);
    EXPECT_EQ(h.sizeScale, 17.0);
    Angle a;
    EXPECT_EQ(a.state, GridRulersAngleState::None);
    EXPECT_FALSE(a.theta);
    RulerPoint r;
    EXPECT_EQ(r.state, State::Hidden);
    EXPECT_EQ(r.radius, 0);
    EXPECT_EQ(r.alpha, 0);
}

// Scaling multiplies the coordinate by the map's size: 0.5 * 200 = 100 and 0.25 * 100 = 25. With a
// size scale of 17 the view point lies 10 further along both axes, at (110, 35).
TEST_F(ArchivedPoints, ViewPoint) {
    Breakpoint b;
    b.coordinate = {0.5, 0.25};
    b.mapScale = platform::Size(200, 100);
    b.sizeScale = 17;
    EXPECT_EQ(b.viewPoint(), Point(110, 35));
    EXPECT_EQ(b.scaledPoint(), Point(100, 25));
}

// Hidden sets the alpha to 0 but leaves the radius at 9, while the two LEGACY states touch neither
// value.
TEST_F(ArchivedPoints, UpdateAppearance) {
    const struct {
        State state;
        double radius, alpha;
    } cases[] = {
        {State::RepositionHover, 2.5, 0.8}, {State::RepositionDrag, 2.5, 0.8}, {State::Locked, 2.5, 1.0},
        {State::DrawingStart, 2.5, 0.2},    {State::Hidden, 9.0, 0},           {State::Initialising, 4.0, 0.5},
        {State::Detected, 4.0, 1.0},        {State::LockedHandler, 4.0, 0.8},  {State::Calculating, 1.5, 1.0},
        {State::LEGACY_Spline, 9.0, 0.7},   {State::LEGACY_ElipseLocked, 9.0, 0.7},
    };
    for (const auto& c : cases) {
        // A new point for each row, so that nothing set for the previous state can pass for a kept
        // value.
        RulerPoint p;
        p.radius = 9.0;  // "kept" shows as 9 / 0.7
        p.alpha = 0.7;
        p.state = c.state;
        p.updateAppearance();
        EXPECT_EQ(p.radius, c.radius) << static_cast<int>(c.state);
        EXPECT_EQ(p.alpha, c.alpha) << static_cast<int>(c.state);
    }
}

// The two routes differ in one respect: the archive leaves the size scale empty, whereas JSON
// brings back the initial 17.
TEST_F(ArchivedPoints, BreakpointAndHandleKeepOnlyTheirCoordinate) {
    auto b = std::make_shared<Breakpoint>(Point(0.25, 0.75));
    b->selected = true;
    b->mapScale = platform::Size(10, 10);
    auto fromArchive = archiveRoundTrip(b);
    ASSERT_TRUE(fromArchive);
    EXPECT_EQ(fromArchive->coordinate, Point(0.25, 0.75));
    EXPECT_FALSE(fromArchive->sizeScale);  // no size scale from the archive
    EXPECT_FALSE(fromArchive->selected);
    EXPECT_FALSE(fromArchive->mapScale);
    auto fromJson = jsonRoundTrip(*b);
    EXPECT_EQ(fromJson->coordinate, Point(0.25, 0.75));
    EXPECT_EQ(fromJson->sizeScale, 17.0);
    EXPECT_EQ(platform::encodeJson(*b), std::string(R"({"coordinate":[0.25,0.75]})"));

    auto h = std::make_shared<Handle>(Point(0.5, 0.1));
    h->lineLength = 4;
    h->lineSelected = true;
    auto handleBack = archiveRoundTrip(h);
    ASSERT_TRUE(handleBack);
    EXPECT_EQ(handleBack->coordinate, Point(0.5, 0.1));
    EXPECT_EQ(handleBack->lineLength, 1.0);
    EXPECT_FALSE(handleBack->lineSelected);
    // The cast selects the encoding of the base type. Equal texts show that a handle adds nothing
    // to the JSON, so its line length of 4 is lost and reads back as 1.
    EXPECT_EQ(platform::encodeJson(*h), platform::encodeJson(static_cast<const Breakpoint&>(*h)));
    auto handleJson = jsonRoundTrip(*h);
    EXPECT_EQ(handleJson->lineLength, 1.0);
    EXPECT_EQ(handleJson->coordinate, Point(0.5, 0.1));
}

TEST_F(ArchivedPoints, ArrayOfHandlesArchivesUnderTheSubclassName) {
    HandleList handles{std::make_shared<Handle>(Point(0.1, 0.2)), std::make_shared<Handle>(Point(0.3, 0.4))};
    const auto r = roundTrip(ArchiveValue::arrayOf(handles));
    ASSERT_TRUE(r) << r.error;
    const auto back = r.value->asArrayOf<Handle>();
    ASSERT_TRUE(back);
    EXPECT_EQ((*back)[1]->coordinate, Point(0.3, 0.4));
    EXPECT_TRUE(r.value->asArrayOf<Breakpoint>());  // a handle also reads as a break point
    EXPECT_EQ((*r.value->asArray())[0].className(), "Handle");
}

// A missing theta is left out of the JSON altogether instead of being written as null.
TEST_F(ArchivedPoints, AngleThetaAbsentOrPresent) {
    auto absent = std::make_shared<Angle>(GridRulersAngleState::Enabled, std::nullopt);
    auto back = archiveRoundTrip(absent);
    EXPECT_EQ(back->state, GridRulersAngleState::Enabled);
    EXPECT_FALSE(back->theta);
    EXPECT_EQ(platform::encodeJson(*absent), std::string(R"({"state":2})"));
    EXPECT_FALSE(jsonRoundTrip(*absent)->theta);

    auto present = std::make_shared<Angle>(GridRulersAngleState::Editing, 37.5);
    EXPECT_EQ(archiveRoundTrip(present)->theta, 37.5);
    EXPECT_EQ(jsonRoundTrip(*present)->theta, 37.5);
    auto copy = present->copy();
    EXPECT_NE(copy.get(), present.get());
    EXPECT_EQ(copy->theta, 37.5);
    EXPECT_EQ(copy->state, GridRulersAngleState::Editing);
}

// The state is required and must be a known number, so 7 and a missing key both fail. Theta may be
// missing or null, but text in its place refuses the whole object.
TEST_F(ArchivedPoints, AngleJsonRules) {
    const auto decode = [](const char* text) { return platform::decodeJson(text, Angle::fromJson); };
    EXPECT_FALSE(decode(R"({"state":7})"));
    EXPECT_FALSE(decode(R"({"theta":3})"));
    EXPECT_FALSE(decode(R"({"state":1,"theta":"north"})"));
    const auto nullTheta = decode(R"({"state":1,"theta":null})");
    ASSERT_TRUE(nullTheta);
    EXPECT_FALSE((*nullTheta)->theta);
}

TEST_F(ArchivedPoints, RulerPointRoundTrips) {
    auto p = std::make_shared<RulerPoint>();
    p->position = {120.5, -3};
    p->direction = {0.6, 0.8};
    p->state = State::LockedHandler;
    p->updateAppearance();
    p->isColliding = true;
    // Both routes have to agree field by field, so one set of checks runs over the two results.
    for (const auto& back : {archiveRoundTrip(p), jsonRoundTrip(*p)}) {
        ASSERT_TRUE(back);
        EXPECT_EQ(back->position, Point(120.5, -3));
        EXPECT_EQ(back->direction, Point(0.6, 0.8));
        EXPECT_EQ(back->state, State::LockedHandler);
        // For this state updateAppearance gives a radius of 4 and an alpha of 0.8, yet neither is
        // stored: code that shows a decoded point must call it again.
        EXPECT_EQ(back->radius, 0);  // decoding does not update the appearance
        EXPECT_EQ(back->alpha, 0);
        EXPECT_FALSE(back->isColliding);
    }
    // The position is written under the key "coordinate", and the state as its raw number.
    EXPECT_EQ(platform::encodeJson(*p), std::string(R"({"coordinate":[120.5,-3],"direction":[0.6,0.8],"state":12})"));
}

// The archive route accepts any number and turns an unknown one such as 42 into Hidden, while JSON
// refuses it. Numbers that JSON does take lead to the same state by both routes.
TEST_F(ArchivedPoints, RulerPointLegacyAndOutOfRangeStates) {
    const struct {
        std::int64_t raw;
        State archived;
        bool jsonDecodes;
    } cases[] = {
        {5, State::Hidden, true}, {4, State::Hidden, true},   {8, State::Hidden, true},
        {3, State::DrawingStart, true}, {13, State::Calculating, true}, {42, State::Hidden, false},
        {-1, State::Hidden, false},
    };
    for (const auto& c : cases) {
        platform::UnarchiveOptions options;
        options.allowedClasses = {"RulerPoint"};
        const auto r = KeyedUnarchiver::unarchive(rulerPointArchiveWithState(c.raw), options);
        ASSERT_TRUE(r) << r.error;
        const auto point = r.value->asObject<RulerPoint>();
        EXPECT_EQ(point->state, c.archived) << c.raw;
        EXPECT_EQ(point->radius, 0);
        EXPECT_EQ(point->alpha, 0);

        // Put together by hand, since the encoder starts from a State and could not be given a
        // number such as 42.
        const std::string json = R"({"coordinate":[1,2],"direction":[0,1],"state":)" + std::to_string(c.raw) + "}";
        const auto decoded = platform::decodeJson(json, RulerPoint::fromJson);
        EXPECT_EQ(decoded.has_value(), c.jsonDecodes) << c.raw;
        if (decoded) {
            EXPECT_EQ((*decoded)->state, c.archived);
            EXPECT_EQ((*decoded)->alpha, 0);
        }
    }
}

// A coordinate must be an array with both numbers, and a ruler point also needs its direction.
// Unknown keys are ignored.
TEST_F(ArchivedPoints, JsonRequiredKeys) {
    EXPECT_FALSE(platform::decodeJson(R"({})", Breakpoint::fromJson));
    EXPECT_FALSE(platform::decodeJson(R"({"coordinate":[1]})", Breakpoint::fromJson));
    EXPECT_FALSE(platform::decodeJson(R"({"coordinate":{"x":1,"y":2}})", Handle::fromJson));
    EXPECT_FALSE(platform::decodeJson(R"({"coordinate":[1,2],"state":2})", RulerPoint::fromJson));
    EXPECT_TRUE(platform::decodeJson(R"({"coordinate":[1,2],"extra":true})", Handle::fromJson));
}

// The archive itself is valid. It is refused because its class is missing from the allow-list,
// even though two other names are listed.
TEST_F(ArchivedPoints, ArchiveNamingAnotherClassIsRefused) {
    auto angle = std::make_shared<Angle>(GridRulersAngleState::Disabled, 10.0);
    const auto data = KeyedArchiver::archivedData(ArchiveValue(angle));
    platform::UnarchiveOptions options;
    options.allowedClasses = {"RulerPoint", "BreakPoint"};
    EXPECT_FALSE(KeyedUnarchiver::unarchive(*data.data, options));
}

// Lists compare the pointers they hold, so two default points with equal fields still make unequal
// lists.
TEST_F(ArchivedPoints, EqualityIsIdentity) {
    auto a = std::make_shared<RulerPoint>();
    auto b = std::make_shared<RulerPoint>();
    RulerPointList one{a}, same{a}, other{b};
    EXPECT_EQ(one, same);
    EXPECT_NE(one, other);
}

}  // namespace
}  // namespace nw
