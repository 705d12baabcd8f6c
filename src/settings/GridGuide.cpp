/*
 * Codes one guide as a flat JSON object and reads it back, failing the decoding when a field is
 * missing or mistyped.
 */
#include "settings/GridGuide.h"

namespace nw {

platform::JsonValue GridGuide::toJson() const {
    return {{"id", id.string()}, {"position", position}, {"isHorizontal", isHorizontal}};
}

GridGuide GridGuide::fromJson(const platform::JsonDecoder& d) {
    d.requireObject();
    return {platform::Uuid(d.requireUuid("id")), d.requireDouble("position"), d.requireBool("isHorizontal")};
}

}  // namespace nw
