#pragma once
// One movable guide line of the grid tool. Identified by its id; equal when all fields are equal.
#include "platform/Json.h"
#include "platform/Uuid.h"

namespace nw {

struct GridGuide {
    platform::Uuid id;
    double position = 0;
    bool isHorizontal = false;

    // A guide with a new random id.
    static GridGuide make(double position, bool isHorizontal) {
        return {platform::Uuid::random(), position, isHorizontal};
    }

    friend bool operator==(const GridGuide&, const GridGuide&) = default;

    // {"id": "E621E1F8-...", "position": number, "isHorizontal": boolean}; all three required.
    platform::JsonValue toJson() const;
    static GridGuide fromJson(const platform::JsonDecoder& d);
};

}  // namespace nw
