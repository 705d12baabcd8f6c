#include "recording/RecordedSession.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace nw {

std::string_view rawValue(RecordMode mode) { return mode == RecordMode::session ? "session" : "stroke"; }

std::optional<RecordMode> recordModeFromRawValue(std::string_view raw) {
    if (raw == "session") return RecordMode::session;
    if (raw == "stroke") return RecordMode::stroke;
    return std::nullopt;
}

std::size_t RecordedSession::sampleCount() const {
    std::size_t n = 0;
    for (const auto& s : strokes) n += s.samples.size();
    return n;
}

bool RecordedSession::repairVersion1Timing() {
    if (version > 1) return false;
    std::vector<double> intervals;
    for (const auto& stroke : strokes)
        for (std::size_t i = 1; i < stroke.samples.size(); ++i)
            if (stroke.samples[i].dtMillis > 0) intervals.push_back(stroke.samples[i].dtMillis);
    if (intervals.empty()) return false;
    const std::size_t mid = intervals.size() / 2;
    std::nth_element(intervals.begin(), intervals.begin() + static_cast<std::ptrdiff_t>(mid), intervals.end());
    if (!(intervals[mid] < 0.1)) return false;
    for (auto& stroke : strokes) {
        stroke.gapMillisBefore *= 1000;
        for (auto& sample : stroke.samples) sample.dtMillis *= 1000;
    }
    return true;
}

std::string RecordedSession::encodeFileText() const {
    using platform::JsonValue;
    JsonValue strokesJson = JsonValue::array();
    for (const auto& stroke : strokes) {
        JsonValue samplesJson = JsonValue::array();
        for (const auto& s : stroke.samples) {
            samplesJson.push_back(JsonValue{{"dtMillis", s.dtMillis},
                                            {"filteredX", s.filteredX},
                                            {"filteredY", s.filteredY},
                                            {"pressure", s.pressure},
                                            {"rawX", s.rawX},
                                            {"rawY", s.rawY},
                                            {"tiltX", s.tiltX},
                                            {"tiltY", s.tiltY}});
        }
        strokesJson.push_back(JsonValue{{"gapMillisBefore", stroke.gapMillisBefore}, {"samples", std::move(samplesJson)}});
    }
    JsonValue j = JsonValue::object();
    j["createdAt"] = platform::formatIso8601Seconds(std::chrono::floor<std::chrono::seconds>(createdAt));
    j["mode"] = std::string(rawValue(mode));
    j["name"] = name;
    j["strokes"] = std::move(strokesJson);
    j["version"] = version;
    return platform::encodeJsonPretty(j);
}

namespace {

// Decodes the file text straight into the records in one pass, without building a document:
// listing reads every recording completely, and recordings hold tens of thousands of samples.
// It accepts exactly the JSON grammar (RFC 8259, UTF-8 checked, nesting limited) and the file
// form above; any deviation gives no session.
class SessionParser {
public:
    SessionParser(std::string_view text, const std::atomic<bool>* stop)
        : p_(text.data()), end_(text.data() + text.size()), stop_(stop) {}

    std::optional<RecordedSession> parse() {
        RecordedSession session;
        skipSpace();
        if (!parseSession(session)) return std::nullopt;
        skipSpace();
        if (p_ != end_) return std::nullopt;
        return session;
    }

private:
    static constexpr int kMaxDepth = 512;

    // ---- objects --------------------------------------------------------------------------------------

    // Calls member(key) for every member; member consumes the value and returns false to stop.
    template <class F>
    bool parseObject(F&& member) {
        if (!consume('{')) return false;
        skipSpace();
        if (consume('}')) return true;
        while (true) {
            if (!parseString(key_)) return false;
            skipSpace();
            if (!consume(':')) return false;
            skipSpace();
            if (!member(std::string_view(key_))) return false;
            skipSpace();
            if (consume(',')) {
                skipSpace();
                continue;
            }
            return consume('}');
        }
    }

    template <class F>
    bool parseArray(F&& element) {
        if (!consume('[')) return false;
        skipSpace();
        if (consume(']')) return true;
        while (true) {
            // Checked per element: a 256 MB file takes seconds to decode, and a reader told to
            // stop (the program ends) should not finish it first.
            if (stop_ && stop_->load(std::memory_order_relaxed)) return false;
            if (!element()) return false;
            skipSpace();
            if (consume(',')) {
                skipSpace();
                continue;
            }
            return consume(']');
        }
    }

