/*
 * Converts between binary property list bytes and PropertyList trees, and appends objects to an
 * existing file without rebuilding it. Reading goes through BinaryReader: the trailer gives the
 * layout, a checking pass walks the object graph and bounds what it expands to, and a second pass
 * builds the tree relying on those checks. Writing goes through BinaryWriter, which first numbers
 * the objects and then emits them, because the reference width depends on the object count.
 * Appender holds a file without its offset table and trailer, borrows BinaryWriter for new values
 * and puts the table and trailer back when the bytes are asked for.
 */
#include "platform/PropertyListBinary.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace nw::platform::binary_plist {

namespace {

constexpr std::size_t kHeaderSize = 8;
// Six padding bytes, two one-byte widths (offset, reference) and three 8-byte numbers (object
// count, top object, table position): 6 + 2 + 24 = 32.
constexpr std::size_t kTrailerSize = 32;
constexpr char32_t kReplacement = 0xFFFD;

// Object markers: the high nibble is the type, the low nibble a size or count.
enum : std::uint8_t {
    kSimple = 0x0,  // 0x08 false, 0x09 true
    kInt = 0x1,
    kReal = 0x2,
    kDate = 0x3,
    kData = 0x4,
    kAscii = 0x5,
    kUtf16 = 0x6,
    kUid = 0x8,
    kArray = 0xA,
    kDict = 0xD,
};

// Declared ahead of its definition because the reader uses the writer's width rule to predict how
// large the tree will be when written back.
unsigned bytesFor(std::uint64_t v);

// Each byte pushes the earlier ones up, so 01 2C gives 0x012C = 300. The result is not
// sign-extended, and n must be at most 8 or the leading bytes are shifted out.
std::uint64_t readBigEndian(const std::uint8_t* p, unsigned n) {
    std::uint64_t v = 0;
    for (unsigned i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
}

// Length of the valid UTF-8 sequence at p (with its code point), or 0 when the bytes there do not
// start one.
std::size_t utf8Sequence(const unsigned char* p, std::size_t n, char32_t& cp) {
    // The first byte is read before n is looked at, so callers must pass at least one byte; their
    // loops stop at the end of the text.
    const unsigned char c = p[0];
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    std::size_t len = 0;
    // The smallest code point that needs this many bytes. C0 80 decodes to 0, which is below 0x80,
    // so that overlong form is refused further down.
    char32_t min = 0;
    if ((c & 0xE0) == 0xC0) {
        len = 2, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4, cp = c & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid, and this must be known before the
    // continuation bytes are read.
    if (len > n) return 0;
    // Each continuation byte adds six bits: E2 82 AC starts with 2, becomes 0x82 and ends as
    // 0x20AC.
    for (std::size_t i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // Overlong forms, values past the end of Unicode and surrogates encoded as UTF-8 are all
    // refused, so an accepted code point can be turned into UTF-16 directly.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

bool isAscii(std::string_view s) {
    // Iterating as unsigned char matters: where char is signed, bytes from 0x80 up would be
    // negative and would pass the comparison.
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// ---- reading ---------------------------------------------------------------------------------------

class BinaryReader {
public:
    BinaryReader(std::span<const std::uint8_t> bytes, int maxDepth, std::size_t maxBytes)
        : b_(bytes), maxDepth_(maxDepth), maxWritten_(maxBytes) {}

    // The order is fixed: readTrailer() sizes the tables that measure() fills, and build() does no
    // checking of its own, so it may run only after measure() has accepted the top object.
    PlistReadResult run() {
        PlistReadResult result;
        result.format = PlistFormat::Binary;
        if (readTrailer() && measure(top_, 0)) {
            result.value = build(top_);
            result.repairedStrings = repaired_;
        }
        if (!result.value) result.error = error_.empty() ? "malformed binary property list" : error_;
        return result;
    }

private:
    struct Object {
        std::uint8_t type = 0;
        std::uint8_t info = 0;    // low nibble of the marker
        std::uint64_t count = 0;  // elements, bytes, UTF-16 units or entries
        std::size_t pos = 0;      // first byte after the marker and count
    };

    // Keeps the first reason, which is the one closest to the actual defect, and returns false so
    // that callers can fail and return in one statement.
    bool fail(const std::string& why) {
        if (error_.empty()) error_ = "malformed binary property list: " + why;
        return false;
    }

    bool readTrailer() {
        // The smallest file has a one-byte object and a one-byte offset entry between header and
        // trailer, 8 + 2 + 32 = 42 bytes. The trailer reads below depend on this check.
        if (b_.size() < kHeaderSize + 2 + kTrailerSize) return fail("too short");
        if (std::memcmp(b_.data(), "bplist00", kHeaderSize) != 0) return fail("no bplist00 header");
        const std::uint8_t* t = b_.data() + b_.size() - kTrailerSize;
        offsetSize_ = t[6];
        refSize_ = t[7];
        count_ = readBigEndian(t + 8, 8);
        top_ = readBigEndian(t + 16, 8);
        table_ = readBigEndian(t + 24, 8);
        // A width of zero would divide by zero below, and one above 8 would not fit
        // readBigEndian(). Widths such as 3 are accepted here although the writer makes only 1, 2,
        // 4 and 8.
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) return fail("bad trailer sizes");
        if (count_ == 0 || top_ >= count_) return fail("bad object count or top object");
        // The count comes from the file and sizes five vectors below, so it is bounded before
        // anything is allocated.
        if (count_ > kMaxExpandedValues) return fail("too many objects");
        const std::size_t tableEnd = b_.size() - kTrailerSize;
        // Dividing the space avoids overflow in count times width, and the comparison before it
        // keeps the subtraction from wrapping. With a 100-byte file the table must end by 68; if
        // it starts at 60 with one-byte offsets, at most 8 objects fit.
        if (table_ <= kHeaderSize || table_ >= tableEnd || count_ > (tableEnd - table_) / offsetSize_)
            return fail("offset table out of range");
        state_.assign(count_, 0);
        values_.assign(count_, 0);
        payload_.assign(count_, 0);
        written_.assign(count_, 0);
        objects_.assign(count_, 0);
        // Shared strings and data may be repeated, but the copies together stay within a few
        // times the input.
        payloadBudget_ = 4 * b_.size() + (std::size_t{1} << 20);
        return true;
    }

    // The marker and count of an object, checked to lie with its payload before the offset table.
    bool object(std::uint64_t index, Object& o) {
        // The index must be below count_. readTrailer() has checked that the whole table lies in
        // the file, so the entry itself needs no bounds check.
        const std::uint64_t off = readBigEndian(b_.data() + table_ + index * offsetSize_, offsetSize_);
        if (off < kHeaderSize || off >= table_) return fail("object offset out of range");
        const std::uint8_t marker = b_[off];
        o.type = marker >> 4;
        o.info = marker & 0x0F;
        o.pos = static_cast<std::size_t>(off) + 1;
        // For strings, data and containers the low nibble is the count itself, unless it is 15;
        // the fixed-size types replace it below with their length in bytes.
        o.count = o.info;
        switch (o.type) {
        case kSimple:
            if (o.info != 0x8 && o.info != 0x9) return fail("unsupported object marker");
            o.count = 0;
            return true;
        case kInt:
            if (o.info > 4) return fail("unsupported integer size");
            // The nibble is a power of two: 0 means one byte, 3 means eight and 4 means sixteen,
            // the widest that integer() handles.
            o.count = std::uint64_t{1} << o.info;
            break;
        case kReal:
            if (o.info != 2 && o.info != 3) return fail("unsupported real size");
            o.count = std::uint64_t{1} << o.info;
            break;
        case kDate:
            if (o.info != 3) return fail("unsupported date size");
            o.count = 8;
            break;
        case kUid:
            // A UID stores its length less one, so the nibble 0 is one byte. More than eight bytes
            // would not fit the 64-bit value.
            o.count = o.info + 1u;
            if (o.count > 8) return fail("unsupported UID size");
            break;
        case kData:
        case kAscii:
        case kUtf16:
        case kArray:
        case kDict:
            if (o.info == 0x0F && !extendedCount(o)) return false;
            break;
        default: return fail("unsupported object marker");
        }
        // extendedCount() may have moved pos, but not past table_, so the difference cannot wrap.
        // It may be zero, which leaves room for empty objects only.
        const std::size_t room = table_ - o.pos;
        // Bytes taken by one counted item; a dictionary entry is a key reference and a value
        // reference. With 2-byte references and 40 bytes of room, a dictionary can have at most 40
        // / 4 = 10 entries. Comparing by division keeps a huge count from overflowing.
        const std::uint64_t unit = o.type == kUtf16 ? 2 : o.type == kArray ? refSize_ : o.type == kDict ? 2u * refSize_ : 1;
        if (o.count > room / unit) return fail("object extends past the object area");
        return true;
    }

    // A count of 15 or more follows the marker as an integer object of 1 to 8 bytes.
    bool extendedCount(Object& o) {
        if (o.pos >= table_) return fail("object extends past the object area");
        const std::uint8_t m = b_[o.pos];
        if ((m >> 4) != kInt || (m & 0x0F) > 3) return fail("bad element count");
        const unsigned len = 1u << (m & 0x0F);
        if (len > table_ - o.pos - 1) return fail("object extends past the object area");
        o.count = readBigEndian(b_.data() + o.pos + 1, len);
        o.pos += 1 + len;
        return true;
    }

    // A dictionary's keys are references 0 to count - 1 and its values count to 2 * count - 1. The
    // object must have passed object(); the returned index is not checked, which measure() does
    // before using it.
    std::uint64_t reference(const Object& o, std::uint64_t i) const {
        return readBigEndian(b_.data() + o.pos + i * refSize_, refSize_);
    }

    // Checks everything reachable from `index` and counts what it expands to, each shared object
    // counted wherever it is reached. Memoised, so each object is examined once.
    bool measure(std::uint64_t index, int depth) {
        if (depth > maxDepth_) {
            error_ = "nesting deeper than " + std::to_string(maxDepth_) + " levels";
            return false;
        }
        // A finished object can be shared freely, while one still in state 1 is an ancestor of
        // itself. Without the second test a cycle would recurse without end here and in build().
        if (state_[index] == 2) return true;
        if (state_[index] == 1) return fail("object refers to itself");
        state_[index] = 1;
        Object o;
        if (!object(index, o)) return false;
        std::uint64_t values = 1;
        // The most UTF-8 that the text can take: one UTF-16 unit gives up to three bytes, and a
        // surrogate pair gives four for two units.
        std::uint64_t payload = (o.type == kData || o.type == kAscii) ? o.count : o.type == kUtf16 ? 3 * o.count : 0;
        // Equal strings are written once, so each string object counts once; everything else
        // counts wherever it is reached.
        std::uint64_t written = 0, objects = 0;
        // Strings go into totals for the whole file instead of this object's own sums. The
        // memoisation above makes this run once per string object, however many references lead to
        // it.
        if (o.type == kAscii || o.type == kUtf16) {
            writtenStrings_ += writtenSize(o);
            ++stringObjects_;
        } else {
            written = writtenSize(o);
            objects = 1;
        }
        if (o.type == kArray || o.type == kDict) {
            const std::uint64_t refs = o.type == kDict ? 2 * o.count : o.count;
            for (std::uint64_t i = 0; i < refs; ++i) {
                const std::uint64_t r = reference(o, i);
                // This must come before the recursion, which uses the index to look into state_
                // without a check.
                if (r >= count_) return fail("reference to a missing object");
                if (!measure(r, depth + 1)) return false;
                // Keys are the first half of the references. measure() has just accepted this
                // object, so object() cannot fail on it; build() then reads every key as a string
                // without looking at its type.
                if (o.type == kDict && i < o.count) {
                    Object key;
                    object(r, key);
                    if (key.type != kAscii && key.type != kUtf16) return fail("dictionary key is not a string");
                }
                // Adding the stored totals of the child gives the expanded size without walking it
                // again. If an inner array of two integers counts 3, an outer array that refers to
                // it three times counts 1 + 3 * 3 = 10.
                values += values_[r];
                payload += payload_[r];
                written += written_[r];
                objects += objects_[r];
                // Tested after each child so that the sums stop growing long before they could
                // overflow. Thirty nested arrays that each refer twice to the next would otherwise
                // expand a tiny file to over a billion values.
                if (values > kMaxExpandedValues || payload > payloadBudget_) {
                    error_ = "binary property list expands beyond " + std::to_string(kMaxExpandedValues) +
                             " values or " + std::to_string(payloadBudget_) + " bytes of strings and data";
                    return false;
                }
                // The estimate for a part of the tree is enough to stop: the totals only grow as
                // more is read, so the whole cannot come out smaller.
                if (writtenFileSize(written, objects, values) > maxWritten_) {
                    error_ = "binary property list expands to more than the " + std::to_string(maxWritten_) +
                             " bytes that it may take when written back";
                    return false;
                }
            }
        }
        // The totals are stored together with state 2; from then on parents and later references
        // take them as final.
        values_[index] = values;
        payload_[index] = payload;
        written_[index] = written;
        objects_[index] = objects;
        state_[index] = 2;
        return true;
    }

    // The bytes the writer makes of the object alone, without its references and its entry in the
    // offset table.
    static std::uint64_t writtenSize(const Object& o) {
        // Mirrors marker() in the writer and must change with it. A count of 20 takes a marker, an
        // integer marker and one count byte: 2 + 1 = 3.
        const std::uint64_t counted = o.count < 15 ? 1 : 2 + bytesFor(o.count);  // marker, count integer
        switch (o.type) {
        case kSimple: return 1;
        case kInt:  // as few bytes as the value needs: never more than were read
        case kUid: return 1 + o.count;
        case kReal:  // always the 8-byte form
        case kDate: return 1 + 8;
        case kData:
        case kAscii: return counted + o.count;
        case kUtf16: return counted + 2 * o.count;
        default: return counted;  // arrays and dictionaries: the references come apart
        }
    }

    // The size of the file the writer would make of a tree of `bytes` in `objects` objects (equal
    // strings once, so the strings read so far are added) reached through `values` - 1 references.
    std::uint64_t writtenFileSize(std::uint64_t bytes, std::uint64_t objects, std::uint64_t values) const {
        bytes += writtenStrings_;
        objects += stringObjects_;
        const std::uint64_t refSize = bytesFor(objects > 0 ? objects - 1 : 0);
        const std::uint64_t objectArea = kHeaderSize + bytes + (values > 0 ? values - 1 : 0) * refSize;
        return objectArea + objects * bytesFor(objectArea) + kTrailerSize;
    }

    // repaired_ goes up by one for each string that needed repair, not for each bad unit. As
    // build() calls this for every reference, a shared damaged string is counted each time it is
    // reached.
    std::string readString(const Object& o) {
        const char* p = reinterpret_cast<const char*>(b_.data() + o.pos);
        if (o.type == kAscii) {
            std::string s(p, static_cast<std::size_t>(o.count));
            // The marker does not guarantee ASCII content, so the bytes are checked. Bytes that
            // form valid UTF-8 are kept as they are and do not count as a repair.
            if (isAscii(s) || isValidUtf8(s)) return s;
            ++repaired_;
            return repairedUtf8(s);
        }
        std::string s;
        s.reserve(static_cast<std::size_t>(o.count));
        bool bad = false;
        const std::uint8_t* u = b_.data() + o.pos;
        for (std::uint64_t i = 0; i < o.count; ++i) {
            char32_t c = static_cast<char32_t>(readBigEndian(u + 2 * i, 2));
            // The bound on i + 1 keeps a high surrogate in the last unit from reading beyond the
            // string.
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < o.count) {
                const char32_t low = static_cast<char32_t>(readBigEndian(u + 2 * (i + 1), 2));
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra
                    // increment skips the low half, which would otherwise be read again as a lone
                    // surrogate.
                    c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                    ++i;
                }
            }
            // A joined pair is at least 0x10000, so what is caught here is a surrogate without its
            // partner. After a lone high surrogate the next unit is still decoded on its own.
            if (c >= 0xD800 && c <= 0xDFFF) {
                c = kReplacement;
                bad = true;
            }
            appendUtf8(s, c);
        }
        if (bad) ++repaired_;
        return s;
    }

    // Builds the value of an object that measure() accepted.
    PropertyList build(std::uint64_t index) {
        Object o;
        object(index, o);
        const std::uint8_t* p = b_.data() + o.pos;
        switch (o.type) {
        case kSimple: return PropertyList(o.info == 0x9);
        case kInt: return PropertyList(integer(p, static_cast<unsigned>(o.count)));
        case kReal:
            if (o.count == 4) return PropertyList(static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(readBigEndian(p, 4)))));
            return PropertyList(std::bit_cast<double>(readBigEndian(p, 8)));
        case kDate: return PropertyList(PlistDate{std::bit_cast<double>(readBigEndian(p, 8))});
        case kUid: return PropertyList(PlistUid{readBigEndian(p, static_cast<unsigned>(o.count))});
        case kData: return PropertyList(PlistData(p, p + o.count));
        case kAscii:
        case kUtf16: return PropertyList(readString(o));
        case kArray: {
            PlistArray items;
            items.reserve(static_cast<std::size_t>(o.count));
            for (std::uint64_t i = 0; i < o.count; ++i) items.push_back(build(reference(o, i)));
            return PropertyList(std::move(items));
        }
        case kDict: {
            std::vector<PlistDictionary::Entry> entries;
            entries.reserve(static_cast<std::size_t>(o.count));
            // A key and its value lie count references apart, so entry i is made from references i
            // and count + i.
            for (std::uint64_t i = 0; i < o.count; ++i) {
                Object key;
                object(reference(o, i), key);
                entries.emplace_back(readString(key), build(reference(o, o.count + i)));
            }
            return PropertyList(PlistDictionary(std::move(entries)));
        }
        default: break;
        }
        return PropertyList();
    }

    // Integers of 1, 2 and 4 bytes are unsigned, 8 bytes signed; the 16-byte form holds values
    // above INT64_MAX (upper half zero) or, sign-extended, negative ones. Anything wider than
    // 64 bits does not fit and reads as the nearest 64-bit value.
    PlistInteger integer(const std::uint8_t* p, unsigned len) {
        if (len < 16) {
            const std::uint64_t v = readBigEndian(p, len);
            return PlistInteger{static_cast<std::int64_t>(v), false};
        }
        const std::uint64_t high = readBigEndian(p, 8);
        const std::uint64_t low = readBigEndian(p + 8, 8);
        constexpr std::uint64_t kSign = std::uint64_t{1} << 63;
        // The flag is set only from 2^63 up; a smaller value in the 16-byte form gives the same
        // result as in a shorter one.
        if (high == 0) return PlistInteger{static_cast<std::int64_t>(low), low >= kSign};
        // The low half must have its sign bit set as well. With an upper half of all ones and a
        // low half below 2^63 the number is less than INT64_MIN, and the next line clamps it.
        if (high == ~std::uint64_t{0} && low >= kSign) return PlistInteger{static_cast<std::int64_t>(low), false};
        if (high & kSign) return PlistInteger{std::numeric_limits<std::int64_t>::min(), false};
        return PlistInteger{-1, true};  // all 64 bits set, read as unsigned: UINT64_MAX
    }

    // Refers to the caller's bytes, which must stay in place while the reader runs.
    std::span<const std::uint8_t> b_;
    int maxDepth_;
    unsigned offsetSize_ = 0;
    unsigned refSize_ = 0;
    std::uint64_t count_ = 0;
    std::uint64_t top_ = 0;
    // Start of the offset table and also the end of the object area, the limit that every object
    // is checked against.
    std::uint64_t table_ = 0;
    std::vector<std::uint8_t> state_;     // 0 unseen, 1 on the current path, 2 measured
    std::vector<std::uint64_t> values_;   // expanded value count per measured object
    std::vector<std::uint64_t> payload_;  // expanded string and data bytes per measured object
    std::vector<std::uint64_t> written_;  // bytes the writer makes of it, strings apart
    std::vector<std::uint64_t> objects_;  // objects the writer makes of it, strings apart
    std::uint64_t writtenStrings_ = 0;    // bytes the writer makes of the strings, once each
    // Distinct string objects met so far, added to the object count in writtenFileSize().
    std::uint64_t stringObjects_ = 0;
    std::size_t maxWritten_;
    std::uint64_t payloadBudget_ = 0;
    std::size_t repaired_ = 0;
    std::string error_;
};

// ---- writing ---------------------------------------------------------------------------------------

unsigned bytesFor(std::uint64_t v) {
    if (v <= 0xFF) return 1;
    if (v <= 0xFFFF) return 2;
    if (v <= 0xFFFFFFFF) return 4;
    return 8;
}

// Counts down from the highest byte; the test on i-- ends the loop at zero without an unsigned
// wrap mattering. Bits of v above n bytes are dropped, so callers choose n with bytesFor() or know
// the width.
void appendBigEndian(std::vector<std::uint8_t>& out, std::uint64_t v, unsigned n) {
    for (unsigned i = n; i-- > 0;) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Writes v as n big-endian bytes at `at`, which has room for them.
void putBigEndian(std::uint8_t* at, std::uint64_t v, unsigned n) {
    for (unsigned i = n; i-- > 0;) *at++ = static_cast<std::uint8_t>(v >> (8 * i));
}

// Writes each value as n big-endian bytes from `at` on, which has room for them all (a long list's
// references and offsets: one loop for each width).
template <class Word>
void putBigEndianRun(std::uint8_t* at, std::span<const std::uint64_t> values) {
    // The byte swaps give big-endian order on a little-endian host. memcpy is used because the
    // destination follows objects of any length and need not be aligned. Values that do not fit
    // Word are cut, so the width must suit the largest one.
    for (const std::uint64_t v : values) {
        Word w = static_cast<Word>(v);
        if constexpr (sizeof(Word) == 2) w = __builtin_bswap16(w);
        if constexpr (sizeof(Word) == 4) w = __builtin_bswap32(w);
        if constexpr (sizeof(Word) == 8) w = __builtin_bswap64(w);
        std::memcpy(at, &w, sizeof w);
        at += sizeof w;
    }
}

void putBigEndian(std::uint8_t* at, std::span<const std::uint64_t> values, unsigned n) {
    switch (n) {
    case 1: putBigEndianRun<std::uint8_t>(at, values); break;
    case 2: putBigEndianRun<std::uint16_t>(at, values); break;
    case 4: putBigEndianRun<std::uint32_t>(at, values); break;
    default:
        for (const std::uint64_t v : values) {
            putBigEndian(at, v, n);
            at += n;
        }
    }
}

// Makes the vector's storage up to `capacity` elements present in memory (a new page costs the
// thread that first writes it), keeping its contents.
template <class T>
void touchCapacity(std::vector<T>& v, std::size_t capacity) {
    // Without this return a smaller capacity would make the resize below drop elements.
    if (capacity <= v.size()) return;
    v.reserve(capacity);
    const std::size_t size = v.size();
    // Reserving alone leaves the new memory unwritten. Growing the vector value-initialises the
    // elements and so writes them, and shrinking it again keeps the capacity.
    v.resize(capacity);
    v.resize(size);
}

// Works in two passes: add() numbers the tree, then emit() writes the objects in that order. The
// object list and string map point into the tree, which must not change or go away before the end.
// Nothing is cleared afterwards, so each instance serves one call.
class BinaryWriter {
public:
    std::vector<std::uint8_t> run(const PropertyList& root) {
        add(root);
        // add() has listed at least one object, so the subtraction cannot wrap. The highest index
        // decides the width: 256 objects still have one-byte references.
        refSize_ = bytesFor(objects_.size() - 1);
        out_.assign({'b', 'p', 'l', 'i', 's', 't', '0', '0'});
        std::vector<std::uint64_t> offsets;
        offsets.reserve(objects_.size());
        for (const Object& o : objects_) {
            offsets.push_back(out_.size());
            emit(o);
        }
        const std::uint64_t table = out_.size();
        // Each object starts before the table, so a width that holds the table's position holds
        // every offset.
        const unsigned offsetSize = bytesFor(table);
        out_.resize(table + offsets.size() * offsetSize);
        putBigEndian(out_.data() + table, offsets, offsetSize);
        // Six zero bytes put the offset width at byte 6 and the reference width at byte 7 of the
        // trailer, where readTrailer() and Appender::open() look for them.
        const std::uint8_t pad[6] = {};
        out_.insert(out_.end(), pad, pad + 6);
        out_.push_back(static_cast<std::uint8_t>(offsetSize));
        out_.push_back(static_cast<std::uint8_t>(refSize_));
        appendBigEndian(out_, objects_.size(), 8);
        appendBigEndian(out_, 0, 8);  // the root is the first object
        appendBigEndian(out_, table, 8);
        // A member is not moved from implicitly on return, so without std::move the whole file
        // would be copied.
        return std::move(out_);
    }

    // The objects of `root` after `base` objects of a file whose references take `refSize`
    // bytes, appended to `out`, each one's offset in `out` appended to `offsets`; false (nothing
    // appended) when the references would not fit.
    bool appendTo(const PropertyList& root, std::uint64_t base, unsigned refSize, std::vector<std::uint8_t>& out,
                  std::vector<std::uint64_t>& offsets) {
        base_ = base;
        add(root);
        // Must precede the swap: nothing has been written yet, so the caller's vectors are still
        // as they were when this returns false.
        if (bytesFor(base_ + objects_.size() - 1) > refSize) return false;
        refSize_ = refSize;
        // emit() writes to out_, so the caller's bytes take its place for the loop. The offsets
        // then count from the start of the whole file, and the second swap hands the bytes back.
        out_.swap(out);
        for (const Object& o : objects_) {
            offsets.push_back(out_.size());
            emit(o);
        }
        out_.swap(out);
        return true;
    }

private:
    struct Object {
        const PropertyList* value = nullptr;  // null for a dictionary key
        const std::string* key = nullptr;
        // Indices in the whole file, filled in by add() once the elements have their numbers.
        std::vector<std::uint64_t> refs;
    };

    // Returns the existing index for an equal string, whether it was first met as a key or as a
    // value. The map's views point at the tree's own strings. In appendTo() the map starts empty,
    // so strings already in the file are not reused.
    std::uint64_t addString(const std::string& s, const PropertyList* value) {
        const auto [it, added] = strings_.try_emplace(std::string_view(s), base_ + objects_.size());
        if (added) objects_.push_back(Object{value, &s, {}});
        return it->second;
    }

    // Numbers the objects depth-first, the container before its elements; a dictionary refers
    // to its keys first, then its values. Equal strings are written once.
    std::uint64_t add(const PropertyList& v) {
        if (v.isString()) return addString(v.asString(), &v);
        const std::uint64_t index = base_ + objects_.size();
        objects_.push_back(Object{&v, nullptr, {}});
        // Collected in a local vector because the recursion grows objects_ and may move its
        // elements, so a reference to the entry would not survive.
        std::vector<std::uint64_t> refs;
        if (v.isArray()) {
            refs.reserve(v.size());
            for (const auto& item : v.asArray()) refs.push_back(add(item));
        } else if (v.isDictionary()) {
            refs.reserve(2 * v.size());
            for (const auto& entry : v.asDictionary()) refs.push_back(addString(entry.first, nullptr));
            for (const auto& entry : v.asDictionary()) refs.push_back(add(entry.second));
        }
        objects_[index - base_].refs = std::move(refs);
        return index;
    }

    // The nibble 15 announces a separate count, so 14 is the largest that fits in the marker. An
    // array of 3 starts with A3; an ASCII string of 20 starts with 5F 10 14.
    void marker(std::uint8_t type, std::uint64_t count) {
        if (count < 15) {
            out_.push_back(static_cast<std::uint8_t>(type << 4 | count));
            return;
        }
        out_.push_back(static_cast<std::uint8_t>(type << 4 | 0x0F));
        unsignedInteger(count);
    }

    void unsignedInteger(std::uint64_t v) {
        const unsigned n = bytesFor(v);
        // The trailing zeros of a power of two are its exponent: 300 needs two bytes and becomes
        // 11 01 2C.
        out_.push_back(static_cast<std::uint8_t>(kInt << 4 | std::countr_zero(n)));
        appendBigEndian(out_, v, n);
    }

    void string(const std::string& s) {
        if (isAscii(s)) {
            marker(kAscii, s.size());
            out_.insert(out_.end(), s.begin(), s.end());
            return;
        }
        // UTF-16 big-endian; bytes that are not valid UTF-8 are written as U+FFFD so that the file
        // always reads back.
        std::vector<std::uint16_t> units;
        // One unit per input byte is enough, since even a four-byte sequence yields just two
        // units.
        units.reserve(s.size());
        const auto* p = reinterpret_cast<const unsigned char*>(s.data());
        std::size_t i = 0;
        while (i < s.size()) {
            char32_t cp = 0;
            const std::size_t len = utf8Sequence(p + i, s.size() - i, cp);
            if (len == 0) {
                cp = kReplacement;
                // Skipping a single byte lets decoding resume at the next valid start.
                // repairedUtf8() steps the same way, so both give one replacement for each bad
                // byte.
                i += 1;
            } else {
                i += len;
            }
            if (cp >= 0x10000) {
                cp -= 0x10000;
                units.push_back(static_cast<std::uint16_t>(0xD800 + (cp >> 10)));
                units.push_back(static_cast<std::uint16_t>(0xDC00 + (cp & 0x3FF)));
            } else {
                units.push_back(static_cast<std::uint16_t>(cp));
            }
        }
        // The count is in UTF-16 units, so a character outside the basic plane counts twice.
        marker(kUtf16, units.size());
        for (std::uint16_t u : units) appendBigEndian(out_, u, 2);
    }

    void emit(const Object& o) {
        // Entries made for keys have a null value, so this test has to come before the
        // dereference.
        if (o.key) return string(*o.key);
        const PropertyList& v = *o.value;
        switch (v.kind()) {
        case PlistKind::Boolean: out_.push_back(v.asBool() ? 0x09 : 0x08); break;
        case PlistKind::Integer:
            if (v.isUnsignedInteger()) {
                // Above INT64_MAX: the 16-byte form with a zero upper half.
                out_.push_back(kInt << 4 | 4);
                appendBigEndian(out_, 0, 8);
                appendBigEndian(out_, v.asUInt(), 8);
            } else if (v.asInt() < 0) {
                // Negative numbers need the full eight bytes, since shorter integers are read as
                // unsigned: -1 in one byte would come back as 255.
                out_.push_back(kInt << 4 | 3);
                appendBigEndian(out_, v.asUInt(), 8);
            } else {
                unsignedInteger(v.asUInt());
            }
            break;
        case PlistKind::Real:
            // Uses the 8-byte form even for a number that was read from four bytes; writtenSize()
            // counts on it.
            out_.push_back(kReal << 4 | 3);
            appendBigEndian(out_, std::bit_cast<std::uint64_t>(v.asDouble()), 8);
            break;
        case PlistKind::Date:
            out_.push_back(kDate << 4 | 3);
            appendBigEndian(out_, std::bit_cast<std::uint64_t>(v.asDate().secondsSinceReference), 8);
            break;
        case PlistKind::Data:
            marker(kData, v.asData().size());
            out_.insert(out_.end(), v.asData().begin(), v.asData().end());
            break;
        case PlistKind::String: string(v.asString()); break;
        case PlistKind::Uid: {
            // The marker holds the length less one, so the UID 300 becomes 81 01 2C.
            const unsigned n = bytesFor(v.asUid());
            out_.push_back(static_cast<std::uint8_t>(kUid << 4 | (n - 1)));
            appendBigEndian(out_, v.asUid(), n);
            break;
        }
        case PlistKind::Array:
        case PlistKind::Dictionary:
            marker(v.isArray() ? kArray : kDict, v.size());
            // add() stored a dictionary's keys before its values, which is the order the format
            // needs, so the list can be written straight through.
            for (std::uint64_t r : o.refs) appendBigEndian(out_, r, refSize_);
            break;
        }
    }

    std::vector<Object> objects_;
    std::unordered_map<std::string_view, std::uint64_t> strings_;
    std::uint64_t base_ = 0;  // objects of the file before these
    unsigned refSize_ = 1;
    std::vector<std::uint8_t> out_;
};

}  // namespace

bool isValidUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const std::size_t len = utf8Sequence(p + i, text.size() - i, cp);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

// Replaces one byte at a time: C3 28 becomes U+FFFD followed by "(", and a truncated E2 82 becomes
// two replacements. The result can outgrow the reserved size, because U+FFFD takes three bytes.
std::string repairedUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const std::size_t len = utf8Sequence(p + i, text.size() - i, cp);
        if (len == 0) {
            appendUtf8(out, kReplacement);
            ++i;
        } else {
            out.append(text.substr(i, len));
            i += len;
        }
    }
    return out;
}

