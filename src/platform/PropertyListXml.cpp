/*
 * Reads an XML property list in one forward pass and builds its value tree by recursive descent.
 * read views the bytes as text and hands them to an XmlReader, whose run goes through document to
 * value, which calls array and dictionary, and these call value again for what they hold. All of
 * these methods share one cursor, i_, and each leaves it just past what it consumed, so they work
 * only in document order. The free functions above the reader turn the collected text of a number,
 * date or data element into its value and return nothing when it is malformed. The first failure
 * is kept in error_ and unwinds through empty results, and run turns it into the result's error.
 */
#include "platform/PropertyListXml.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/PropertyListBinary.h"
#include "platform/Utf8.h"

namespace nw::platform::xml_plist {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

// Folds ASCII letters only, so the result doesn't depend on the process's locale.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar (negative before).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // The year is counted from March, so that a leap day comes last in its year and shifts no
    // other month; January and February therefore belong to the year before. 1970-01-01 becomes
    // year 1969 with day-of-year 306.
    y -= m <= 2;
    // Eras are 400 years of 146097 days. Division truncates toward zero, so negative years are
    // moved down first to keep yoe within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the day number of 1970-01-01 counted from 0000-03-01. For that date era is 4, yoe
    // 369 and doe 135080, and 4 * 146097 + 135080 - 719468 gives 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// "2001-01-01T00:00:00Z", optionally with a fraction of a second, as seconds since 2001.
std::optional<double> parseDate(std::string_view s) {
    // Reads exactly `digits` decimal digits at a fixed position; a sign or a space there yields
    // nothing, which a general number parser might let through.
    const auto number = [&s](std::size_t at, std::size_t digits) -> std::optional<unsigned> {
        if (at + digits > s.size()) return std::nullopt;
        unsigned v = 0;
        for (std::size_t i = at; i < at + digits; ++i) {
            if (s[i] < '0' || s[i] > '9') return std::nullopt;
            v = v * 10 + static_cast<unsigned>(s[i] - '0');
        }
        return v;
    };
    // 20 characters is the shortest form, without a fraction. The size is tested first because the
    // fixed positions after it are read unchecked.
    if (s.size() < 20 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':' || s.back() != 'Z')
        return std::nullopt;
    const auto year = number(0, 4), month = number(5, 2), day = number(8, 2);
    const auto hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    // Second 60 is let through for leap seconds and counts as the first second of the next minute.
    if (*month < 1 || *month > 12 || *day < 1 || *day > 31 || *hour > 23 || *minute > 59 || *second > 60)
        return std::nullopt;
    double fraction = 0;
    // What stands between the seconds and the final Z: empty for the short form, ".25" for
    // "2001-01-01T00:00:00.25Z", which then adds 0.2 and 0.05. A lone "." is refused.
    const std::string_view rest = s.substr(19, s.size() - 20);
    if (!rest.empty()) {
        if (rest[0] != '.' || rest.size() < 2) return std::nullopt;
        double scale = 0.1;
        for (char c : rest.substr(1)) {
            if (c < '0' || c > '9') return std::nullopt;
            fraction += (c - '0') * scale;
            scale /= 10;
        }
    }
    const std::int64_t days = daysFromCivil(*year, *month, *day);
    const double unix = static_cast<double>(days * 86400 + *hour * 3600 + *minute * 60 + *second) + fraction;
    return PlistDate::fromUnixSeconds(unix).secondsSinceReference;
}

// The six-bit value of a character of the standard alphabet, or -1. White space and '=' also give
// -1, so decodeBase64 deals with them before it asks.
int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Collects six bits a character and emits three bytes for every four: "TWFu" gives 19, 22, 5 and
// 46, which together are 0x4D616E. White space may stand anywhere, as data is usually broken into
// indented lines.
std::optional<PlistData> decodeBase64(std::string_view s) {
    PlistData out;
    out.reserve(s.size() / 4 * 3);
    std::uint32_t bits = 0;
    int count = 0;
    bool padding = false;
    for (char c : s) {
        if (isSpace(c)) continue;
        if (c == '=') {
            padding = true;
            continue;
        }
        const int v = base64Value(c);
        // After the first '=' only white space and further '=' may follow.
        if (v < 0 || padding) return std::nullopt;
        bits = (bits << 6) | static_cast<std::uint32_t>(v);
        if (++count == 4) {
            out.push_back(static_cast<std::uint8_t>(bits >> 16));
            out.push_back(static_cast<std::uint8_t>(bits >> 8));
            out.push_back(static_cast<std::uint8_t>(bits));
            bits = 0;
            count = 0;
        }
    }
    // A single leftover character carries six bits, too few for a byte. Two carry twelve and three
    // carry eighteen, so the shifts below drop the four or two spare low bits: "TQ" is 1232, and
    // 1232 >> 4 is 0x4D.
    if (count == 1) return std::nullopt;
    if (count == 2) out.push_back(static_cast<std::uint8_t>(bits >> 4));
    if (count == 3) {
        out.push_back(static_cast<std::uint8_t>(bits >> 10));
        out.push_back(static_cast<std::uint8_t>(bits >> 2));
    }
    return out;
}

// The sign and the 0x prefix are taken off by hand because from_chars accepts neither for an
// unsigned number. A second sign is thus refused, and "-0x10" reads as -16.
std::optional<PropertyList> parseInteger(std::string_view s) {
    bool negative = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    // Needs a digit after the prefix: a bare "0x" stays decimal and is refused below, since
    // parsing stops at the x.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    std::uint64_t magnitude = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
    // The whole text must be used up, so "12a" fails although 12 was parsed.
    if (s.empty() || ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    constexpr auto kMaxSigned = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (negative) {
        // The negative range reaches one further than the positive: a magnitude of 2^63 is
        // INT64_MIN.
        if (magnitude > kMaxSigned + 1) return std::nullopt;
        // Negated while unsigned, because negating 2^63 as a signed number would overflow. 5
        // becomes 2^64 - 5, which converts to -5.
        return PropertyList(static_cast<std::int64_t>(~magnitude + 1));
    }
    if (magnitude > kMaxSigned) return PropertyList::unsignedInteger(magnitude);
    return PropertyList(static_cast<std::int64_t>(magnitude));
}

std::optional<double> parseReal(std::string_view s) {
    bool negative = false;
    std::string_view unsignedPart = s;
    if (!unsignedPart.empty() && (unsignedPart[0] == '-' || unsignedPart[0] == '+')) {
        negative = unsignedPart[0] == '-';
        unsignedPart.remove_prefix(1);
    }
    if (equalsIgnoringCase(unsignedPart, "nan")) return std::numeric_limits<double>::quiet_NaN();
    if (equalsIgnoringCase(unsignedPart, "inf") || equalsIgnoringCase(unsignedPart, "infinity"))
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    // from_chars takes a leading minus but no plus.
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    double d = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
    // Tested before the range error: from_chars sets `end` past the number even when it is out of
    // range, so "1e999x" is refused here while "1e999" goes on to strtod. That call needs a
    // terminated copy, which a view doesn't provide.
    if (s.empty() || end != s.data() + s.size()) return std::nullopt;
    // Out of range reads as the infinity or zero it rounds to, as strtod gives it.
    if (ec == std::errc::result_out_of_range) return std::strtod(std::string(s).c_str(), nullptr);
    if (ec != std::errc{}) return std::nullopt;
    return d;
}

// One tag as tag() found it. `name` points into the reader's text and is valid only as long as
// that text is.
struct Tag {
    std::string_view name;
    bool closing = false;
    bool empty = false;  // <name/>
};

// Good for one run: the cursor, the error and the repair count are not reset. The text is borrowed
// and must outlive the reader.
class XmlReader {
public:
    XmlReader(std::string_view text, int maxDepth) : s_(text), maxDepth_(maxDepth) {}

    PlistReadResult run() {
        PlistReadResult result;
        result.format = PlistFormat::Xml;
        // Skips a UTF-8 byte order mark, which would otherwise be met where an element is
        // expected.
        if (s_.starts_with("\xEF\xBB\xBF")) i_ = 3;
        std::optional<PropertyList> value = document();
        if (value && !atEndAfterMisc()) fail("text after the property list");
        // The error decides, not the value: a complete value may be followed by stray text or an
        // unterminated comment, and the file is then refused as a whole.
        if (!error_.empty()) {
            result.error = "malformed XML property list: " + error_;
            if (nestingExceeded_) result.error = "nesting deeper than " + std::to_string(maxDepth_) + " levels";
            return result;
        }
        result.value = std::move(value);
        result.repairedStrings = repaired_;
        return result;
    }

private:
    // Keeps only the first message, so a caller that reports a failure of its own while unwinding
    // can't hide the cause. Returns false so that bool methods can return it directly. The
    // position is that of the cursor, which may already be past the tag at fault.
    bool fail(std::string why) {
        if (error_.empty()) error_ = std::move(why) + " at byte " + std::to_string(i_);
        return false;
    }

    // substr throws for a start beyond the end; the cursor never goes further than the end, where
    // the remainder is empty and no prefix matches.
    bool startsWith(std::string_view prefix) const { return s_.substr(i_).starts_with(prefix); }

    bool skipPast(std::string_view terminator) {
        const std::size_t at = s_.find(terminator, i_);
        if (at == std::string_view::npos) return fail("unterminated markup");
        i_ = at + terminator.size();
        return true;
    }

    // White space, comments, processing instructions and the document type between elements.
    bool skipMisc() {
        for (;;) {
            while (i_ < s_.size() && isSpace(s_[i_])) ++i_;
            if (startsWith("<!--")) {
                if (!skipPast("-->")) return false;
            } else if (startsWith("<?")) {
                if (!skipPast("?>")) return false;
            } else if (startsWith("<!DOCTYPE")) {
                // An internal subset in brackets may hold '>' of its own.
                const std::size_t bracket = s_.find('[', i_), close = s_.find('>', i_);
                // Both searches cover the rest of the text, so a '[' after the first '>' belongs
                // to later content and is ignored. The subset is skipped unread: an entity
                // declared in it remains unknown to appendReference.
                if (bracket != std::string_view::npos && bracket < close && !skipPast("]")) return false;
                if (!skipPast(">")) return false;
            } else {
                return true;
            }
        }
    }

    bool atEndAfterMisc() { return skipMisc() && i_ == s_.size(); }

    // Takes everything from '<' to the next '>' and cuts the name at the first white space, which
    // drops attributes: <plist version="1.0"> gives "plist", and <true /> gives "true" with
    // `empty` set.
    std::optional<Tag> tag() {
        if (i_ >= s_.size() || s_[i_] != '<') {
            fail("expected an element");
            return std::nullopt;
        }
        const std::size_t close = s_.find('>', i_);
        if (close == std::string_view::npos) {
            fail("unterminated tag");
            return std::nullopt;
        }
        std::string_view inside = s_.substr(i_ + 1, close - i_ - 1);
        i_ = close + 1;
        Tag t;
        if (!inside.empty() && inside.front() == '/') {
            t.closing = true;
            inside.remove_prefix(1);
        }
        if (!inside.empty() && inside.back() == '/') {
            t.empty = true;
            inside.remove_suffix(1);
        }
        std::size_t nameEnd = 0;
        while (nameEnd < inside.size() && !isSpace(inside[nameEnd])) ++nameEnd;
        t.name = inside.substr(0, nameEnd);
        // Refuses <>, </>, < a> and </a/>.
        if (t.name.empty() || (t.closing && t.empty)) {
            fail("malformed tag");
            return std::nullopt;
        }
        return t;
    }

    // White space and comments may precede the end tag. A child element inside a text element also
    // fails here, because text() expects its end tag at any '<' that opens neither a comment nor
    // CDATA.
    bool expectClosing(std::string_view name) {
        if (!skipMisc()) return false;
        const auto t = tag();
        if (!t) return false;
        if (!t->closing || t->name != name) return fail("expected </" + std::string(name) + ">");
        return true;
    }

    // Called with the cursor on '&'; appends the character meant and moves past the ';'.
    bool appendReference(std::string& out) {
        const std::size_t semicolon = s_.find(';', i_);
        // The longest references needed, such as &#1114111; and &#x10FFFF;, have their ';' nine
        // bytes on. The limit keeps a stray '&' from taking distant text as its name.
        if (semicolon == std::string_view::npos || semicolon - i_ > 12) return fail("malformed reference");
        const std::string_view ref = s_.substr(i_ + 1, semicolon - i_ - 1);
        i_ = semicolon + 1;
        static constexpr std::pair<std::string_view, char> kNamed[] = {
            {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
        for (const auto& [name, c] : kNamed) {
            if (ref == name) {
                out += c;
                return true;
            }
        }
        if (ref.size() < 2 || ref[0] != '#') return fail("unknown entity");
        const bool hex = ref[1] == 'x' || ref[1] == 'X';
        const std::string_view digits = ref.substr(hex ? 2 : 1);
        std::uint32_t cp = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
        // Surrogates and values above U+10FFFF have no UTF-8 form. A sign is refused by
        // from_chars, as the target is unsigned. Zero passes and becomes a NUL in the string.
        if (digits.empty() || ec != std::errc{} || end != digits.data() + digits.size() || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return fail("malformed character reference");
        appendUtf8(out, cp);
        return true;
    }

    // The character data of a text element up to its end tag, which is consumed.
    std::optional<std::string> text(std::string_view name) {
        std::string out;
        for (;;) {
            // Copies runs of plain text whole and stops only at a reference or markup. Comments
            // are left out and the text on both sides joined: a<!--x-->b reads as "ab".
            const std::size_t next = s_.find_first_of("<&", i_);
            if (next == std::string_view::npos) {
                fail("unterminated <" + std::string(name) + ">");
                return std::nullopt;
            }
            out.append(s_.substr(i_, next - i_));
            i_ = next;
            if (s_[i_] == '&') {
                if (!appendReference(out)) return std::nullopt;
            } else if (startsWith("<![CDATA[")) {
                const std::size_t start = i_ + 9;
                if (!skipPast("]]>")) return std::nullopt;
                // skipPast left the cursor after "]]>", so the content ends three bytes before it.
                // For <![CDATA[a&b]]> at byte 0, start is 9 and the cursor 15, which leaves 3
                // bytes. They are taken as they stand, with no reference decoded.
                out.append(s_.substr(start, i_ - 3 - start));
            } else if (startsWith("<!--")) {
                if (!skipPast("-->")) return std::nullopt;
            } else {
                if (!expectClosing(name)) return std::nullopt;
                return out;
            }
        }
    }

    // Runs on the complete text, once its pieces are joined, and counts strings rather than bad
    // bytes.
    std::string checkedUtf8(std::string s) {
        if (binary_plist::isValidUtf8(s)) return s;
        ++repaired_;
        return binary_plist::repairedUtf8(s);
    }

    std::optional<PropertyList> document() {
        if (!skipMisc()) return std::nullopt;
        // Without a <plist> element the value stands alone at the top. The prefix test also lets
        // longer names through, so the name is compared again below.
        if (!startsWith("<plist")) return value(0);
        const auto t = tag();
        if (!t || t->closing || t->name != "plist") {
            fail("expected <plist>");
            return std::nullopt;
        }
        if (t->empty) {
            fail("empty <plist>");
            return std::nullopt;
        }
        auto v = value(0);
        // Exactly one value fits: a second one is met where the end tag is expected.
        if (!v || !expectClosing("plist")) return std::nullopt;
        return v;
    }

    // `depth` is the number of containers around this value. Only containers are limited: with a
    // maxDepth of 2 an array may hold an array, but a third level is refused, even an empty one,
    // while scalars may stand at the deepest level.
    std::optional<PropertyList> value(int depth) {
        if (!skipMisc()) return std::nullopt;
        const auto t = tag();
        if (!t) return std::nullopt;
        if (t->closing) {
            fail("unexpected </" + std::string(t->name) + ">");
            return std::nullopt;
        }
        const std::string_view name = t->name;
        if (name == "dict" || name == "array") {
            if (depth >= maxDepth_) {
                nestingExceeded_ = true;
                fail("nesting too deep");
                return std::nullopt;
            }
            if (t->empty) return name == "dict" ? PropertyList(PlistDictionary{}) : PropertyList(PlistArray{});
            return name == "dict" ? dictionary(depth) : array(depth);
        }
        if (name == "true" || name == "false") {
            // Accepts <true></true> as well as <true/>, with nothing but white space or comments
            // between.
            if (!t->empty && !expectClosing(name)) return std::nullopt;
            return PropertyList(name == "true");
        }
        // An element such as <string/> leaves this empty, which is a valid string or data but is
        // refused as an integer, real or date.
        std::string content;
        if (!t->empty) {
            auto body = text(name);
            if (!body) return std::nullopt;
            content = std::move(*body);
        }
        // Not trimmed, unlike numbers and dates: white space belongs to a string.
        if (name == "string") return PropertyList(checkedUtf8(std::move(content)));
        if (name == "integer") {
            if (auto v = parseInteger(trimmed(content))) return v;
            // Quotes at most 32 bytes, so that a huge element doesn't end up in the message.
            fail("bad <integer> \"" + content.substr(0, 32) + "\"");
            return std::nullopt;
        }
        if (name == "real") {
            if (const auto d = parseReal(trimmed(content))) return PropertyList(*d);
            fail("bad <real> \"" + content.substr(0, 32) + "\"");
            return std::nullopt;
        }
        if (name == "date") {
            if (const auto d = parseDate(trimmed(content))) return PropertyList(PlistDate{*d});
            fail("bad <date> \"" + content.substr(0, 32) + "\"");
            return std::nullopt;
        }
        if (name == "data") {
            if (auto bytes = decodeBase64(content)) return PropertyList(std::move(*bytes));
            fail("bad base64 in <data>");
            return std::nullopt;
        }
        fail("unknown element <" + std::string(name) + ">");
        return std::nullopt;
    }

    std::optional<PropertyList> array(int depth) {
        PlistArray out;
        for (;;) {
            if (!skipMisc()) return std::nullopt;
            // Any end tag stops the loop; expectClosing then checks that it is the array's own.
            if (startsWith("</")) {
                if (!expectClosing("array")) return std::nullopt;
                return PropertyList(std::move(out));
            }
            auto item = value(depth + 1);
            if (!item) return std::nullopt;
            out.push_back(std::move(*item));
        }
    }

    std::optional<PropertyList> dictionary(int depth) {
        std::vector<PlistDictionary::Entry> entries;
        for (;;) {
            if (!skipMisc()) return std::nullopt;
            if (startsWith("</")) {
                if (!expectClosing("dict")) return std::nullopt;
                break;
            }
            const auto keyTag = tag();
            if (!keyTag) return std::nullopt;
            if (keyTag->closing || keyTag->name != "key") {
                fail("expected <key>");
                return std::nullopt;
            }
            std::string key;
            if (!keyTag->empty) {
                auto body = text("key");
                if (!body) return std::nullopt;
                key = checkedUtf8(std::move(*body));
            }
            // A key without a value fails in here, as value() meets </dict> and reports it as
            // unexpected.
            auto item = value(depth + 1);
            if (!item) return std::nullopt;
            entries.emplace_back(std::move(key), std::move(*item));
        }
        PlistDictionary out(std::move(entries));
        // Keyed archives written as XML store an object reference as <dict><key>CF$UID</key><integer>.
        if (out.size() == 1) {
            // A dictionary with CF$UID = 5 as its only entry becomes the reference 5. With a
            // second entry, or a negative or non-integer value, it stays a dictionary. The
            // unsigned test comes first so that numbers above INT64_MAX aren't judged by their
            // signed reading.
            const PropertyList* uid = out.find("CF$UID");
            if (uid && uid->isInteger() && (uid->isUnsignedInteger() || uid->asInt() >= 0))
                return PropertyList(PlistUid{uid->asUInt()});
        }
        return PropertyList(std::move(out));
    }

    std::string_view s_;
    std::size_t i_ = 0;
    int maxDepth_;
    // Empty as long as nothing has failed; run decides by it.
    std::string error_;
    // Lets run replace the positioned message with one that names the limit.
    bool nestingExceeded_ = false;
    std::size_t repaired_ = 0;
};

}  // namespace

PlistReadResult read(std::span<const std::uint8_t> bytes, int maxDepth) {
    return XmlReader(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), maxDepth).run();
}

}  // namespace nw::platform::xml_plist
