#pragma once
// One element of the preset list: a named preset or a folder.
//
// Copies share the payload until one of them is changed through a non-const accessor, which
// first makes its own copy: a list of thousands of presets is copied in an instant (the store,
// the panel and its model each keep one). A reference from a non-const accessor is therefore
// used before the entry is copied again, never kept across such a copy.
//
// JSON: {"preset": {"_0": preset}} or {"group": {"_0": folder}}. On reading, keys other than
// "preset" and "group" are ignored, exactly one of the two must be there, and in its object "_0"
// is required while other keys are ignored.
#include <memory>
#include <variant>
#include <vector>

#include "platform/Json.h"
#include "platform/Uuid.h"
#include "presets/PresetDataSnapshot.h"
#include "presets/PresetGroup.h"

namespace nw {

class PresetListEntry {
public:
    enum class Kind { preset, group };

    static PresetListEntry preset(PresetDataSnapshot p) { return PresetListEntry(std::move(p)); }
    static PresetListEntry group(PresetGroup g) { return PresetListEntry(std::move(g)); }

    // A moved-from entry still holds its payload (shared with the entry it moved to).
    PresetListEntry(const PresetListEntry&) = default;
    PresetListEntry(PresetListEntry&& other) noexcept : payload_(other.payload_) {}
    PresetListEntry& operator=(const PresetListEntry&) = default;
    PresetListEntry& operator=(PresetListEntry&& other) noexcept {
        payload_ = other.payload_;
        return *this;
    }

    Kind kind() const { return payload_->index() == 0 ? Kind::preset : Kind::group; }
    bool isPreset() const { return kind() == Kind::preset; }
    bool isGroup() const { return kind() == Kind::group; }

    // The payload; asking for the other case is a programming error (std::bad_variant_access).
    const PresetDataSnapshot& presetValue() const { return std::get<PresetDataSnapshot>(*payload_); }
    PresetDataSnapshot& presetValue() { return std::get<PresetDataSnapshot>(ownPayload()); }
    const PresetGroup& groupValue() const { return std::get<PresetGroup>(*payload_); }
    PresetGroup& groupValue() { return std::get<PresetGroup>(ownPayload()); }

    // The payload's id.
    const platform::Uuid& id() const;

    platform::JsonValue toJson() const;
    static PresetListEntry fromJson(const platform::JsonDecoder& d);

    // A list of entries is a JSON array in list order.
    static platform::JsonValue listToJson(const std::vector<PresetListEntry>& entries);
    static std::vector<PresetListEntry> listFromJson(const platform::JsonDecoder& d);

private:
    using Payload = std::variant<PresetDataSnapshot, PresetGroup>;
    explicit PresetListEntry(PresetDataSnapshot p) : payload_(std::make_shared<Payload>(std::move(p))) {}
    explicit PresetListEntry(PresetGroup g) : payload_(std::make_shared<Payload>(std::move(g))) {}

    // The payload for changing: copied first while another entry shares it.
    Payload& ownPayload() {
        if (payload_.use_count() > 1) payload_ = std::make_shared<Payload>(*payload_);
        return *payload_;
    }

    std::shared_ptr<Payload> payload_;  // never null
};

}  // namespace nw
