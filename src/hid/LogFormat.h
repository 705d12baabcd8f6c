#pragma once
// printf-style formatting for the German diagnostic lines of the virtual-device model.
#include <cstdio>
#include <string>

namespace nw {

template <class... Args>
std::string logFormat(const char* pattern, Args... values) {
    const int n = std::snprintf(nullptr, 0, pattern, values...);
    if (n < 0) return pattern;
    std::string text(static_cast<std::size_t>(n), '\0');
    std::snprintf(text.data(), text.size() + 1, pattern, values...);
    return text;
}

}  // namespace nw