// Works in place through the whole tree and returns how many strings were changed, counting keys
// as well as values.
std::size_t repairUtf8(PropertyList& value) {
    std::size_t repaired = 0;
    switch (value.kind()) {
    case PlistKind::String:
        if (!isValidUtf8(value.asString())) {
            value = PropertyList(repairedUtf8(value.asString()));
            ++repaired;
        }
        break;
    case PlistKind::Array:
        for (auto& item : value.mutableArray()) repaired += repairUtf8(item);
        break;
    case PlistKind::Dictionary: {
        std::size_t keys = 0;
        for (auto& [key, item] : value.mutableDictionary()) {
            repaired += repairUtf8(item);
            if (!isValidUtf8(key)) {
                key = repairedUtf8(key);
                ++keys;
            }
        }
        if (keys > 0) {  // repaired keys may now repeat
            auto& dict = value.mutableDictionary();
            // Two different damaged keys, such as the single bytes FE and FF, both turn into
            // U+FFFD, so the dictionary is made again from its entries. They are moved into a new
            // vector first, and only then is the old dictionary replaced.
            dict = PlistDictionary(std::vector<PlistDictionary::Entry>(std::make_move_iterator(dict.begin()),
                                                                       std::make_move_iterator(dict.end())));
        }
        repaired += keys;
        break;
    }
    default: break;
    }
    return repaired;
}


