#include "recording/RecordedSession.h"

#include <algorithm>
#include <cmath>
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
    j["createdAt"] = platform::formatIso8601(createdAt);
    j["mode"] = std::string(rawValue(mode));
    j["name"] = name;
    j["strokes"] = std::move(strokesJson);
    j["version"] = version;
    return platform::encodeJsonPretty(j);
}

namespace {

enum class Key {
    None, Unknown,
    CreatedAt, Mode, Name, Strokes, Version,                            // session
    GapMillisBefore, Samples,                                           // stroke
    DtMillis, FilteredX, FilteredY, Pressure, RawX, RawY, TiltX, TiltY  // sample
};

constexpr unsigned bit(Key k) { return 1u << static_cast<unsigned>(k); }

// Decodes the file straight into the records while the parser walks the text, so a listing of
// large recordings builds no document tree. Any deviation from the file form stops the parse.
class SessionReader final : public nlohmann::json_sax<nlohmann::json> {
public:
    RecordedSession session;

    bool complete() const { return done_; }

    bool null() override { return scalar(Scalar::Null); }
    bool boolean(bool) override { return scalar(Scalar::Other); }
    bool number_integer(number_integer_t v) override { return number(static_cast<double>(v), v, true); }
    bool number_unsigned(number_unsigned_t v) override {
        const bool fits = v <= static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max());
        return number(static_cast<double>(v), fits ? static_cast<std::int64_t>(v) : 0, fits);
    }
    bool number_float(number_float_t v, const string_t&) override {
        const bool whole = std::isfinite(v) && std::trunc(v) == v && v >= -9223372036854775808.0 &&
                           v < 9223372036854775808.0;
        return number(v, whole ? static_cast<std::int64_t>(v) : 0, whole);
    }
    bool string(string_t& v) override {
        if (skipDepth_ > 0 || key_ == Key::Unknown) return scalar(Scalar::Other);
        if (where_ != Where::Session) return false;
        switch (key_) {
        case Key::CreatedAt: {
            const auto t = platform::parseIso8601(v);
            if (!t) return false;
            session.createdAt = *t;
            break;
        }
        case Key::Mode: {
            const auto m = recordModeFromRawValue(v);
            if (!m) return false;
            session.mode = *m;
            break;
        }
        case Key::Name: session.name = std::move(v); break;
        default: return false;
        }
        seen_ |= bit(key_);
        key_ = Key::None;
        return true;
    }
    bool binary(binary_t&) override { return false; }

