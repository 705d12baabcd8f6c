/*
 * Builds a binary property list in two phases. Each adding method encodes one object's head and
 * stores it with references to objects added earlier; bytes then lays all of them out, followed by
 * the offset table and trailer. References stay plain indices until then, because their width on
 * disk depends on the final number of objects. The compacting functions walk a parsed property
 * list and feed it through the same builder, children before the containers that refer to them.
 */
#include "support/BinaryPlistBuilder.h"

#include <bit>
#include <map>
#include <stdexcept>

namespace nw::test {

using platform::PlistData;
using platform::PropertyList;

namespace {

// The widths are powers of two, as the integer markers need: 255 takes one byte, 256 two, 65536
// four.
unsigned widthOf(std::uint64_t v) { return v <= 0xFF ? 1 : v <= 0xFFFF ? 2 : v <= 0xFFFFFFFF ? 4 : 8; }

// Writes the low n bytes, highest first: 0x0102 in two bytes gives 01 02. Higher bytes are
// dropped, so n must be wide enough.
void bigEndian(std::vector<std::uint8_t>& out, std::uint64_t v, unsigned n) {
    for (unsigned i = n; i-- > 0;) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The low four bits hold a count up to 14; 15 there means that an integer object with the count
// follows. An array (0xA) of 14 starts with AE, one of 20 with AF 10 14, one of 300 with AF 11 01
// 2C.
std::vector<std::uint8_t> marker(std::uint8_t type, std::uint64_t count) {
    std::vector<std::uint8_t> out;
    if (count < 15) {
        out.push_back(static_cast<std::uint8_t>(type << 4 | count));
        return out;
    }
    out.push_back(static_cast<std::uint8_t>(type << 4 | 0x0F));
    const unsigned n = widthOf(count);
    // The low bits of an integer marker are the base-two logarithm of its byte count, so widths 1,
    // 2, 4 and 8 give 0x10 to 0x13.
    out.push_back(static_cast<std::uint8_t>(0x10 | std::countr_zero(n)));
    bigEndian(out, count, n);
    return out;
}

}  // namespace

// The index returned is also the object's place in the offset table, so the order of objects_ must
// not change afterwards.
BinaryPlistBuilder::Ref BinaryPlistBuilder::add(std::vector<std::uint8_t> head, std::vector<Ref> refs) {
    objects_.push_back(Object{std::move(head), std::move(refs)});
    return objects_.size() - 1;
}

BinaryPlistBuilder::Ref BinaryPlistBuilder::integer(std::uint64_t value) {
    std::vector<std::uint8_t> head;
    // Readers take eight-byte integers as signed, so a larger value goes into sixteen bytes with a
    // zero upper half to stay positive.
    if (value > 0x7FFFFFFFFFFFFFFFull) {
        head.push_back(0x14);
        bigEndian(head, 0, 8);
        bigEndian(head, value, 8);
    } else {
        const unsigned n = widthOf(value);
        head.push_back(static_cast<std::uint8_t>(0x10 | std::countr_zero(n)));
        bigEndian(head, value, n);
    }
    return add(std::move(head));
}

// Takes all eight bytes even for -1, because the format reads shorter integers as unsigned.
BinaryPlistBuilder::Ref BinaryPlistBuilder::negativeInteger(std::int64_t value) {
    std::vector<std::uint8_t> head{0x13};
    bigEndian(head, static_cast<std::uint64_t>(value), 8);
    return add(std::move(head));
}

BinaryPlistBuilder::Ref BinaryPlistBuilder::real(double value) {
    std::vector<std::uint8_t> head{0x23};
    bigEndian(head, std::bit_cast<std::uint64_t>(value), 8);
    return add(std::move(head));
}

BinaryPlistBuilder::Ref BinaryPlistBuilder::string(const std::string& ascii) {
    auto head = marker(0x5, ascii.size());
    head.insert(head.end(), ascii.begin(), ascii.end());
    return add(std::move(head));
}

BinaryPlistBuilder::Ref BinaryPlistBuilder::data(const PlistData& bytes) {
    auto head = marker(0x4, bytes.size());
    head.insert(head.end(), bytes.begin(), bytes.end());
    return add(std::move(head));
}

BinaryPlistBuilder::Ref BinaryPlistBuilder::boolean(bool value) { return add({static_cast<std::uint8_t>(value ? 0x09 : 0x08)}); }

BinaryPlistBuilder::Ref BinaryPlistBuilder::uid(std::uint64_t value) {
    const unsigned n = widthOf(value);
    // Unlike an integer's, this marker holds the byte count less one: 300 becomes 81 01 2C.
    std::vector<std::uint8_t> head{static_cast<std::uint8_t>(0x80 | (n - 1))};
    bigEndian(head, value, n);
    return add(std::move(head));
}

BinaryPlistBuilder::Ref BinaryPlistBuilder::array(const std::vector<Ref>& elements) {
    return add(marker(0xA, elements.size()), elements);
}

// The format wants all key references first, then all value references in the same order. The
// count in the marker is that of pairs, half the number of references.
BinaryPlistBuilder::Ref BinaryPlistBuilder::dictionary(const std::vector<std::pair<Ref, Ref>>& entries) {
    std::vector<Ref> refs;
    for (const auto& e : entries) refs.push_back(e.first);
    for (const auto& e : entries) refs.push_back(e.second);
    return add(marker(0xD, entries.size()), std::move(refs));
}

PlistData BinaryPlistBuilder::bytes(Ref top) const {
    // The largest reference is the count less one, so 256 objects still fit one-byte references.
    // At least one object must have been added.
    const unsigned refSize = widthOf(objects_.size() - 1);
    PlistData out{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    std::vector<std::uint64_t> offsets;
    offsets.reserve(objects_.size());
    for (const auto& o : objects_) {
        offsets.push_back(out.size());
        out.insert(out.end(), o.head.begin(), o.head.end());
        for (Ref r : o.refs) bigEndian(out, r, refSize);
    }
    const std::uint64_t table = out.size();
    // The table starts after every object, so a width that holds its own offset holds all the
    // others.
    const unsigned offsetSize = widthOf(table);
    for (std::uint64_t off : offsets) bigEndian(out, off, offsetSize);
    // The trailer is 32 bytes, found by readers from the end of the file: six zeros, two widths
    // and three eight-byte numbers.
    out.insert(out.end(), 6, 0);
    out.push_back(static_cast<std::uint8_t>(offsetSize));
    out.push_back(static_cast<std::uint8_t>(refSize));
    bigEndian(out, objects_.size(), 8);
    bigEndian(out, top, 8);
    bigEndian(out, table, 8);
    return out;
}

namespace {

// Scalars by their written form, so that equal ones are one object.
class Compactor {
public:
    explicit Compactor(BinaryPlistBuilder& b) : b_(b) {}

    // Scalars go through once; arrays and dictionaries are written anew at each occurrence, even
    // when equal. The letter before each key keeps kinds apart, so that the string "5" and the
    // integer 5 stay two objects.
    BinaryPlistBuilder::Ref add(const PropertyList& v) {
        switch (v.kind()) {
        case platform::PlistKind::Boolean: return once("b" + std::to_string(v.asBool()), [&] { return b_.boolean(v.asBool()); });
        case platform::PlistKind::Integer:
            if (!v.isUnsignedInteger() && v.asInt() < 0)
                return once("n" + std::to_string(v.asInt()), [&] { return b_.negativeInteger(v.asInt()); });
            // Zero and positive values share this key whether held as signed or unsigned.
            return once("i" + std::to_string(v.asUInt()), [&] { return b_.integer(v.asUInt()); });
        case platform::PlistKind::Real:
            // Keyed by bit pattern, since to_string of a double rounds to six decimals and would
            // merge different values.
            return once("r" + std::to_string(std::bit_cast<std::uint64_t>(v.asDouble())), [&] { return b_.real(v.asDouble()); });
        case platform::PlistKind::String: return once("s" + v.asString(), [&] { return b_.string(v.asString()); });
        case platform::PlistKind::Data:
            return once("d" + std::string(v.asData().begin(), v.asData().end()), [&] { return b_.data(v.asData()); });
        case platform::PlistKind::Uid: return once("u" + std::to_string(v.asUid()), [&] { return b_.uid(v.asUid()); });
        case platform::PlistKind::Array: {
            std::vector<BinaryPlistBuilder::Ref> refs;
            for (const auto& e : v.asArray()) refs.push_back(add(e));
            return b_.array(refs);
        }
        case platform::PlistKind::Dictionary: {
            std::vector<std::pair<BinaryPlistBuilder::Ref, BinaryPlistBuilder::Ref>> entries;
            for (const auto& [key, value] : v.asDictionary()) {
                // Keys are shared with equal string values too. Adding the key in its own
                // statement fixes the object order: key before value.
                const auto k = add(PropertyList(key));
                entries.emplace_back(k, add(value));
            }
            return b_.dictionary(entries);
        }
        default: throw std::invalid_argument("compactBinaryPlist: dates are not written");
        }
    }

private:
    template <class Make>
    BinaryPlistBuilder::Ref once(const std::string& key, Make&& make) {
        // make runs only for a key not seen before, so a repeated value adds no object to the
        // builder.
        const auto it = seen_.find(key);
        if (it != seen_.end()) return it->second;
        return seen_.emplace(key, make()).first->second;
    }

    BinaryPlistBuilder& b_;
    std::map<std::string, BinaryPlistBuilder::Ref> seen_;
};

}  // namespace

PlistData compactBinaryPlist(const PropertyList& root) {
    BinaryPlistBuilder b;
    const auto top = Compactor(b).add(root);
    return b.bytes(top);
}

PlistData withRootArrayRepeated(const PlistData& archive, std::size_t times) {
    auto parsed = PropertyList::fromBytes(archive);
    if (!parsed) throw std::invalid_argument("withRootArrayRepeated: " + parsed.error);
    PropertyList plist = *parsed;
    // In a keyed archive the root is a UID, which is an index into the $objects array.
    const std::uint64_t root = plist.get("$top")->get("root")->asUid();
    PropertyList& objects = *plist.get("$objects");
    PropertyList& rootArray = objects.mutableArray()[root];
    // Taken out before set replaces the array it stands in; at throws when that array is empty.
    const PropertyList first = rootArray.get("NS.objects")->asArray().at(0);
    rootArray.set("NS.objects", PropertyList(platform::PlistArray(times, first)));
    return compactBinaryPlist(plist);
}

}  // namespace nw::test

namespace nw::test {

PlistData sharedReferenceDomain() {
    BinaryPlistBuilder b;
    auto level = b.integer(0x8000000000000001ull);
    // Each pass wraps the previous level once, adding 23 bytes for the array while multiplying the
    // values by 20: 20 to the fifth is 3.2 million integers, and the arrays between add the rest.
    for (int depth = 0; depth < 5; ++depth) level = b.array(std::vector<BinaryPlistBuilder::Ref>(20, level));
    const auto key = b.string("x");
    return b.bytes(b.dictionary({{key, level}}));
}

}  // namespace nw::test