// ---- extending a file ------------------------------------------------------------------------------

std::optional<Appender> Appender::open(std::vector<std::uint8_t> bytes) {
    // Only the layout this writer makes: the header, the objects, the offset table, the trailer.
    if (bytes.size() < kHeaderSize + kTrailerSize || std::memcmp(bytes.data(), "bplist00", kHeaderSize) != 0)
        return std::nullopt;
    // The size test above makes sure that a whole trailer is there to read.
    const std::uint8_t* trailer = bytes.data() + bytes.size() - kTrailerSize;
    const unsigned offsetSize = trailer[6];
    const unsigned refSize = trailer[7];
    const std::uint64_t count = readBigEndian(trailer + 8, 8);
    const std::uint64_t top = readBigEndian(trailer + 16, 8);
    const std::uint64_t table = readBigEndian(trailer + 24, 8);
    auto sizeOk = [](unsigned n) { return n == 1 || n == 2 || n == 4 || n == 8; };
    // The count is bounded by division first, so the product that follows cannot overflow. That
    // sum must equal the file size exactly: cutting at the table would otherwise discard bytes
    // that are not table or trailer.
    if (!sizeOk(offsetSize) || !sizeOk(refSize) || count == 0 || top >= count || table < kHeaderSize ||
        table > bytes.size() - kTrailerSize || count > (bytes.size() - kTrailerSize) / offsetSize ||
        table + count * offsetSize + kTrailerSize != bytes.size())
        return std::nullopt;
    Appender a;
    a.refSize_ = refSize;
    a.top_ = top;
    a.offsets_.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t offset = readBigEndian(bytes.data() + table + i * offsetSize, offsetSize);
        // Each offset must point into the part that is kept, because the accessors read the marker
        // at an offset without checking it again.
        if (offset < kHeaderSize || offset >= table) return std::nullopt;
        a.offsets_.push_back(offset);
    }
    // Dropping the table and trailer leaves the end of bytes_ as the place where the next object
    // goes.
    bytes.resize(table);
    a.bytes_ = std::move(bytes);
    return a;
}

