/*
 * Registers, for each archived point class, how its fields are written to a keyed archive and how
 * an object is rebuilt from them. The functions go into the shared registry under the class's
 * archive name, so registration has to come before any archiving. Break points and handles store
 * just their coordinate, while angles and ruler points also store a state that decoding maps to a
 * usable case.
 */
#include "settings/PointArchiving.h"

#include <mutex>

#include "platform/KeyedArchive.h"
#include "settings/Angle.h"
#include "settings/Breakpoint.h"
#include "settings/Handle.h"
#include "settings/RulerPoint.h"

namespace nw {

namespace {
using platform::ArchiveClassRegistry;
using platform::ArchiveValue;
using platform::KeyedArchiver;
using platform::KeyedUnarchiver;

void encodeCoordinate(const Breakpoint& p, KeyedArchiver& c) { c.encodePoint(p.coordinate, "coordinate"); }

// A decoded break point has no size scale until an editor gives it one.
template <class T>
std::shared_ptr<T> decodeCurvePoint(KeyedUnarchiver& c) {
    auto p = std::make_shared<T>();
    p->sizeScale.reset();
    p->coordinate = c.decodePoint("coordinate");
    return p;
}

void registerAll() {
    auto& registry = ArchiveClassRegistry::shared();
    registry.add<Breakpoint>(Breakpoint::archiveClassName, encodeCoordinate, decodeCurvePoint<Breakpoint>);
    // The trailing names give the handle's superclasses, nearest first.
    registry.add<Handle, Breakpoint>(
        Handle::archiveClassName, [](const Handle& h, KeyedArchiver& c) { encodeCoordinate(h, c); },
        decodeCurvePoint<Handle>, {Breakpoint::archiveClassName, "NSObject"});
    registry.add<Angle>(
        Angle::archiveClassName,
        [](const Angle& a, KeyedArchiver& c) {
            c.encodeInt(rawValue(a.state), "state");
            // An angle without theta still gets the key, with an empty value under it.
            c.encodeObject(a.theta ? ArchiveValue(*a.theta) : ArchiveValue(), "theta");
        },
        [](KeyedUnarchiver& c) {
            auto a = std::make_shared<Angle>();
            // A raw state that names no case becomes None, so it does not cost the rest of the
            // archive.
            a->state = enumFromRawValue<GridRulersAngleState>(c.decodeInt("state")).value_or(GridRulersAngleState::None);
            a->theta = c.decodeNumberObject("theta").asDouble();
            return a;
        });
    registry.add<RulerPoint>(
        RulerPoint::archiveClassName,
        [](const RulerPoint& p, KeyedArchiver& c) {
            // The position goes under the key "coordinate", as in the JSON form. Radius and alpha
            // are not stored: a decoded point has 0 for both until updateAppearance() runs.
            c.encodePoint(p.position, "coordinate");
            c.encodePoint(p.direction, "direction");
            c.encodeInt(static_cast<int>(p.state), "state");
        },
        [](KeyedUnarchiver& c) {
            auto p = std::make_shared<RulerPoint>();
            p->position = c.decodePoint("coordinate");
            p->direction = c.decodePoint("direction");
            p->state = RulerPoint::storedState(c.decodeInt("state"));
            return p;
        });
}
}  // namespace

void registerPointArchiveClasses() {
    // Threads that arrive during the first registration wait until it has finished.
    static std::once_flag once;
    std::call_once(once, registerAll);
}

}  // namespace nw
