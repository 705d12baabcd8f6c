// nwdefaults: reads and writes the user-defaults domains of Nibwise from the command line.
//
//   nwdefaults read DOMAIN [KEY]
//   nwdefaults read-type DOMAIN KEY
//   nwdefaults write DOMAIN KEY [-bool|-int|-float|-string|-data] VALUE
//   nwdefaults write DOMAIN KEY -array VALUE...
//   nwdefaults delete DOMAIN [KEY]
//   nwdefaults domains
//
// DOMAIN is a domain name such as com.quorvale.NibwiseV4, or NSGlobalDomain (also -g).
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include "platform/PropertyList.h"
#include "platform/PropertyListBinary.h"
#include "platform/UserDefaults.h"

using nw::platform::PlistArray;
using nw::platform::PlistData;
using nw::platform::PlistKind;
using nw::platform::PropertyList;
using nw::platform::UserDefaults;
namespace binary_plist = nw::platform::binary_plist;

namespace {

// Exit status for a command line that cannot be used as written, whether its form or one of its
// values is wrong. kFailure is for a well-formed command that fails on what is stored or on the
// file system, so a script can tell the two apart.
constexpr int kUsageError = 64;
constexpr int kFailure = 1;

const char* const kUsage =
    "usage: nwdefaults read DOMAIN [KEY]\n"
    "       nwdefaults read-type DOMAIN KEY\n"
    "       nwdefaults write DOMAIN KEY [-bool|-int|-float|-string|-data] VALUE\n"
    "       nwdefaults write DOMAIN KEY -array VALUE...\n"
    "       nwdefaults delete DOMAIN [KEY]\n"
    "       nwdefaults domains\n"
    "DOMAIN is a domain name (com.quorvale.NibwiseV4) or NSGlobalDomain (-g).\n"
    "-bool takes YES, NO, true, false, 1 or 0; -data takes hexadecimal digits.\n";

// Returns the status so that a command can end with "return usage(...)". An empty problem, as
// main() passes when there are no arguments, prints the help alone.
int usage(const std::string& problem) {
    if (!problem.empty()) std::fprintf(stderr, "nwdefaults: %s\n", problem.c_str());
    std::fputs(kUsage, stderr);
    return kUsageError;
}

// A well-formed command with a value that cannot be used.
int badValue(const std::string& problem) {
    std::fprintf(stderr, "nwdefaults: %s\n", problem.c_str());
    return kUsageError;
}

// The whole text and a newline: a key or value may hold a NUL (escaped by describe()), and
// printf would end the listing there.
int printLine(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    // Flushing here turns an error in writing the buffered text, such as a full disk, into exit
    // status 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "nwdefaults: %s\n", message.c_str());
    return kFailure;
}

// Changes A to Z only, so the result does not depend on the locale and the bytes of UTF-8
// sequences pass through unchanged.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Turns the DOMAIN argument into a name that can become a file name. The short forms of the global
// domain are matched first because they are options, not names to validate. A name such as
// "../outside" or "a/b" gives nullopt, and the commands stop there before they build a path from
// it.
std::optional<std::string> domainName(std::string_view arg) {
    if (arg == "-g" || arg == "-globalDomain" || arg == UserDefaults::kGlobalDomain) return std::string(UserDefaults::kGlobalDomain);
    if (!UserDefaults::isValidDomainName(arg)) return std::nullopt;
    return std::string(arg);
}

// The domain, or why its file cannot be read: the tool never moves or replaces an unreadable file
// (the program sets it aside at its start).
UserDefaults* readableDomain(const std::string& domain, std::string& failure) {
    // The caller does not own the returned object. A domain without a file is no load failure:
    // write relies on that to create one, and read-type to answer that the pair does not exist.
    UserDefaults& defaults = UserDefaults::domain(domain);
    if (const auto why = defaults.loadFailure()) {
        failure = "Domain " + domain + " cannot be read (" + *why + "); " + defaults.filePath() + " was left as it is";
        return nullptr;
    }
    return &defaults;
}

// Asks only whether something is at the path, without loading it. A FIFO or a folder counts as
// existing, so read goes on to readableDomain(), which gives the reason it cannot be used.
bool domainExists(const std::string& domain) {
    struct stat st {};
    return ::stat(UserDefaults::domainFilePath(domain).c_str(), &st) == 0;
}

// The name the tool uses for a kind (the names of the write options).
const char* typeName(PlistKind kind) {
    switch (kind) {
    case PlistKind::Boolean: return "boolean";
    case PlistKind::Integer: return "integer";
    case PlistKind::Real: return "float";
    default: return nw::platform::plistKindName(kind);
    }
}

// Case does not matter. Any other text, the empty one too, gives nullopt, which the caller must
// keep apart from a parsed false.
std::optional<PropertyList> parseBool(const std::string& v) {
    const std::string l = lower(v);
    if (l == "yes" || l == "true" || l == "1") return PropertyList(true);
    if (l == "no" || l == "false" || l == "0") return PropertyList(false);
    return std::nullopt;
}

std::optional<PropertyList> parseInt(const std::string& v) {
    if (v.empty()) return std::nullopt;
    // strtoll sets errno on overflow but does not clear it on success, so an older error would
    // make a good number look bad.
    errno = 0;
    char* end = nullptr;
    // In base 10 a leading zero has no special meaning: "010" is ten, while "0x10" stops at the x
    // and is refused.
    const long long n = std::strtoll(v.c_str(), &end, 10);
    // The whole text has to be used up: "1.5" leaves end at ".5" and is refused. A number beyond
    // 64 bits is clamped by strtoll and shows only through errno.
    if (errno != 0 || *end != '\0' || end == v.c_str()) return std::nullopt;
    return PropertyList(n);
}

std::optional<PropertyList> parseFloat(const std::string& v) {
    if (v.empty()) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const double d = std::strtod(v.c_str(), &end);
    // strtod reads "nan" and "inf" as complete numbers without setting errno, so isfinite() is
    // what refuses them. "1e999" is caught by errno.
    if (errno != 0 || *end != '\0' || end == v.c_str() || !std::isfinite(d)) return std::nullopt;
    return PropertyList(d);
}

// Two digits make one byte: "00FFa0" gives 0x00, 0xFF (15 * 16 + 15 = 255) and 0xA0. Refusing an
// odd length first also keeps v[i + 1] inside the text. Empty text gives a data value of no bytes.
std::optional<PropertyList> parseData(const std::string& v) {
    if (v.size() % 2 != 0) return std::nullopt;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    PlistData bytes;
    for (std::size_t i = 0; i < v.size(); i += 2) {
        const int hi = nibble(v[i]), lo = nibble(v[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    return PropertyList(std::move(bytes));
}

int readCommand(const std::vector<std::string>& args) {
    if (args.empty() || args.size() > 2) return usage("read takes a domain and optionally a key");
    const auto domain = domainName(args[0]);
    if (!domain) return usage("\"" + args[0] + "\" is not a valid domain name");
    // Has to come before loading: a missing file loads as a domain without keys, and read would
    // print an empty dictionary where it should report the domain.
    if (!domainExists(*domain)) return fail("Domain " + *domain + " does not exist");
    std::string failure;
    const UserDefaults* defaults = readableDomain(*domain, failure);
    if (!defaults) return fail(failure);
    // Kept in a local variable because the pointer from get() refers to a value inside it, which
    // must live until it is printed.
    const PropertyList all = defaults->dictionaryRepresentation();
    if (args.size() == 1) return printLine(all.describe());
    const PropertyList* value = all.get(args[1]);
    if (!value) return fail("The domain/default pair of (" + *domain + ", " + args[1] + ") does not exist");
    return printLine(value->describe());
}

// Needs no domainExists() check, since a missing domain has no keys and ends in the message about
// the pair.
int readTypeCommand(const std::vector<std::string>& args) {
    if (args.size() != 2) return usage("read-type takes a domain and a key");
    const auto domain = domainName(args[0]);
    if (!domain) return usage("\"" + args[0] + "\" is not a valid domain name");
    std::string failure;
    const UserDefaults* defaults = readableDomain(*domain, failure);
    if (!defaults) return fail(failure);
    const PropertyList all = defaults->dictionaryRepresentation();
    const PropertyList* value = all.get(args[1]);
    if (!value) return fail("The domain/default pair of (" + *domain + ", " + args[1] + ") does not exist");
    std::printf("Type is %s\n", typeName(value->kind()));
    return 0;
}

// Checks the whole command and builds the value before the domain is loaded, so a command refused
// with status 64 has not touched the domain's file. After DOMAIN and KEY come either a type with
// its value or values, or a single plain value.
int writeCommand(const std::vector<std::string>& args) {
    if (args.size() < 3) return usage("write takes a domain, a key and a value");
    const auto domain = domainName(args[0]);
    if (!domain) return usage("\"" + args[0] + "\" is not a valid domain name");
    const std::string& key = args[1];
    if (key.empty()) return usage("the key must not be empty");
    // Keys and text are stored as UTF-8: bytes that are not are refused here rather than
    // stored with replacement characters.
    for (std::size_t i = 1; i < args.size(); ++i)
        if (!binary_plist::isValidUtf8(args[i]))
            return badValue("\"" + binary_plist::repairedUtf8(args[i]) + "\" is not valid UTF-8");
    // Anything longer than one character that starts with "-" is taken for a type, so the text -5
    // has to be written as "-string -5" or "-int -5". A lone "-" is a plain string.
    const std::string type = args[2];
    std::optional<PropertyList> value;
    if (type == "-array") {
        // Each element is stored as a string, even if it looks like a number. With no values after
        // -array, an empty array is stored.
        PlistArray items;
        for (std::size_t i = 3; i < args.size(); ++i) items.emplace_back(args[i]);
        value = PropertyList(std::move(items));
    } else if (type.size() > 1 && type[0] == '-') {
        // The count is checked before the type name, so an unknown type without a value is
        // reported for the count.
        if (args.size() != 4) return usage("write " + type + " takes exactly one value");
        const std::string& text = args[3];
        if (type == "-bool" || type == "-boolean") {
            value = parseBool(text);
            if (!value) return badValue("\"" + text + "\" is not a Boolean (use YES, NO, true, false, 1 or 0)");
        } else if (type == "-int" || type == "-integer") {
            value = parseInt(text);
            if (!value) return badValue("\"" + text + "\" is not a 64-bit integer");
        } else if (type == "-float") {
            value = parseFloat(text);
            if (!value) return badValue("\"" + text + "\" is not a finite number");
        } else if (type == "-string") {
            value = PropertyList(text);
        } else if (type == "-data") {
            value = parseData(text);
            if (!value) return badValue("\"" + text + "\" is not an even number of hexadecimal digits");
        } else {
            return usage("unknown type " + type);
        }
    } else {
        if (args.size() != 3) return usage("write takes one value unless the type is -array");
        value = PropertyList(type);  // a plain value is a string
    }
    std::string failure;
    UserDefaults* defaults = readableDomain(*domain, failure);
    if (!defaults) return fail(failure);
    // value is set on every path that gets here, because each failed parse has already returned.
    defaults->set(key, std::move(*value));
    // The command succeeds only once the change is saved; set() alone does not report whether it
    // reached the file.
    if (!defaults->synchronize()) return fail("could not save domain " + *domain);
    return 0;
}

int deleteCommand(const std::vector<std::string>& args) {
    if (args.empty() || args.size() > 2) return usage("delete takes a domain and optionally a key");
    const auto domain = domainName(args[0]);
    if (!domain) return usage("\"" + args[0] + "\" is not a valid domain name");
    if (!domainExists(*domain)) return fail("Domain " + *domain + " does not exist");
    if (args.size() == 1) {
        // The domain goes as a whole, so its contents are not needed and readableDomain() is not
        // asked.
        if (!UserDefaults::removePersistentDomain(*domain)) return fail("could not remove domain " + *domain);
        return 0;
    }
    std::string failure;
    UserDefaults* defaults = readableDomain(*domain, failure);
    if (!defaults) return fail(failure);
    // Without this check, deleting a key that is not there would end with status 0, as if
    // something had been removed.
    if (!defaults->dictionaryRepresentation().contains(args[1]))
        return fail("The domain/default pair of (" + *domain + ", " + args[1] + ") does not exist");
    defaults->removeObjectForKey(args[1]);
    if (!defaults->synchronize()) return fail("could not save domain " + *domain);
    return 0;
}

int domainsCommand(const std::vector<std::string>& args) {
    if (!args.empty()) return usage("domains takes no arguments");
    std::string line;
    // The separator goes before each name but the first, so two domains print as "a, b" and none
    // as an empty line.
    for (const auto& name : UserDefaults::persistentDomainNames()) {
        if (!line.empty()) line += ", ";
        line += name;
    }
    std::printf("%s\n", line.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage("");
    // Must run before any command loads a domain: it decides what loading does with an unreadable
    // file, and the tool has to leave such a file in place.
    UserDefaults::setKeepsUnreadableFilesAside(false);
    const std::string command = argv[1];
    // argc is at least 2 here, so argv + 2 is at most the end of the range; a command on its own
    // gives an empty vector.
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "read") return readCommand(args);
    if (command == "read-type") return readTypeCommand(args);
    if (command == "write") return writeCommand(args);
    if (command == "delete") return deleteCommand(args);
    if (command == "domains") return domainsCommand(args);
    // Help that was asked for goes to standard output with status 0, while usage() sends the same
    // text to standard error with status 64.
    if (command == "-h" || command == "--help" || command == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    return usage("unknown command " + command);
}
