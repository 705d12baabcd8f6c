#pragma once
// Integer-backed enumerations whose cases run 0 ... count - 1. Their raw value is what is
// stored or coded; a raw value outside that range names no case.
#include <cstdint>
#include <optional>

#include "platform/Json.h"

namespace nw {

// Specialised next to each enumeration: the number of cases.
template <typename E>
struct IntegerEnumCount;

template <typename E>
constexpr int rawValue(E value) {
    return static_cast<int>(value);
}

template <typename E>
constexpr std::optional<E> enumFromRawValue(std::int64_t raw) {
    if (raw < 0 || raw >= IntegerEnumCount<E>::value) return std::nullopt;
    return static_cast<E>(raw);
}

// Coded in JSON as the bare raw value.
template <typename E>
platform::JsonValue integerEnumToJson(E value) {
    return platform::JsonValue(rawValue(value));
}

// Reads an integer that must be a valid raw value; fails the decoding otherwise.
template <typename E>
E integerEnumFromJson(const platform::JsonDecoder& d) {
    return static_cast<E>(d.asInt(0, IntegerEnumCount<E>::value - 1));
}

}  // namespace nw