// Removes the objects from index count on. It relies on objects lying in index order, as appending
// leaves them. A container from add() comes before its elements, so count should be an index that
// an add returned; a cut inside such a group leaves references to objects that are gone.
void Appender::truncate(std::uint64_t count) {
    if (count >= offsets_.size()) return;
    bytes_.resize(offsets_[count]);
    offsets_.resize(count);
}

// The writer numbers the root first, so the value's own index is the object count from before the
// call. When the references would not fit, bytes and offsets stay unchanged.
std::optional<std::uint64_t> Appender::add(const PropertyList& value) {
    const std::uint64_t index = offsets_.size();
    if (!BinaryWriter().appendTo(value, index, refSize_, bytes_, offsets_)) return std::nullopt;
    return index;
}

std::optional<std::uint64_t> Appender::addContainer(std::uint8_t type, std::span<const std::uint64_t> refs) {
    const std::uint64_t index = offsets_.size();
    // References may point only to earlier objects, so if this object's own index fits, all of
    // them do. That rule also means a container added here cannot be part of a cycle.
    if (bytesFor(index) > refSize_) return std::nullopt;
    for (std::uint64_t r : refs)
        if (r >= index) return std::nullopt;
    offsets_.push_back(bytes_.size());
    // A dictionary's refs are its keys followed by its values, so their number must be even; the
    // stored count is that of the entries.
    const std::uint64_t count = type == kDict ? refs.size() / 2 : refs.size();
    if (count < 15) {
        bytes_.push_back(static_cast<std::uint8_t>(type << 4 | count));
    } else {
        bytes_.push_back(static_cast<std::uint8_t>(type << 4 | 0x0F));
        const unsigned n = bytesFor(count);
        bytes_.push_back(static_cast<std::uint8_t>(kInt << 4 | std::countr_zero(n)));
        appendBigEndian(bytes_, count, n);
    }
    const std::size_t at = bytes_.size();
    bytes_.resize(at + refs.size() * refSize_);
    putBigEndian(bytes_.data() + at, refs, refSize_);
    return index;
}

