#pragma once
// String-backed enumerations whose raw values are their case names, listed in case order.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Json.h"

namespace nw {

template <typename E, std::size_t N>
constexpr std::string_view rawNameOf(const std::array<std::string_view, N>& names, E value) {
    return names[static_cast<std::size_t>(value)];
}

// Exact, case-sensitive match.
template <typename E, std::size_t N>
constexpr std::optional<E> enumFromRawName(const std::array<std::string_view, N>& names, std::string_view raw) {
    for (std::size_t i = 0; i < N; ++i)
        if (names[i] == raw) return static_cast<E>(i);
    return std::nullopt;
}

// Reads a string that must be one of the raw names; fails the decoding otherwise.
template <typename E, std::size_t N>
E enumFromJson(const std::array<std::string_view, N>& names, const platform::JsonDecoder& d) {
    const std::string s = d.asString();
    if (auto v = enumFromRawName<E>(names, s)) return *v;
    d.fail("unknown value \"" + s + "\"");
}

}  // namespace nw
