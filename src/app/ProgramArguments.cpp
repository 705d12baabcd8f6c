/*
 * Turns argv into documents, the input choice, the help flag and a list of kept options, all
 * steered by one table of known options. The parser splits an argument at its first "=", looks the
 * name up and learns from the table whether a value belongs to it. qtOptionValue later walks the
 * kept list with the same lookup and the same value rule, so the two must stay in step. An error
 * does not stop the parsing: the first reason is kept and the reading goes on.
 */
#include "app/ProgramArguments.h"

#include <filesystem>
#include <string_view>
#include <system_error>

namespace nw {
namespace {

// Help and Input fill fields of their own; Qt marks an entry that is merely recorded among the
// options.
enum class Option { Help, Input, Qt };

struct OptionSpec {
    std::string_view name;  // as written with its dashes; Qt's with one (two are taken too)
    Option option;
    // When true and no "=" is present, the parser consumes the next argument, so a wrong flag here
    // shifts the reading of what follows.
    bool takesValue;
};

// Every option the program takes, Qt's among them (QGuiApplication and QApplication take them out
// of the arguments once they run; they must not be read as documents or refused before that).
constexpr OptionSpec kOptions[] = {
    {"--help", Option::Help, false},
    {"-h", Option::Help, false},
    {"--input", Option::Input, true},
    {"-platform", Option::Qt, true},
    {"-platformpluginpath", Option::Qt, true},
    {"-platformtheme", Option::Qt, true},
    {"-plugin", Option::Qt, true},
    {"-display", Option::Qt, true},
    {"-qwindowgeometry", Option::Qt, true},
    {"-geometry", Option::Qt, true},
    {"-qwindowicon", Option::Qt, true},
    {"-icon", Option::Qt, true},
    {"-qwindowtitle", Option::Qt, true},
    {"-title", Option::Qt, true},
    {"-name", Option::Qt, true},
    {"-session", Option::Qt, true},
    {"-style", Option::Qt, true},
    {"-stylesheet", Option::Qt, true},
    {"-reverse", Option::Qt, false},
    {"-nograb", Option::Qt, false},
    {"-dograb", Option::Qt, false},
    {"-sync", Option::Qt, false},
    {"-widgetcount", Option::Qt, false},
};

// The program's own options match exactly; Qt's also match with one extra dash, since "--platform"
// is one character longer than "-platform" and equals it once the first dash is dropped. "-input"
// therefore finds nothing. The name must come without its "=value" part.
const OptionSpec* findOption(std::string_view name) {
    for (const auto& spec : kOptions) {
        if (spec.name == name) return &spec;
        // Qt reads "--platform" as "-platform".
        if (spec.option == Option::Qt && name.size() == spec.name.size() + 1 && name.substr(0, 2) == "--" &&
            name.substr(1) == spec.name)
            return &spec;
    }
    return nullptr;
}

// Works on the text of the path, so the document need not exist and symbolic links are not
// resolved: from /home/u, "../a/./b.nwv4" becomes /home/a/b.nwv4. If no absolute path can be
// formed, the argument is kept as given.
std::string absoluteDocumentPath(std::string_view arg) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(arg), ec);
    return ec ? std::string(arg) : absolute.lexically_normal().string();
}

}  // namespace