    bool start_object(std::size_t) override {
        if (skipDepth_ > 0 || key_ == Key::Unknown) return enterSkip();
        switch (where_) {
        case Where::Top: where_ = Where::Session; seen_ = 0; return true;
        case Where::Strokes:
            session.strokes.emplace_back();
            where_ = Where::Stroke;
            strokeSeen_ = 0;
            return true;
        case Where::Samples:
            sample_ = {};
            sampleSeen_ = 0;
            where_ = Where::Sample;
            return true;
        default: return false;  // an object where a number, string or array belongs
        }
    }
    bool end_object() override {
        if (skipDepth_ > 0) return leaveSkip();
        switch (where_) {
        case Where::Session:
            if (seen_ != kSessionKeys) return false;
            where_ = Where::Top;
            done_ = true;
            return true;
        case Where::Stroke:
            if (strokeSeen_ != kStrokeKeys) return false;
            where_ = Where::Strokes;
            return true;
        case Where::Sample:
            if (sampleSeen_ != kSampleKeys) return false;
            session.strokes.back().samples.push_back(sample_);
            where_ = Where::Samples;
            return true;
        default: return false;
        }
    }
    bool start_array(std::size_t) override {
        if (skipDepth_ > 0 || key_ == Key::Unknown) return enterSkip();
        if (where_ == Where::Session && key_ == Key::Strokes) {
            session.strokes.clear();  // a repeated key replaces the earlier value
            seen_ |= bit(key_);
            key_ = Key::None;
            where_ = Where::Strokes;
            return true;
        }
        if (where_ == Where::Stroke && key_ == Key::Samples) {
            session.strokes.back().samples.clear();
            strokeSeen_ |= bit(key_);
            key_ = Key::None;
            where_ = Where::Samples;
            return true;
        }
        return false;
    }
    bool end_array() override {
        if (skipDepth_ > 0) return leaveSkip();
        if (where_ == Where::Strokes) {
            where_ = Where::Session;
            return true;
        }
        if (where_ == Where::Samples) {
            where_ = Where::Stroke;
            return true;
        }
        return false;
    }
    bool key(string_t& k) override {
        if (skipDepth_ > 0) return true;
        key_ = lookup(k);
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    enum class Where { Top, Session, Strokes, Stroke, Samples, Sample };
    enum class Scalar { Null, Other };

    static constexpr unsigned kSessionKeys =
        bit(Key::CreatedAt) | bit(Key::Mode) | bit(Key::Name) | bit(Key::Strokes) | bit(Key::Version);
    static constexpr unsigned kStrokeKeys = bit(Key::GapMillisBefore) | bit(Key::Samples);
    static constexpr unsigned kSampleKeys = bit(Key::DtMillis) | bit(Key::FilteredX) | bit(Key::FilteredY) |
                                            bit(Key::Pressure) | bit(Key::RawX) | bit(Key::RawY) |
                                            bit(Key::TiltX) | bit(Key::TiltY);

    Key lookup(const std::string& k) const {
        switch (where_) {
        case Where::Session:
            if (k == "createdAt") return Key::CreatedAt;
            if (k == "mode") return Key::Mode;
            if (k == "name") return Key::Name;
            if (k == "strokes") return Key::Strokes;
            if (k == "version") return Key::Version;
            break;
        case Where::Stroke:
            if (k == "gapMillisBefore") return Key::GapMillisBefore;
            if (k == "samples") return Key::Samples;
            break;
        case Where::Sample:
            if (k.size() < 4) break;
            if (k == "dtMillis") return Key::DtMillis;
            if (k == "filteredX") return Key::FilteredX;
            if (k == "filteredY") return Key::FilteredY;
            if (k == "pressure") return Key::Pressure;
            if (k == "rawX") return Key::RawX;
            if (k == "rawY") return Key::RawY;
            if (k == "tiltX") return Key::TiltX;
            if (k == "tiltY") return Key::TiltY;
            break;
        default: break;
        }
        return Key::Unknown;
    }

    bool enterSkip() {
        ++skipDepth_;
        return true;
    }
    bool leaveSkip() {
        if (--skipDepth_ == 0) key_ = Key::None;
        return true;
    }

    // A value other than a number or a string: fine for unknown keys, wrong for every known one.
    bool scalar(Scalar) {
        if (skipDepth_ > 0) return true;
        if (key_ == Key::Unknown) {
            key_ = Key::None;
            return true;
        }
        return false;
    }

    bool number(double d, std::int64_t whole, bool isWhole) {
        if (skipDepth_ > 0) return true;
        switch (key_) {
        case Key::Unknown: key_ = Key::None; return true;
        case Key::Version:
            if (!isWhole) return false;
            session.version = whole;
            seen_ |= bit(key_);
            break;
        case Key::GapMillisBefore:
            session.strokes.back().gapMillisBefore = d;
            strokeSeen_ |= bit(key_);
            break;
        case Key::DtMillis: sample_.dtMillis = d; break;
        case Key::FilteredX: sample_.filteredX = d; break;
        case Key::FilteredY: sample_.filteredY = d; break;
        case Key::Pressure: sample_.pressure = d; break;
        case Key::RawX: sample_.rawX = d; break;
        case Key::RawY: sample_.rawY = d; break;
        case Key::TiltX: sample_.tiltX = d; break;
        case Key::TiltY: sample_.tiltY = d; break;
        default: return false;  // a number where a string, array or object belongs
        }
        if (where_ == Where::Sample) sampleSeen_ |= bit(key_);
        key_ = Key::None;
        return true;
    }

    Where where_ = Where::Top;
    Key key_ = Key::None;
    int skipDepth_ = 0;
    unsigned seen_ = 0, strokeSeen_ = 0, sampleSeen_ = 0;
    RecordedSample sample_;
    bool done_ = false;
};

}  // namespace

std::optional<RecordedSession> RecordedSession::decodeFileText(std::string_view text) {
    SessionReader reader;
    bool ok = false;
    try {
        ok = nlohmann::json::sax_parse(text.begin(), text.end(), &reader);
    } catch (const std::exception&) {
        ok = false;
    }
    if (!ok || !reader.complete()) return std::nullopt;
    return std::move(reader.session);
}

}  // namespace nw
