/*
 * Turns a payload into JSON text and back, with kKinds as the one table that names the kinds in
 * both directions.
 */
#include "panel/presets/PresetTransferPayload.h"

#include <array>
#include <utility>

#include "platform/Json.h"

namespace nw {

namespace {
// A new Kind needs its pair here, or rawValue gives an empty name for it.
constexpr std::array<std::pair<std::string_view, PresetTransferPayload::Kind>, 2> kKinds{{
    {"preset", PresetTransferPayload::Kind::preset},
    {"group", PresetTransferPayload::Kind::group},
}};
}  // namespace

std::string_view PresetTransferPayload::rawValue(Kind kind) {
    for (const auto& [raw, k] : kKinds)
        if (k == kind) return raw;
    return {};
}

std::optional<PresetTransferPayload::Kind> PresetTransferPayload::kindFromRawValue(std::string_view raw) {
    for (const auto& [name, k] : kKinds)
        if (name == raw) return k;
    return std::nullopt;
}

// A title with invalid UTF-8 reads back changed, so the payload then differs from the one sent.
std::string PresetTransferPayload::jsonText() const {
    platform::JsonValue object = platform::JsonValue::object();
    object["id"] = id.string();
    object["title"] = title;
    object["kind"] = std::string(rawValue(kind));
    // A title that is no valid UTF-8 cannot be written as JSON; the replacement keeps the drag.
    return object.dump(-1, ' ', false, platform::JsonValue::error_handler_t::replace);
}

std::optional<PresetTransferPayload> PresetTransferPayload::fromJsonText(std::string_view text) {
    // No result is tested here: each require call has to end the decoding when its key is missing
    // or malformed.
    return platform::decodeJson(text, [](const platform::JsonDecoder& d) {
        d.requireObject();
        PresetTransferPayload p;
        p.id = platform::Uuid(d.requireUuid("id"));
        p.title = d.requireString("title");
        p.kind = d.requireStringEnum("kind", kKinds);
        return p;
    });
}

}  // namespace nw