// Sizes are additional to what is already held. The memory is written in advance, so that later
// appends within that room neither reallocate nor meet new pages.
void Appender::reserveRoom(std::size_t bytes, std::size_t objects) {
    touchCapacity(bytes_, bytes_.size() + bytes);
    touchCapacity(offsets_, offsets_.size() + objects);
}

std::optional<std::uint64_t> Appender::addArrayOfObjects(std::span<const std::uint64_t> refs) {
    return addContainer(kArray, refs);
}

std::optional<std::uint64_t> Appender::addDictionaryOfObjects(
    const std::vector<std::pair<std::string, std::uint64_t>>& entries) {
    std::vector<std::uint64_t> refs;
    refs.reserve(2 * entries.size());
    for (const auto& e : entries) {
        // Every key becomes a new string object, as each add() starts with an empty string map. If
        // a later step fails, keys already added remain; truncate() to the earlier object count
        // removes them.
        const auto key = add(PropertyList(e.first));
        if (!key) return std::nullopt;
        refs.push_back(*key);
    }
    for (const auto& e : entries) refs.push_back(e.second);
    return addContainer(kDict, refs);
}

std::vector<std::uint8_t> Appender::bytes(std::uint64_t top) const {
    std::vector<std::uint8_t> out;
    bytesInto(top, out);
    return out;
}

