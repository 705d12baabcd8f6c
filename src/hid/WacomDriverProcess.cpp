#include "hid/WacomDriverProcess.h"

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/Process.h"

namespace nw {
namespace {

// Splits at every line separator the platform knows: LF, VT, FF, CR, NEL, LS, PS.
std::vector<std::string_view> nonEmptyLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0, i = 0;
    auto cut = [&](std::size_t end, std::size_t width) {
        if (end > start) lines.push_back(text.substr(start, end - start));
        i = end + width;
        start = i;
    };
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n' || c == '\v' || c == '\f' || c == '\r') {
            cut(i, 1);
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) {
            cut(i, 2);
        } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            cut(i, 3);
        } else {
            ++i;
        }
    }
    cut(text.size(), 0);
    return lines;
}

// A whole decimal number (sign allowed, nothing else); nothing when it is not one.
std::optional<double> number(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::string_view digits = text;
    if (digits.front() == '+' || digits.front() == '-') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data() + (text.front() == '+' ? 1 : 0), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::string_view trim(std::string_view s) {
    const char* ws = " \t\n\r\v\f";
    const auto b = s.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

}  // namespace

std::optional<std::int32_t> parseDriverPID(std::string_view pgrepOutput) {
    const auto lines = nonEmptyLines(pgrepOutput);
    if (lines.empty()) return std::nullopt;
    std::string_view line = lines.front();
    bool negative = false;
    if (!line.empty() && (line.front() == '+' || line.front() == '-')) {
        negative = line.front() == '-';
        line.remove_prefix(1);
    }
    if (line.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (char c : line) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1) return std::nullopt;
    }
    if (negative) value = -value;
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::optional<double> parseElapsedTime(std::string_view etimeOutput) {
    std::string_view rest = trim(etimeOutput);
    double days = 0;
    if (const auto dash = rest.find('-'); dash != std::string_view::npos) {
        days = number(rest.substr(0, dash)).value_or(0);
        rest = rest.substr(dash + 1);
    }
    std::vector<double> parts;
    std::size_t start = 0;
    while (start <= rest.size()) {
        const auto colon = rest.find(':', start);
        const std::string_view piece = rest.substr(start, colon == std::string_view::npos ? rest.npos : colon - start);
        if (!piece.empty())
            if (auto n = number(piece)) parts.push_back(*n);
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }
    if (parts.empty()) return std::nullopt;
    double seconds = 0;
    double weight = 1;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        seconds += *it * weight;
        weight *= 60;
    }
    return days * 86400 + seconds;
}

std::vector<std::string> ownProcessesOnly() { return {"-U", std::to_string(::getuid())}; }

std::optional<std::int32_t> wacomDriverPID(platform::ProcessRunner& runner) {
    auto arguments = ownProcessesOnly();
    arguments.insert(arguments.end(), {"-x", kWacomDriverProcessName});
    const auto result = runner.run("/usr/bin/pgrep", arguments);
    if (!result.started) return std::nullopt;
    return parseDriverPID(result.standardOutput);
}

std::optional<double> wacomDriverProcessAge(platform::ProcessRunner& runner) {
    const auto pid = wacomDriverPID(runner);
    if (!pid) return std::nullopt;
    const auto result = runner.run("/bin/ps", {"-o", "etime=", "-p", std::to_string(*pid)});
    if (!result.started) return std::nullopt;
    return parseElapsedTime(result.standardOutput);
}

}  // namespace nw