    bool parseSession(RecordedSession& s) {
        unsigned seen = 0;
        const bool ok = parseObject([&](std::string_view key) {
            if (key == "createdAt") {
                seen |= 1;
                std::string text;
                if (!parseString(text)) return false;
                // Any year: a recording dated 0001 or 9999 (a clock set wrong, a file from
                // elsewhere) is still the user's recording.
                const auto t = platform::parseIso8601Seconds(text);
                if (!t) return false;
                s.createdAt = *t;
                return true;
            }
            if (key == "mode") {
                seen |= 2;
                std::string text;
                if (!parseString(text)) return false;
                const auto m = recordModeFromRawValue(text);
                if (!m) return false;
                s.mode = *m;
                return true;
            }
            if (key == "name") {
                seen |= 4;
                return parseString(s.name);
            }
            if (key == "strokes") {
                seen |= 8;
                s.strokes.clear();  // a repeated key replaces the earlier value
                return parseArray([&] {
                    s.strokes.emplace_back();
                    return parseStroke(s.strokes.back());
                });
            }
            if (key == "version") {
                seen |= 16;
                double d = 0;
                std::optional<std::int64_t> whole;
                if (!parseNumber(d, whole) || !whole) return false;
                s.version = *whole;
                return true;
            }
            return skipValue(0);
        });
        return ok && seen == 31;
    }

    bool parseStroke(RecordedStroke& stroke) {
        unsigned seen = 0;
        const bool ok = parseObject([&](std::string_view key) {
            if (key == "gapMillisBefore") {
                seen |= 1;
                return parseDouble(stroke.gapMillisBefore);
            }
            if (key == "samples") {
                seen |= 2;
                stroke.samples.clear();
                return parseArray([&] {
                    RecordedSample sample;
                    if (!parseSample(sample)) return false;
                    stroke.samples.push_back(sample);
                    return true;
                });
            }
            return skipValue(0);
        });
        return ok && seen == 3;
    }

    bool parseSample(RecordedSample& sample) {
        unsigned seen = 0;
        const bool ok = parseObject([&](std::string_view key) {
            double* field = nullptr;
            unsigned bit = 0;
            if (key == "dtMillis") field = &sample.dtMillis, bit = 1;
            else if (key == "filteredX") field = &sample.filteredX, bit = 2;
            else if (key == "filteredY") field = &sample.filteredY, bit = 4;
            else if (key == "pressure") field = &sample.pressure, bit = 8;
            else if (key == "rawX") field = &sample.rawX, bit = 16;
            else if (key == "rawY") field = &sample.rawY, bit = 32;
            else if (key == "tiltX") field = &sample.tiltX, bit = 64;
            else if (key == "tiltY") field = &sample.tiltY, bit = 128;
            if (!field) return skipValue(0);
            seen |= bit;
            return parseDouble(*field);
        });
        return ok && seen == 255;
    }

    // ---- scalars ----------------------------------------------------------------------------------------

    bool parseDouble(double& out) {
        std::optional<std::int64_t> whole;
        return parseNumber(out, whole);
    }

    // A JSON number; `whole` is set when it is an integer within int64 (also when written 2.0).
    bool parseNumber(double& out, std::optional<std::int64_t>& whole) {
        const char* start = p_;
        bool integral = true;
        consume('-');
        if (p_ == end_) return false;
        if (*p_ == '0') {
            ++p_;
        } else if (*p_ >= '1' && *p_ <= '9') {
            while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
        } else {
            return false;
        }
        if (consume('.')) {
            integral = false;
            if (!digits()) return false;
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            integral = false;
            ++p_;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (!digits()) return false;
        }
        if (integral) {
            std::int64_t i = 0;
            const auto r = std::from_chars(start, p_, i);
            if (r.ec == std::errc() && r.ptr == p_) {
                out = static_cast<double>(i);
                whole = i;
                return true;
            }
        }
        const auto r = std::from_chars(start, p_, out);
        if (r.ec != std::errc() || r.ptr != p_) return false;
        if (std::trunc(out) == out && out >= -9223372036854775808.0 && out < 9223372036854775808.0)
            whole = static_cast<std::int64_t>(out);
        return true;
    }