// Lets a caller with an earlier result avoid copying it all again. The first unchanged bytes of
// out must already equal this file's, and table must hold its first offsets in big-endian form;
// neither is verified. Whatever is left is taken from bytes_ and offsets_.
void Appender::bytesInto(std::uint64_t top, std::vector<std::uint8_t>& out, std::size_t unchanged,
                         std::span<const std::uint8_t> table, unsigned tableOffsetSize) const {
    const std::uint64_t tableAt = bytes_.size();
    const unsigned offsetSize = bytesFor(tableAt);
    // Limited to what both buffers hold, so the iterator arithmetic below stays in range.
    unchanged = std::min({unchanged, out.size(), bytes_.size()});
    out.resize(unchanged);
    out.reserve(tableAt + offsets_.size() * offsetSize + kTrailerSize);
    out.insert(out.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(unchanged), bytes_.end());
    out.resize(tableAt + offsets_.size() * offsetSize);
    std::size_t copied = 0;
    // A ready-made table is of use only at the same width. When the objects grow from 250 to 300
    // bytes, offsets go from one byte to two, and the whole table is encoded afresh.
    if (tableOffsetSize == offsetSize) {
        copied = std::min<std::size_t>(table.size() / offsetSize, offsets_.size());
        if (copied > 0) std::memcpy(out.data() + tableAt, table.data(), copied * offsetSize);
    }
    putBigEndian(out.data() + tableAt + copied * offsetSize, std::span(offsets_).subspan(copied), offsetSize);
    const std::uint8_t pad[6] = {};
    out.insert(out.end(), pad, pad + 6);
    out.push_back(static_cast<std::uint8_t>(offsetSize));
    out.push_back(static_cast<std::uint8_t>(refSize_));
    appendBigEndian(out, offsets_.size(), 8);
    appendBigEndian(out, top, 8);
    appendBigEndian(out, tableAt, 8);
}

