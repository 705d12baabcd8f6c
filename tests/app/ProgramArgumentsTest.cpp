/*
 * Runs hand-written command lines through parseProgramArguments and compares the fields of the
 * result with expected values. Most tests are tables whose rows hold one argument list, with the
 * program name first, and loop over them through the parse helper. Between them they fix which
 * arguments become documents, which are kept as options, how a lone "--" divides the list, and
 * which text a refused option yields. The tests share no state, so they can run in any order.
 */
#include "app/ProgramArguments.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace nw {
namespace {

// The count comes from the vector and no null pointer follows the last element, so the parser has
// to stop by the count alone.
ProgramArguments parse(const std::vector<const char*>& args) {
    return parseProgramArguments(static_cast<int>(args.size()), args.data());
}

TEST(ProgramArguments, DocumentsAreTheArgumentsThatAreNotOptions) {
    // Expected paths for relative names are built at run time, so the test passes from any working
    // directory. The ".." is folded away too: "presets/../a.nwv4" becomes cwd + "/a.nwv4".
    const std::string cwd = std::filesystem::current_path().string();
    struct Case {
        const char* name;
        std::vector<const char*> args;
        std::vector<std::string> documents;
    };
    const Case cases[] = {
        {"none", {"nibwise"}, {}},
        {"options only", {"nibwise", "--input=simulated", "-platform", "offscreen"}, {}},
        {"absolute, between options",
         {"nibwise", "--input=simulated", "/home/u/My Presets.nwv4", "-reverse", "/tmp/b.nwv3"},
         {"/home/u/My Presets.nwv4", "/tmp/b.nwv3"}},
        {"the space form's value is no document", {"nibwise", "--input", "simulated", "/a.nwv4"}, {"/a.nwv4"}},
        {"Qt's options with their values", {"nibwise", "--platform", "xcb", "-display", ":3", "-style=Fusion", "/a.nwv4"},
         {"/a.nwv4"}},
        {"relative to the working directory", {"nibwise", "presets/../a.nwv4"}, {cwd + "/a.nwv4"}},
        {"after a lone --, dashes are names", {"nibwise", "--", "-odd.nwv4", "--", "--input"},
         {cwd + "/-odd.nwv4", cwd + "/--", cwd + "/--input"}},
        {"empty arguments are skipped", {"nibwise", "", "/a.nwv4"}, {"/a.nwv4"}},
    };
    for (const auto& c : cases) {
        const ProgramArguments parsed = parse(c.args);
        EXPECT_EQ(parsed.documents, c.documents) << c.name;
        // Without this check, a row could match its documents while an option in it was refused.
        EXPECT_EQ(parsed.error, "") << c.name;
    }
}

TEST(ProgramArguments, HelpIsAskedOnlyBeforeTheEndOfOptions) {
    const struct {
        std::vector<const char*> args;
        bool help;
    } cases[] = {
        {{"nibwise"}, false},
        {{"nibwise", "--help"}, true},
        {{"nibwise", "/a.nwv4", "-h"}, true},
        {{"nibwise", "--", "--help"}, false},  // a document named "--help"
        {{"nibwise", "--helpful"}, false},
        {{"nibwise", "--input", "--help"}, false},  // the value of --input
    };
    for (const auto& c : cases) EXPECT_EQ(parse(c.args).help, c.help) << c.args.back();
}

// Qt is given only what comes before a lone "--" (it would read "-display" after it as its own),
// and a later start can name the options it could not hand over, as they were written.
TEST(ProgramArguments, QtSeesNothingAfterTheEndOfOptionsAndTheOptionsAreKeptAsWritten) {
    const struct {
        std::vector<const char*> args;
        // Counts the program name and stops before the lone "--": the name plus "--input",
        // "simulated", "-display" and ":3" gives 5. A document ahead of any "--" is still counted,
        // so {"nibwise", "/a.nwv4"} gives 2.
        int beforeDocuments;
        // Leaves out the program name, documents, the "--" itself and also --help, which is why
        // the last row keeps only "-reverse".
        std::vector<std::string> options;
    } cases[] = {
        {{"nibwise"}, 1, {}},
        {{"nibwise", "/a.nwv4"}, 2, {}},
        {{"nibwise", "--input=simulated", "--", "-display", "x.nwv3"}, 2, {"--input=simulated"}},
        {{"nibwise", "--input", "simulated", "-display", ":3", "--", "--", "-reverse"}, 5,
         {"--input", "simulated", "-display", ":3"}},
        {{"nibwise", "--help", "-reverse", "/a.nwv4"}, 4, {"-reverse"}},
    };
    for (const auto& c : cases) {
        const ProgramArguments parsed = parse(c.args);
        EXPECT_EQ(parsed.argumentsBeforeDocuments, c.beforeDocuments) << c.args.back();
        EXPECT_EQ(parsed.options, c.options) << c.args.back();
    }
}

// Both spellings of --input select; anything the program does not know is refused by name, never
// taken for a document or passed over.
TEST(ProgramArguments, TheInputInEitherFormAndEveryUnknownOptionRefusedByName) {
    const struct {
        std::vector<const char*> args;
        // Stays nullopt when --input has no usable value, as with "--input=", rather than holding
        // an empty string.
        std::optional<std::string> input;
        // Empty means accepted. The option is named with its own dashes but cut at "=", so
        // "--inptu=simulated" is reported as "--inptu".
        std::string error;
    } cases[] = {
        {{"nibwise", "--input=simulated"}, "simulated", ""},
        {{"nibwise", "--input", "simulated:pattern=line"}, "simulated:pattern=line", ""},
        {{"nibwise", "--input", "evdev:/dev/input/event7", "--input=hidraw"}, "hidraw", ""},  // the last one counts
        {{"nibwise", "--inptu=simulated"}, std::nullopt, "unknown option --inptu"},
        {{"nibwise", "--frobnicate"}, std::nullopt, "unknown option --frobnicate"},
        {{"nibwise", "-x", "/a.nwv4"}, std::nullopt, "unknown option -x"},
        {{"nibwise", "-"}, std::nullopt, "unknown option -"},
        {{"nibwise", "-input=simulated"}, std::nullopt, "unknown option -input"},
        {{"nibwise", "--input"}, std::nullopt, "option --input needs a value"},
        {{"nibwise", "--input="}, std::nullopt, "option --input needs a value"},
        {{"nibwise", "--help=yes"}, std::nullopt, "option --help takes no value"},
        {{"nibwise", "-platform"}, std::nullopt, "option -platform needs a value"},
        {{"nibwise", "--frobnicate", "-y"}, std::nullopt, "unknown option --frobnicate"},  // the first is named
    };
    for (const auto& c : cases) {
        const ProgramArguments parsed = parse(c.args);
        // Indexing 1 needs at least two arguments in every row; a row with the program name alone
        // would read past the vector.
        EXPECT_EQ(parsed.input, c.input) << c.args[1];
        EXPECT_EQ(parsed.error, c.error) << c.args[1];
    }
}

// A restart starts the program with the options it was started with, never its documents again
// (they were opened once).
TEST(ProgramArguments, TheOptionsAreKeptForARestartWithoutTheDocuments) {
    const ProgramArguments parsed =
        parse({"nibwise", "--input", "hidraw", "/a.nwv4", "-display", ":3", "-reverse", "--", "-b.nwv4"});
    // The outer parentheses keep the macro from splitting its argument at the commas inside the
    // braces.
    EXPECT_EQ(parsed.options, (std::vector<std::string>{"--input", "hidraw", "-display", ":3", "-reverse"}));
    EXPECT_EQ(parse({"nibwise", "--input=evdev", "/a.nwv4"}).options, std::vector<std::string>{"--input=evdev"});
    EXPECT_TRUE(parse({"nibwise", "/a.nwv4"}).options.empty());
}

}  // namespace
}  // namespace nw
