// One program per session, as a user meets it: opening a preset document (or starting nibwise
// again) while Nibwise runs hands the document to the running program and ends at once.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "e2e/support/DesktopTest.h"
#include "presets/Document.h"
#include "presets/PresetData.h"
#include "presets/PresetManager.h"
#include "support/SanitizerSlowdown.h"

namespace nw::e2e {
namespace {

namespace fs = std::filesystem;
using SecondStart = DesktopTest;

PresetDataList titled(std::initializer_list<const char*> titles) {
    PresetDataList list;
    for (const char* title : titles) list.push_back(std::make_shared<PresetData>(title, platform::Uuid::random(), nullptr));
    return list;
}

// The titles of the older bar's stored preset list, in order.
std::vector<std::string> storedTitles(NibwiseProcess& nw) {
    std::vector<std::string> out;
    for (const auto& p : PresetManager(&nw.storedDefaults()).legacyPresets()) out.push_back(p->title.value_or(""));
    return out;
}

// `pgrep -u $USER -x nibwise`, limited to the processes on this case's display.
int nibwiseProcessCountOnDisplay(const std::string& display) {
    return static_cast<int>(nibwiseProcessesOnDisplay(display).size());
}

struct LaterStart {
    std::optional<int> status;
    std::chrono::milliseconds took{};
};

// How long a later start may take to hand over and end (longer where the sanitizers slow it).
const auto kLaterStartBound = std::chrono::milliseconds(static_cast<long>(2000 * test::kSanitizerSlowdown));

// Starts nibwise again with `arguments` and waits up to 3 s past that bound for it to end; its
// output goes to <case folder>/second-<label>.log.
LaterStart startAgain(DesktopSession& session, const std::vector<std::string>& arguments, const std::string& label) {
    Environment env = session.environment();
    env["QT_QPA_PLATFORM"] = "xcb";
    std::vector<std::string> argv{NW_NIBWISE_PROGRAM};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const auto begin = std::chrono::steady_clock::now();
    ChildProcess again({argv, env, (session.folder() / ("second-" + label + ".log")).string()});
    again.waitForExit(kLaterStartBound + 3s);
    LaterStart run;
    run.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
    run.status = again.exitStatus();
    return run;
}

TEST_F(SecondStart, HandsItsDocumentToTheRunningProgramAndEndsWithinTwoSeconds) {
    startDesktop();
    auto& nw = startNibwise(withDefaults([](platform::UserDefaults& d) {
        PresetManager(&d).saveLegacyPresets(titled({"Inking steady", "Keep"}));
    }));
    const fs::path document = session().folder() / "handed.nwv4";
    {
        Document out;
        out.presets = titled({"Handed one", "Handed two"});
        DocumentError error;
        ASSERT_TRUE(out.writeToURL(document, "com.quorvale.Nibwise-doc", &error)) << error.localizedDescription;
    }

    const LaterStart withDocument = startAgain(session(), {"--input=simulated", document.string()}, "document");
    ASSERT_TRUE(withDocument.status) << "the second start did not end";
    EXPECT_EQ(*withDocument.status, 0);
    EXPECT_LT(withDocument.took, kLaterStartBound);
    EXPECT_TRUE(nw.running()) << nw.log();
    // Only documents are handed over: the start says on its standard error that its option was not
    // applied (the running program keeps its own input).
    const auto secondLog = [&](const char* label) {
        std::ifstream in(session().folder() / ("second-" + std::string(label) + ".log"));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    EXPECT_NE(secondLog("document").find("the options (--input=simulated) were not applied"), std::string::npos)
        << secondLog("document");

    // The running program appended the document's presets after the stored ones.
    const auto titles = [&] { return storedTitles(nw); };
    const std::vector<std::string> expected{"Inking steady", "Keep", "Handed one", "Handed two"};
    EXPECT_TRUE(x().waitUntil([&] { return titles() == expected; }, 10s)) << nw.log();
    EXPECT_EQ(titles(), expected);
    EXPECT_TRUE(nw.logContains("geöffnet: 2 Presets")) << nw.log();
    // It says so in an alert in front of the panel.
    const auto alert = nw.waitForWindow([](const XWindowInfo& w) { return w.role.empty() && w.viewable; });
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(alert && panel) << nw.log();
    const QImage alerted = waitForScreen([&](const QImage& s) { return image::spread(s, alert->geometry) > 60; },
                                         10s, "document");
    EXPECT_TRUE(x().isAbove(alert->id, panel->id));
    EXPECT_EQ(nibwiseProcessCountOnDisplay(session().display()), 1);

    // Started again without a document: it ends too, and nothing more is added.
    const LaterStart plain = startAgain(session(), {}, "plain");
    ASSERT_TRUE(plain.status) << "the third start did not end";
    EXPECT_EQ(*plain.status, 0);
    EXPECT_LT(plain.took, kLaterStartBound);
    EXPECT_EQ(secondLog("plain").find("not applied"), std::string::npos) << secondLog("plain");
    EXPECT_TRUE(nw.waitForLog("weiterer Start übergibt 0 Dokument(e)")) << nw.log();
    EXPECT_EQ(nibwiseProcessCountOnDisplay(session().display()), 1);
    EXPECT_EQ(titles(), expected);
    // The panel came forward but left the alert, which waits for an answer, in front of it.
    EXPECT_TRUE(x().isAbove(alert->id, panel->id));
    EXPECT_LT(image::changed(screenshot(), alerted, alert->geometry), 50) << "the alert was covered";
    EXPECT_TRUE(nw.quit()) << nw.log();
}

// A document that cannot be read (a failing disk or share: /proc/self/mem fails with EIO), handed
// over by a later start, is refused with an alert that says why; the running program goes on, and
// the stored presets stay as they were.
TEST_F(SecondStart, AnUnreadableDocumentHandedOverIsRefusedWithAnAlertAndTheProgramRunsOn) {
    startDesktop();
    auto& nw = startNibwise(withDefaults([](platform::UserDefaults& d) {
        PresetManager(&d).saveLegacyPresets(titled({"Inking steady", "Keep"}));
    }));
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    ASSERT_TRUE(panel) << nw.log();

    const LaterStart handed = startAgain(session(), {"/proc/self/mem"}, "unreadable");
    ASSERT_TRUE(handed.status) << "the second start did not end";
    EXPECT_EQ(*handed.status, 0);
    EXPECT_TRUE(nw.waitForLog("Preset-Dokument nicht geöffnet (/proc/self/mem): Input/output error")) << nw.log();
    const auto alert = nw.waitForWindow([&](const XWindowInfo& w) {
        return w.viewable && w.role.empty() && x().isInside(x().inputFocus(), w.id);
    }, 10s);
    ASSERT_TRUE(alert) << "no alert took the keyboard; " << nw.log();
    waitForScreen([&](const QImage& s) { return image::spread(s, alert->geometry) > 60; }, 10s, "unreadable");
    EXPECT_TRUE(nw.running()) << nw.log();
    x().pressKeys("Return");
    EXPECT_TRUE(x().waitUntil([&] { return !x().isViewable(alert->id); }, 5s)) << "the alert stayed";
    EXPECT_TRUE(nw.running()) << nw.log();
    EXPECT_TRUE(x().isViewable(panel->id));
    ASSERT_TRUE(nw.quit()) << nw.log();
    std::vector<std::string> titles;
    for (const auto& p : PresetManager(&nw.storedDefaults()).legacyPresets()) titles.push_back(p->title.value_or(""));
    EXPECT_EQ(titles, (std::vector<std::string>{"Inking steady", "Keep"}));
}

// A document handed over while the user works in another program: the alert that answers it
// comes in front of that program and takes the keyboard, so the Return that dismisses it does not
// reach the other program.
TEST_F(SecondStart, TheAlertOfADocumentHandedOverComesInFrontOfTheProgramInUse) {
    startDesktop();
    auto& nw = startNibwise();
    ASSERT_TRUE(nw.waitForWindowOfClass("V4PanelWindow")) << nw.log();
    auto& other = startOtherProgram("Drawing", qRgb(0x99, 0x99, 0x66), QRect(0, 0, x().screenSize().width(),
                                                                           x().screenSize().height()));
    x().click(x().geometry(other.window()).center());
    ASSERT_TRUE(x().waitUntil([&] { return x().activeWindow() == other.window(); }, 5s));
    x().typeText("a");
    ASSERT_TRUE(x().waitUntil([&] { return other.typedText() == "a"; }, 5s));

    const LaterStart handed = startAgain(session(), {"/proc/self/mem"}, "unreadable");
    ASSERT_TRUE(handed.status) << "the second start did not end";
    EXPECT_TRUE(nw.waitForLog("Preset-Dokument nicht geöffnet (/proc/self/mem)")) << nw.log();
    const auto alert = nw.waitForWindow([&](const XWindowInfo& w) {
        return w.viewable && w.role.empty() && x().isInside(x().inputFocus(), w.id);
    }, 10s);
    ASSERT_TRUE(alert) << "no alert took the keyboard from the program in use; " << nw.log();
    EXPECT_TRUE(x().isAbove(alert->id, other.window())) << "the alert is behind the program in use";
    waitForScreen([&](const QImage& s) { return image::spread(s, alert->geometry) > 60; }, 10s, "alert");
    x().pressKeys("Return");
    EXPECT_TRUE(x().waitUntil([&] { return !x().isViewable(alert->id); }, 5s)) << "the alert stayed";
    EXPECT_EQ(other.typedText(), "a") << "the Return reached the program in use";
    ASSERT_TRUE(nw.quit()) << nw.log();
}

// Documents opened one after another while the alert of the first waits for its answer: each start
// ends at once, and the alerts come one at a time in the order the documents were opened, each
// after the one before it was answered, never laid over it.
TEST_F(SecondStart, DocumentsOpenedWhileAnAlertWaitsAreAnsweredOneAfterAnotherInTheirOrder) {
    startDesktop();
    auto& nw = startNibwise(withDefaults([](platform::UserDefaults& d) {
        PresetManager(&d).saveLegacyPresets(titled({"Keep"}));
    }));
    ASSERT_TRUE(nw.waitForWindowOfClass("V4PanelWindow")) << nw.log();
    const char* titles[] = {"First", "Second", "Third"};
    for (const char* title : titles) {
        Document out;
        out.presets = titled({title});
        DocumentError error;
        ASSERT_TRUE(out.writeToURL(session().folder() / (std::string(title) + ".nwv4"), "com.quorvale.Nibwise-doc", &error))
            << error.localizedDescription;
    }
    const auto alerts = [&] {
        std::vector<XWindowInfo> shown;
        for (const auto& w : nw.windows())
            if (w.role.empty() && w.viewable) shown.push_back(w);
        return shown;
    };
    const auto stored = [&] { return storedTitles(nw); };
    std::vector<std::string> expected{"Keep"};
    for (const char* title : titles) {
        const LaterStart handed = startAgain(session(), {(session().folder() / (std::string(title) + ".nwv4")).string()}, title);
        ASSERT_TRUE(handed.status) << title << ": the later start did not end";
        EXPECT_EQ(*handed.status, 0) << title;
        if (expected.size() == 1) {
            expected.push_back(title);
            ASSERT_TRUE(x().waitUntil([&] { return stored() == expected && alerts().size() == 1; }, 10s)) << nw.log();
        }
    }
    ASSERT_TRUE(nw.waitForLog("weiterer Start übergibt 1 Dokument(e)")) << nw.log();
    for (const char* title : {"Second", "Third", ""}) {
        // What the first alert's time left waiting is not opened beside it.
        x().waitUntil([&] { return alerts().size() > 1; }, 1s);
        const auto shown = alerts();
        ASSERT_EQ(shown.size(), 1u) << "alerts laid over each other; " << nw.log();
        ASSERT_TRUE(x().waitUntil([&] { return x().isInside(x().inputFocus(), shown.front().id); }, 5s))
            << "the alert did not take the keyboard";
        x().pressKeys("Return");
        ASSERT_TRUE(x().waitUntil([&] { return !x().isViewable(shown.front().id); }, 5s)) << "Return did not answer the alert";
        if (*title) {
            expected.push_back(title);
            EXPECT_TRUE(x().waitUntil([&] { return stored() == expected && alerts().size() == 1; }, 10s))
                << "the next document is not the next opened; " << nw.log();
        }
    }
    EXPECT_EQ(stored(), expected);
    EXPECT_TRUE(x().waitUntil([&] { return alerts().empty(); }, 5s)) << "an alert more than the documents";
    EXPECT_TRUE(nw.running());
    EXPECT_TRUE(nw.quit()) << nw.log();
}

// A document opened while the alert of a document of the program's own command line waits for its
// answer: the later start is answered at once and ends (it took the program for hung after 10 s
// and ran as a second one), and its document is opened once that alert is answered.
TEST_F(SecondStart, ALaterStartWhileAnAlertOfTheCommandLinesDocumentWaitsEndsAtOnce) {
    startDesktop();
    NibwiseOptions options = withDefaults([](platform::UserDefaults& d) {
        PresetManager(&d).saveLegacyPresets(titled({"Keep"}));
    });
    options.arguments.push_back("/proc/self/mem");
    auto& nw = startNibwise(options);
    const auto alertShown = [&] {
        return nw.waitForWindow([](const XWindowInfo& w) { return w.role.empty() && w.viewable; }, 10s);
    };
    const auto first = alertShown();
    ASSERT_TRUE(first) << nw.log();
    const fs::path document = session().folder() / "during-alert.nwv4";
    {
        Document out;
        out.presets = titled({"Handed during the alert"});
        DocumentError error;
        ASSERT_TRUE(out.writeToURL(document, "com.quorvale.Nibwise-doc", &error)) << error.localizedDescription;
    }
    const LaterStart handed = startAgain(session(), {document.string()}, "during-alert");
    ASSERT_TRUE(handed.status) << "the later start did not end";
    EXPECT_EQ(*handed.status, 0);
    EXPECT_LT(handed.took, kLaterStartBound);
    EXPECT_EQ(nibwiseProcessCountOnDisplay(session().display()), 1);

    ASSERT_TRUE(x().waitUntil([&] { return x().isInside(x().inputFocus(), first->id); }, 5s));
    x().pressKeys("Return");
    ASSERT_TRUE(x().waitUntil([&] { return !x().isViewable(first->id); }, 5s)) << "Return did not answer the alert";
    const auto stored = [&] { return storedTitles(nw); };
    const std::vector<std::string> expected{"Keep", "Handed during the alert"};
    EXPECT_TRUE(x().waitUntil([&] { return stored() == expected; }, 10s)) << nw.log();
    EXPECT_TRUE(nw.running());
    EXPECT_TRUE(nw.quit()) << nw.log();
}

// A document opened just as the program quits is not lost with it: the later start hands it over
// before the quit, or waits for the quitting program to let its name go and opens it itself.
// Either way the document's presets end up stored, and one program runs.
TEST_F(SecondStart, ADocumentOpenedWhileTheProgramQuitsIsOpenedAllTheSame) {
    startDesktop();
    auto& nw = startNibwise(withDefaults([](platform::UserDefaults& d) {
        PresetManager(&d).saveLegacyPresets(titled({"Keep"}));
    }));
    ASSERT_TRUE(nw.waitForWindowOfClass("V4PanelWindow")) << nw.log();
    const fs::path document = session().folder() / "during-quit.nwv4";
    {
        Document out;
        out.presets = titled({"Handed while quitting"});
        DocumentError error;
        ASSERT_TRUE(out.writeToURL(document, "com.quorvale.Nibwise-doc", &error)) << error.localizedDescription;
    }
    Environment env = session().environment();
    env["QT_QPA_PLATFORM"] = "xcb";
    ASSERT_EQ(::kill(static_cast<pid_t>(nw.pid()), SIGTERM), 0);
    ChildProcess again({{NW_NIBWISE_PROGRAM, document.string()}, env, (session().folder() / "second-quit.log").string()});
    EXPECT_TRUE(x().waitUntil([&] { return !nw.running(); }, 15s)) << nw.log();
    const auto stored = [&] { return storedTitles(nw); };
    const std::vector<std::string> expected{"Keep", "Handed while quitting"};
    EXPECT_TRUE(x().waitUntil([&] { return stored() == expected; }, 20s))
        << nw.log() << "\nsecond start:\n" << [&] {
               std::ifstream in(session().folder() / "second-quit.log");
               std::stringstream text;
               text << in.rdbuf();
               return text.str();
           }();
    EXPECT_LE(nibwiseProcessCountOnDisplay(session().display()), 1);
}

// Documents named as users name files, opened by a later start from their own folder (relative
// names, one beginning with "-" after "--", blanks, quotes, a "$", letters beyond ASCII) and one
// file that is not a preset document: the running program opens each of them in the order given,
// one alert after another, and refuses the stranger, adding nothing from it.
TEST_F(SecondStart, DocumentsWithOddNamesFromAnotherFolderAreOpenedByTheRunningProgram) {
    startDesktop();
    auto& nw = startNibwise(withDefaults([](platform::UserDefaults& d) {
        PresetManager(&d).saveLegacyPresets(titled({"Keep"}));
    }));
    ASSERT_TRUE(nw.waitForWindowOfClass("V4PanelWindow")) << nw.log();
    const fs::path folder = session().folder() / "odd names";
    fs::create_directories(folder);
    const std::pair<const char*, const char*> documents[] = {
        {"-dash.nwv4", "Dashed"},
        {"a b.nwv4", "Blank"},
        {"two\nlines.nwv4", "Newline"},
        {"q\"uo'te $HOME.nwv4", "Quoted"},
        {"\u00dcn\u00efcode \u2713.nwv4", "Unicode"},
    };
    std::vector<std::string> argv{"/bin/sh", "-c", "cd \"$1\" && shift && exec \"$0\" -- \"$@\"", NW_NIBWISE_PROGRAM,
                                  folder.string()};
    for (const auto& [name, title] : documents) {
        Document out;
        out.presets = titled({title});
        DocumentError error;
        ASSERT_TRUE(out.writeToURL(folder / name, "com.quorvale.Nibwise-doc", &error)) << error.localizedDescription;
        argv.push_back(name);
    }
    std::ofstream(folder / "not ours.nwv4") << "Dear diary,\n";
    argv.push_back("not ours.nwv4");

    Environment env = session().environment();
    env["QT_QPA_PLATFORM"] = "xcb";
    ChildProcess again({argv, env, (session().folder() / "second-odd.log").string()});
    ASSERT_TRUE(again.waitForExit(5s)) << "the later start did not end";
    EXPECT_EQ(again.exitStatus(), 0);

    // Each document is told in an alert of its own, which takes the keyboard: Return answers it
    // and the next one comes.
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE("alert " + std::to_string(i + 1));
        const auto alert = nw.waitForWindow([](const XWindowInfo& w) { return w.role.empty() && w.viewable; });
        ASSERT_TRUE(alert) << nw.log();
        ASSERT_TRUE(x().waitUntil([&] { return x().isInside(x().inputFocus(), alert->id); }, 5s))
            << "the alert did not take the keyboard";
        x().pressKeys("Return");
        ASSERT_TRUE(x().waitUntil([&] { return !x().isViewable(alert->id); }, 5s)) << "Return did not answer the alert";
    }
    const auto stored = [&] { return storedTitles(nw); };
    const std::vector<std::string> expected{"Keep", "Dashed", "Blank", "Newline", "Quoted", "Unicode"};
    x().waitUntil([&] { return stored() == expected; }, 10s);
    EXPECT_EQ(stored(), expected);
    EXPECT_TRUE(nw.logContains("not ours.nwv4")) << nw.log();
    EXPECT_TRUE(nw.running());
    EXPECT_EQ(nibwiseProcessCountOnDisplay(session().display()), 1);
    EXPECT_TRUE(nw.quit()) << nw.log();
}

// A document handed over while the older bar's presets popover is open: once the alert is
// answered, the popover lists the document's preset after the stored ones (it kept showing the
// list as it was until it was opened again, the torn-off window for good).
TEST_F(SecondStart, TheOlderBarsOpenPresetsPopoverListsTheDocumentsPresets) {
    startDesktop();
    auto& nw = startNibwise(withDefaults([](platform::UserDefaults& d) {
        d.setBool("legacyMenuBar", true);
        d.setDouble("v4PanelPositionX", 20);
        d.setDouble("v4PanelPositionY", 300);
        PresetManager(&d).saveLegacyPresets(titled({"Inking steady", "Keep"}));
    }));
    const auto bar = nw.waitForWindowOfClass("MenuContainerWindow");
    ASSERT_TRUE(bar) << nw.log();
    waitForScreen([&](const QImage& s) { return image::spread(s, bar->geometry) > 60; });
    constexpr QPoint kPresetsButton(703, 192);  // on the bar's window
    x().click(bar->geometry.topLeft() + kPresetsButton);
    const auto popover = nw.waitForWindowOfClass("PopoverWindow");
    ASSERT_TRUE(popover) << "the presets popover did not open";
    waitForStillScreen(popover->geometry, 300ms, 5s, "open");
    const int openHeight = x().geometry(popover->id).height();

    const fs::path document = session().folder() / "handed.nwv4";
    {
        Document out;
        out.presets = titled({"Handed one"});
        DocumentError error;
        ASSERT_TRUE(out.writeToURL(document, "com.quorvale.Nibwise-doc", &error)) << error.localizedDescription;
    }
    ASSERT_TRUE(startAgain(session(), {document.string()}, "document").status);
    const auto alert = nw.waitForWindow([](const XWindowInfo& w) { return w.role.empty() && w.viewable; });
    ASSERT_TRUE(alert) << nw.log();
    x().waitUntil([&] { return x().isInside(x().inputFocus(), alert->id); }, 5s);
    x().pressKeys("Return");
    ASSERT_TRUE(x().waitUntil([&] { return !x().isViewable(alert->id); }, 5s)) << "the alert stayed";

    // One row more, 24 pixels, showing the document's title below the stored ones.
    EXPECT_TRUE(x().waitUntil([&] { return x().geometry(popover->id).height() == openHeight + 24; }, 5s))
        << "the popover did not grow by the document's row: " << openHeight << " -> "
        << x().geometry(popover->id).height();
    const QRect popoverNow = x().geometry(popover->id);
    const QImage shown = waitForStillScreen(popoverNow, 300ms, 5s, "listed");
    const QRect thirdRow(popoverNow.left() + 20, popoverNow.top() + 106, 100, 16);
    EXPECT_GT(image::spread(shown, thirdRow), 60) << "no title on the third row";
    EXPECT_TRUE(nw.quit()) << nw.log();
    EXPECT_EQ(storedTitles(nw), (std::vector<std::string>{"Inking steady", "Keep", "Handed one"}));
}

}  // namespace
}  // namespace nw::e2e