// Expects at on a marker and leaves it on the first payload byte when a count is returned. For 5F
// 10 14 it returns 20 and moves at by three.
std::optional<std::uint64_t> Appender::markedCount(std::uint64_t& at) const {
    std::uint64_t count = bytes_[at++] & 0x0F;
    if (count != 0x0F) return count;
    if (at >= bytes_.size() || bytes_[at] >> 4 != kInt) return std::nullopt;
    const unsigned n = 1u << (bytes_[at] & 0x0F);
    // The nibble can be as high as 15, which would mean 32768 bytes, so the length is checked
    // before reading.
    if (n > 8 || at + 1 + n > bytes_.size()) return std::nullopt;
    count = readBigEndian(bytes_.data() + at + 1, n);
    at += 1 + n;
    return count;
}

std::optional<Appender::Container> Appender::container(std::uint64_t index) const {
    if (index >= offsets_.size()) return std::nullopt;
    std::uint64_t at = offsets_[index];
    const std::uint8_t type = bytes_[at] >> 4;
    if (type != kArray && type != kDict) return std::nullopt;
    const auto count = markedCount(at);
    if (!count) return std::nullopt;
    const std::uint64_t refs = type == kDict ? 2 * *count : *count;
    if (refs > (bytes_.size() - at) / refSize_) return std::nullopt;
    Container c;
    c.isDictionary = type == kDict;
    c.refs.reserve(refs);
    for (std::uint64_t i = 0; i < refs; ++i) {
        const std::uint64_t r = readBigEndian(bytes_.data() + at + i * refSize_, refSize_);
        // An index without an object would lead the other accessors outside the file; this can
        // happen after truncate().
        if (r >= offsets_.size()) return std::nullopt;
        c.refs.push_back(r);
    }
    return c;
}