ProgramArguments parseProgramArguments(int argc, const char* const* argv) {
    ProgramArguments parsed;
    bool optionsEnded = false;
    // Keeps the first reason only, so that the message names the earliest argument at fault.
    auto refuse = [&parsed](std::string why) {
        if (parsed.error.empty()) parsed.error = std::move(why);
    };
    // Holds unless a lone "--" turns up: Qt may then read the whole command line.
    parsed.argumentsBeforeDocuments = argc > 0 ? argc : 0;
    for (int i = 1; i < argc && argv && argv[i]; ++i) {
        const std::string_view arg(argv[i]);
        // Dropped after "--" as well; front() below needs at least one character.
        if (arg.empty()) continue;
        // A single "-" is not a document here: it falls through to the lookup and is refused as
        // unknown.
        if (optionsEnded || arg.front() != '-') {
            parsed.documents.push_back(absoluteDocumentPath(arg));
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            // The index equals the number of arguments before this one: in "nibwise -style x --
            // a.nwv4" it is 3. A second "--" is taken as a document and leaves this alone.
            parsed.argumentsBeforeDocuments = i;
            continue;
        }
        const std::size_t equals = arg.find('=');
        // Without "=" this is the whole argument. Only the first "=" splits, so
        // "--input=simulated:pattern=line" yields the value "simulated:pattern=line".
        const std::string_view name = arg.substr(0, equals);
        const OptionSpec* spec = findOption(name);
        if (!spec) {
            // Whether an unknown option takes a value cannot be told, so a word after it is read
            // as an argument of its own.
            refuse("unknown option " + std::string(name));
            continue;
        }
        std::optional<std::string> value;
        if (equals != std::string_view::npos) {
            if (!spec->takesValue) {
                refuse("option " + std::string(name) + " takes no value");
                continue;
            }
            value = std::string(arg.substr(equals + 1));
        } else if (spec->takesValue) {
            // The space form: the next argument is the value, whatever it looks like.
            if (i + 1 >= argc || !argv[i + 1]) {
                refuse("option " + std::string(name) + " needs a value");
                continue;
            }
            // Stepping i here keeps the value from being read again: in "--input -- a", the "--"
            // is the input and does not end the options.
            value = std::string(argv[++i]);
        }
        // The spelling is kept: "-style=x" makes one entry, "-style x" two. qtOptionValue depends
        // on a value entry directly following its option.
        if (spec->option != Option::Help) {
            parsed.options.emplace_back(arg);
            if (value && equals == std::string_view::npos) parsed.options.push_back(*value);
        }
        switch (spec->option) {
        case Option::Help: parsed.help = true; break;
        case Option::Input:
            // A value is certain to be present here, as the cases without one were refused above;
            // it can still be empty, as in "--input=". When the option is repeated, the last
            // usable value wins.
            if (value->empty()) refuse("option --input needs a value");
            else parsed.input = std::move(value);
            break;
        case Option::Qt: break;
        }
    }
    return parsed;
}

// The name is given without dashes and compared with the table's one-dash spelling, so
// "--platform=xcb" and "-platform xcb" both answer to "platform".
std::optional<std::string> qtOptionValue(const ProgramArguments& arguments, std::string_view name) {
    const auto& options = arguments.options;
    std::optional<std::string> value;  // the last one given counts, as Qt reads them
    for (std::size_t i = 0; i < options.size(); ++i) {
        const std::string_view option = options[i];
        const std::size_t equals = option.find('=');
        const OptionSpec* spec = findOption(option.substr(0, equals));
        // A flag such as "-sync" has no value entry, so the entry after it must be read as an
        // option.
        if (!spec || !spec->takesValue) continue;
        // The space form's value is the next entry, whatever it looks like.
        const std::optional<std::string> given = equals != std::string_view::npos ? std::string(option.substr(equals + 1))
                                                 : i + 1 < options.size()         ? std::optional(options[++i])
                                                                                  : std::nullopt;
        // Values of other options have been stepped over too, so in "-title" followed by
        // "-platform" the second is a title and not an option.
        if (spec->option == Option::Qt && spec->name.substr(1) == name) value = given;
    }
    return value;
}

// The text is static, so the caller frees nothing. It is written apart from kOptions, and a change
// to the table does not show up here.
const char* programUsage() {
    return "usage: nibwise [--input=SELECTION] [DOCUMENT...] [-- DOCUMENT...]\n"
           "\n"
           "Filters the pen of a graphics tablet before the drawing applications get it, and draws\n"
           "guides over the desktop. It reads the tablet's evdev node; with no tablet attached it waits\n"
           "for one and takes it up when it is plugged in.\n"
           "\n"
           "  --input=SELECTION   where the pen comes from (also --input SELECTION); without it\n"
           "                      NW_INPUT decides, else the preferences' \"Use HID Virtual Device\"\n"
           "                      (hidraw), else evdev (the simulated tablet runs only when selected);\n"
           "                      any other value is refused with exit status 64:\n"
           "      evdev                      the first tablet in /dev/input, waiting for one\n"
           "      evdev:/dev/input/eventN    that tablet's node\n"
           "      hidraw                     the virtual-device model (Wacom tablets, /dev/hidraw and /dev/uhid;\n"
           "                                 without /dev/uhid the tablet stays on evdev)\n"
           "      simulated                  the simulated tablet, idle\n"
           "      simulated:pattern=line     demo strokes, also pattern=circle; rate=N, before the pattern\n"
           "                                 (simulated:rate=1000,pattern=circle) sets the reports per second\n"
           "      simulated:stroke=X1,Y1,X2,Y2,FILE\n"
           "                                 one straight stroke each time FILE appears (for tests); hover=...\n"
           "                                 moves the pen along it without touching, hold=... leaves it pressed\n"
           "  -h, --help          print this text and exit\n"
           "\n"
           "DOCUMENT is a preset document (.nwv3, .nwv4), opened once the program has started; every\n"
           "argument after \"--\" is a document, also one whose name begins with \"-\".\n"
           "Qt's own options (-platform NAME, -display NAME) are taken as well. Any other option is\n"
           "refused with exit status 64.\n";
}

}  // namespace nw
