/*
 * Gives the shared archive registry an encoder and a decoder for each of four point classes,
 * stored field by field under fixed keys. Each class is looked up by its archive name first, so a
 * repeated call adds nothing and a coder already registered stays in force. The encoder and
 * decoder of a class must agree on keys, since the key is what ties a stored value to its member.
 */
#include "presets/PresetPointArchiving.h"

#include "platform/KeyedArchive.h"
#include "settings/Angle.h"
#include "settings/Breakpoint.h"
#include "settings/Handle.h"
#include "settings/RulerPoint.h"
#include "settings/ToolTypes.h"

namespace nw {

using platform::ArchiveValue;
using platform::KeyedArchiver;
using platform::KeyedUnarchiver;

void registerArchivedPointClasses() {
    auto& registry = platform::ArchiveClassRegistry::shared();
    if (!registry.byName(Breakpoint::archiveClassName)) {
        registry.add<Breakpoint>(
            Breakpoint::archiveClassName, [](const Breakpoint& p, KeyedArchiver& c) { c.encodePoint(p.coordinate, "coordinate"); },
            [](KeyedUnarchiver& c) {
                auto p = std::make_shared<Breakpoint>(c.decodePoint("coordinate"));
                // The archive carries the coordinate alone, so sizeScale is cleared here instead
                // of keeping whatever the constructor gave it.
                p->sizeScale.reset();
                return p;
            });
    }
    if (!registry.byName(Handle::archiveClassName)) {
        // Handle is added with Breakpoint as its base but has its own decoder, so a stored handle
        // comes back as a Handle.
        registry.add<Handle, Breakpoint>(
            Handle::archiveClassName, [](const Handle& p, KeyedArchiver& c) { c.encodePoint(p.coordinate, "coordinate"); },
            [](KeyedUnarchiver& c) {
                auto p = std::make_shared<Handle>(c.decodePoint("coordinate"));
                p->sizeScale.reset();
                return p;
            },
            {Breakpoint::archiveClassName, "NSObject"});
    }
    if (!registry.byName(Angle::archiveClassName)) {
        registry.add<Angle>(
            Angle::archiveClassName,
            [](const Angle& a, KeyedArchiver& c) {
                c.encodeInt(rawValue(a.state), "state");
                // An angle without degrees still writes the key, holding an empty ArchiveValue.
                c.encodeObject(a.theta ? ArchiveValue(*a.theta) : ArchiveValue(), "theta");
            },
            [](KeyedUnarchiver& c) {
                const auto state = enumFromRawValue<GridRulersAngleState>(c.decodeInt("state"));
                const ArchiveValue theta = c.decodeNumberObject("theta");
                std::optional<double> degrees;
                // A boolean under "theta" leaves the angle without degrees instead of being taken
                // as a number.
                if (theta.kind() != ArchiveValue::Kind::Boolean) degrees = theta.asDouble();
                return std::make_shared<Angle>(state.value_or(GridRulersAngleState::None), degrees);
            });
    }
    if (!registry.byName(RulerPoint::archiveClassName)) {
        registry.add<RulerPoint>(
            RulerPoint::archiveClassName,
            [](const RulerPoint& p, KeyedArchiver& c) {
                // The position is stored as "coordinate", not under its member name; the decoder
                // reads that same key.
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
}

}  // namespace nw
