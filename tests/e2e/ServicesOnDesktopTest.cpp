// The program's start as a user meets it from outside: a command line whose documents begin with
// a dash, and a settings file that cannot be read.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "e2e/support/DesktopTest.h"
#include "presets/Document.h"
#include "presets/PresetData.h"
#include "presets/PresetManager.h"

namespace nw::e2e {
namespace {

namespace fs = std::filesystem;
using ServicesOnDesktop = DesktopTest;

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// After "--" every argument is a document: Qt reads none of them, so "-display" is not taken for
// its option (which made Qt abort, looking for a display named after the document).
TEST_F(ServicesOnDesktop, AfterTheEndOfOptionsEveryArgumentIsADocumentQtReadsNone) {
    startDesktop();
    const fs::path document = session().folder() / "x.nwv3";
    {
        Document out;
        out.presets = {std::make_shared<PresetData>("After the dashes", platform::Uuid::random(), nullptr)};
        DocumentError error;
        ASSERT_TRUE(out.writeToURL(document, "com.quorvale.Nibwise-doc", &error)) << error.localizedDescription;
    }
    NibwiseOptions options;
    options.arguments = {"--input=simulated", "--", "-display", document.string()};
    auto& nw = startNibwise(options);
    ASSERT_TRUE(nw.running()) << nw.log();
    EXPECT_TRUE(nw.waitForLog("Preset-Dokument nicht geöffnet (" + (fs::current_path() / "-display").string(), 20s))
        << "\"-display\" is a document too, one that is not there\n"
        << nw.log();
    // Its alert waits for an answer before the next document is opened.
    const auto alert = nw.waitForWindow([&](const XWindowInfo& w) {
        return w.viewable && w.role.empty() && x().isInside(x().inputFocus(), w.id);
    }, 20s);
    ASSERT_TRUE(alert) << "no alert took the keyboard; " << nw.log();
    waitForScreen([&](const QImage& s) { return image::spread(s, alert->geometry) > 60; }, 20s, "refused");
    x().pressKeys("Return");
    EXPECT_TRUE(x().waitUntil([&] { return !x().isViewable(alert->id); }, 20s)) << "the alert stayed";
    EXPECT_TRUE(nw.waitForLog("geöffnet: 1 Presets", 20s)) << nw.log();
    ASSERT_TRUE(nw.quit()) << nw.log();
    std::vector<std::string> titles;
    for (const auto& p : PresetManager(&nw.storedDefaults()).legacyPresets()) titles.push_back(p->title.value_or(""));
    EXPECT_EQ(titles, std::vector<std::string>{"After the dashes"});
}

// A settings file that cannot be read is set aside before anything shows; once the panel is there
// an alert says which file and where it went, and the diagnostics log (what "Show Log" opens)
// has the line too. The file is kept byte for byte.
TEST_F(ServicesOnDesktop, ASettingsFileThatCannotBeReadIsToldInAnAlertAndTheLogFile) {
    startDesktop();
    const fs::path file = session().configHome() / "nibwise" / "Preferences" / "com.quorvale.NibwiseV4.plist";
    fs::create_directories(file.parent_path());
    const std::string corrupt = "bplist00 cut short by a full disk";
    std::ofstream(file, std::ios::binary) << corrupt;

    auto& nw = startNibwise();
    const auto alert = nw.waitForWindow([&](const XWindowInfo& w) {
        return w.viewable && w.role.empty() && x().isInside(x().inputFocus(), w.id);
    });
    ASSERT_TRUE(alert) << "no alert took the keyboard\n" << nw.log();
    waitForScreen([&](const QImage& s) { return image::spread(s, alert->geometry) > 60; }, 10s, "alert");

    fs::path aside;
    for (const auto& entry : fs::directory_iterator(file.parent_path()))
        if (entry.path().filename().string().rfind("com.quorvale.NibwiseV4.plist.corrupt-", 0) == 0) aside = entry.path();
    ASSERT_FALSE(aside.empty()) << nw.log();
    EXPECT_EQ(readAll(aside), corrupt);
    const std::string line = "[UserDefaults] Could not read domain com.quorvale.NibwiseV4 from " + file.string();
    EXPECT_TRUE(nw.logContains(line + ": ")) << nw.log();
    // The diagnostics log file has it, with where the file went.
    const fs::path logs = session().folder() / "state" / "Nibwise" / "Logs";
    const bool inFile = x().waitUntil([&] {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(logs, ec)) {
            const std::string text = readAll(entry.path());
            if (text.find(line) != std::string::npos && text.find("kept it as " + aside.string()) != std::string::npos)
                return true;
        }
        return false;
    }, 10s);
    EXPECT_TRUE(inFile) << "the diagnostics log in " << logs << " does not say it";

    x().pressKeys("Return");
    EXPECT_TRUE(x().waitUntil([&] { return !x().isViewable(alert->id); }, 5s)) << "the alert stayed";
    EXPECT_TRUE(nw.quit()) << nw.log();
    EXPECT_EQ(readAll(aside), corrupt) << "what was set aside stays as it was";
}

}  // namespace
}  // namespace nw::e2e
