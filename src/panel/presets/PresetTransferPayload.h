#pragma once
// What a drag in the preset list carries: the dragged preset's or folder's id, its title at the
// moment the drag began (no drop reads it) and what it is. It travels as compact JSON text
// {"id", "title", "kind"} under the plain-text type, so that other applications can take it and
// the list can take plain text from them.
#include <optional>
#include <string>
#include <string_view>

#include "platform/Uuid.h"

namespace nw {

struct PresetTransferPayload {
    enum class Kind { preset, group };

    platform::Uuid id;
    std::string title;
    Kind kind = Kind::preset;

    // "preset" and "group"; any other text gives no kind.
    static std::string_view rawValue(Kind kind);
    static std::optional<Kind> kindFromRawValue(std::string_view raw);

    std::string jsonText() const;
    // Needs all three keys, a UUID text and a known kind; nothing otherwise.
    static std::optional<PresetTransferPayload> fromJsonText(std::string_view text);

    friend bool operator==(const PresetTransferPayload&, const PresetTransferPayload&) = default;
};

}  // namespace nw