// Gives nothing for UTF-16 strings, the form that the writer uses for any text outside ASCII.
std::optional<std::string> Appender::asciiString(std::uint64_t index) const {
    if (index >= offsets_.size()) return std::nullopt;
    std::uint64_t at = offsets_[index];
    if (bytes_[at] >> 4 != kAscii) return std::nullopt;
    const auto count = markedCount(at);
    if (!count || *count > bytes_.size() - at) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(bytes_.data() + at), *count);
}

std::optional<std::uint64_t> Appender::uid(std::uint64_t index) const {
    if (index >= offsets_.size()) return std::nullopt;
    const std::uint64_t at = offsets_[index];
    const std::uint8_t marker = bytes_[at];
    if (marker >> 4 != kUid) return std::nullopt;
    // Undoes the length less one that the marker stores: 81 means two bytes follow.
    const unsigned n = (marker & 0x0F) + 1u;
    if (n > 8 || at + 1 + n > bytes_.size()) return std::nullopt;
    return readBigEndian(bytes_.data() + at + 1, n);
}

// Scans the keys in order and returns the value index of the first match. An object that
// asciiString() cannot read gives an empty optional, which is unequal to any key, so keys stored
// as UTF-16 are not found.
std::optional<std::uint64_t> Appender::valueFor(std::uint64_t dictionary, std::string_view key) const {
    const auto c = container(dictionary);
    if (!c || !c->isDictionary) return std::nullopt;
    const std::size_t n = c->refs.size() / 2;
    for (std::size_t i = 0; i < n; ++i)
        if (asciiString(c->refs[i]) == key) return c->refs[n + i];
    return std::nullopt;
}

PlistReadResult read(std::span<const std::uint8_t> bytes, int maxDepth, std::size_t maxBytes) {
    return BinaryReader(bytes, maxDepth, maxBytes).run();
}

std::vector<std::uint8_t> write(const PropertyList& root) { return BinaryWriter().run(root); }

}  // namespace nw::platform::binary_plist
