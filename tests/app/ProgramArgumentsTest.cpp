#include "app/ProgramArguments.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace nw {
namespace {

TEST(ProgramArguments, DocumentsAreTheArgumentsThatAreNotOptions) {
    const std::string cwd = std::filesystem::current_path().string();
    struct Case {
        const char* name;
        std::vector<const char*> args;
        std::vector<std::string> documents;
    };
    const Case cases[] = {
        {"none", {"nibwise"}, {}},
        {"options only", {"nibwise", "--input=simulated", "-v"}, {}},
        {"absolute, between options",
         {"nibwise", "--input=simulated", "/home/u/My Presets.nwv4", "-x", "/tmp/b.nwv3"},
         {"/home/u/My Presets.nwv4", "/tmp/b.nwv3"}},
        {"relative to the working directory", {"nibwise", "presets/../a.nwv4"}, {cwd + "/a.nwv4"}},
        {"after a lone --, dashes are names", {"nibwise", "--", "-odd.nwv4", "--"}, {cwd + "/-odd.nwv4", cwd + "/--"}},
        {"empty arguments are skipped", {"nibwise", "", "/a.nwv4"}, {"/a.nwv4"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(documentPathsFromArguments(static_cast<int>(c.args.size()), c.args.data()), c.documents) << c.name;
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
    };
    for (const auto& c : cases)
        EXPECT_EQ(helpRequested(static_cast<int>(c.args.size()), c.args.data()), c.help) << c.args.back();
}

}  // namespace
}  // namespace nw