    bool digits() {
        const char* start = p_;
        while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
        return p_ != start;
    }

    // A string with its escapes resolved; the text must be valid UTF-8 without raw control
    // characters, and \u escapes must pair their surrogates.
    bool parseString(std::string& out) {
        out.clear();
        if (!consume('"')) return false;
        while (true) {
            const char* run = p_;
            while (p_ != end_ && *p_ != '"' && *p_ != '\\' && static_cast<unsigned char>(*p_) >= 0x20 &&
                   static_cast<unsigned char>(*p_) < 0x80)
                ++p_;
            out.append(run, p_);
            if (p_ == end_) return false;
            const unsigned char c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                ++p_;
                return true;
            }
            if (c < 0x20) return false;
            if (c >= 0x80) {
                const char* seq = p_;
                if (!utf8Sequence()) return false;
                out.append(seq, p_);
                continue;
            }
            ++p_;  // backslash
            if (p_ == end_) return false;
            const char e = *p_++;
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                std::uint32_t cp = 0;
                if (!hex4(cp)) return false;
                if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    std::uint32_t low = 0;
                    if (!consume('\\') || !consume('u') || !hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                platform::appendUtf8(out, static_cast<char32_t>(cp));
                break;
            }
            default: return false;
            }
        }
    }

    bool hex4(std::uint32_t& cp) {
        if (end_ - p_ < 4) return false;
        for (int i = 0; i < 4; ++i) {
            const char c = *p_++;
            cp <<= 4;
            if (c >= '0' && c <= '9') cp |= static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f') cp |= static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') cp |= static_cast<std::uint32_t>(c - 'A' + 10);
            else return false;
        }
        return true;
    }

    // One well-formed multi-byte UTF-8 sequence (no overlong forms, no surrogates).
    bool utf8Sequence() {
        const auto byte = [&](std::ptrdiff_t i) { return static_cast<unsigned char>(p_[i]); };
        const auto cont = [&](std::ptrdiff_t i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
            return end_ - p_ > i && byte(i) >= lo && byte(i) <= hi;
        };
        const unsigned char c = byte(0);
        int length = 0;
        if (c >= 0xC2 && c <= 0xDF) length = cont(1) ? 2 : 0;
        else if (c == 0xE0) length = cont(1, 0xA0) && cont(2) ? 3 : 0;
        else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) length = cont(1) && cont(2) ? 3 : 0;
        else if (c == 0xED) length = cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
        else if (c == 0xF0) length = cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
        else if (c >= 0xF1 && c <= 0xF3) length = cont(1) && cont(2) && cont(3) ? 4 : 0;
        else if (c == 0xF4) length = cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
        p_ += length;
        return length > 0;
    }

    // Any JSON value, checked and dropped (values of keys the file form does not know).
    bool skipValue(int depth) {
        if (depth > kMaxDepth || p_ == end_) return false;
        switch (*p_) {
        case '{': return parseObject([&](std::string_view) { return skipValue(depth + 1); });
        case '[': return parseArray([&] { return skipValue(depth + 1); });
        case '"': return parseString(scratch_);
        case 't': return literal("true");
        case 'f': return literal("false");
        case 'n': return literal("null");
        default: {
            double d = 0;
            std::optional<std::int64_t> whole;
            return parseNumber(d, whole);
        }
        }
    }

    bool literal(std::string_view word) {
        if (static_cast<std::size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) return false;
        p_ += word.size();
        return true;
    }

    void skipSpace() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }

    bool consume(char c) {
        if (p_ == end_ || *p_ != c) return false;
        ++p_;
        return true;
    }

    const char* p_;
    const char* end_;
    const std::atomic<bool>* stop_;  // none: never stops early
    std::string key_;
    std::string scratch_;
};

}  // namespace

std::optional<RecordedSession> RecordedSession::decodeFileText(std::string_view text, const std::atomic<bool>* stop) {
    return SessionParser(text, stop).parse();
}

}  // namespace nw
