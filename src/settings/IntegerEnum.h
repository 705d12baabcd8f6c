#pragma once
// Integer-backed enumerations whose cases run 0 ... count - 1. Their raw value is what is
// stored or coded; a raw value outside that range names no case.
#include <cstdint>
#include <optional>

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

}  // namespace nw
