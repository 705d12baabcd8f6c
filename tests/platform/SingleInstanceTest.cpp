// One program per session: the owner of the well-known name takes a later start's documents,
// refuses every call whose arguments are not a short list of absolute paths (with a log line),
// and a start without a bus runs alone. The cross-process cases run their peers on a private
// session bus (dbus-run-session).
#include "platform/SingleInstance.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>

#include "platform/BusNameOwner.h"
#include "platform/DispatchQueue.h"
#include "platform/Log.h"
#include "platform/Process.h"
#include "support/PrivateSessionBus.h"
#include "support/SanitizerSlowdown.h"
#include "support/SilentBus.h"
#include "support/TempDefaults.h"

namespace nw::platform {
namespace {

const std::string kInstancePeer = std::string(NW_BINARY_DIR) + "/tests/platform/nwtest_instance_peer";

TEST(SingleInstance, RefusesAnythingButAShortListOfAbsolutePaths) {
    const std::vector<std::string> tooMany(SingleInstance::maxDocuments + 1, "/tmp/a.nwv4");
    const std::vector<std::string> mostAllowed(SingleInstance::maxDocuments, "/tmp/a.nwv4");
    const struct {
        const char* label;
        std::string signature;
        std::vector<std::string> paths;
        bool accepted;
    } cases[] = {
        {"empty list (come forward)", "as", {}, true},
        {"two documents", "as", {"/home/u/one.nwv4", "/home/u/two words.nwv3"}, true},
        {"as many as allowed", "as", mostAllowed, true},
        {"longest path", "as", {"/" + std::string(SingleInstance::maxPathBytes - 1, 'a')}, true},
        {"one string", "s", {}, false},
        {"variant", "v", {}, false},
        {"nothing", "", {}, false},
        {"two lists", "asas", {}, false},
        {"integers", "ai", {}, false},
        {"relative", "as", {"doc.nwv4"}, false},
        {"empty path", "as", {""}, false},
        {"newline", "as", {"/tmp/a\nb.nwv4"}, true},
        {"escape", "as", {"/tmp/\x1b[2Ja.nwv4"}, true},
        {"tab, leading dashes", "as", {"/tmp/--help\t-n.nwv4"}, true},
        {"beyond ASCII", "as", {"/tmp/\xc3\xbc \xf0\x9f\x96\x8a.nwv4"}, true},
        {"NUL", "as", {std::string("/tmp/a\0b.nwv4", 13)}, false},
        {"not UTF-8 (Latin-1)", "as", {"/tmp/\xfc.nwv4"}, false},
        {"UTF-8 cut short", "as", {"/tmp/\xc3"}, false},
        {"overlong slash", "as", {"/tmp/\xc0\xaf.nwv4"}, false},
        {"surrogate", "as", {"/tmp/\xed\xa0\x80.nwv4"}, false},
        {"beyond U+10FFFF", "as", {"/tmp/\xf4\x90\x80\x80.nwv4"}, false},
        {"too many", "as", tooMany, false},
        {"too long", "as", {"/" + std::string(SingleInstance::maxPathBytes, 'a')}, false},
    };
    for (const auto& c : cases) {
        const auto why = SingleInstance::refusal(c.signature, c.paths);
        EXPECT_EQ(!why.has_value(), c.accepted) << c.label << (why ? ": " + *why : std::string());
    }
}

TEST(SingleInstance, ObjectPathFollowsTheName) {
    EXPECT_EQ(SingleInstance::objectPathFor("com.quorvale.NibwiseV4"), "/com/quorvale/NibwiseV4");
}

// Later starts that come while documents are being opened (an alert of an earlier one waits for
// the user, its loop turning) are answered at once and opened after it, one start after another in
// the order they came: never inside the open under way, where each would lay its alert over the
// last and a stream of calls would nest loops without end. What waits to be opened is bounded:
// calls beyond it are refused, and the starts already taken are still opened.
TEST(SingleInstance, StartsHandedOverDuringAnOpenWaitTheirTurnAndWhatWaitsIsBounded) {
    SingleInstance instance("com.quorvale.NibwiseTest");
    std::vector<std::string> journal;
    std::vector<SingleInstance::Reply> replies;
    int depth = 0, deepest = 0;
    std::size_t refusedDuringFirst = 0;
    const auto arrive = [&](std::vector<std::string> documents) {
        instance.received(std::move(documents), [&](SingleInstance::Reply reply) { replies.push_back(reply); });
    };
    const std::vector<std::string> full(SingleInstance::maxDocuments, "/tmp/many.nwv4");
    const std::size_t fullCalls = SingleInstance::maxWaitingDocuments / SingleInstance::maxDocuments;
    instance.setOpenHandler([&](std::vector<std::string> documents) {
        deepest = std::max(deepest, ++depth);
        const std::string first = documents.empty() ? "(none)" : documents.front();
        journal.push_back("open " + first + " x" + std::to_string(documents.size()));
        if (first == "/a") {
            // The first alert's loop: two starts come, then as many full calls as may wait, and more.
            arrive({"/b"});
            arrive({});
            MainQueue::drain();
            for (std::size_t i = 0; i < fullCalls + 2; ++i) arrive(full);
            MainQueue::drain();
            refusedDuringFirst = static_cast<std::size_t>(
                std::count(replies.begin(), replies.end(), SingleInstance::Reply::tooManyWaiting));
            journal.push_back("answered " + std::to_string(replies.size()));
        }
        journal.push_back("done " + first);
        --depth;
    });
    arrive({"/a"});
    MainQueue::drain();

    EXPECT_EQ(deepest, 1) << "an open began inside another";
    // Two small starts wait beside the full ones, so the last full call that fits is one fewer.
    const std::size_t takenFull = fullCalls - 1;
    std::vector<std::string> expected{"open /a x1", "answered " + std::to_string(3 + fullCalls + 2), "done /a",
                                      "open /b x1", "done /b", "open (none) x0", "done (none)"};
    for (std::size_t i = 0; i < takenFull; ++i) {
        expected.push_back("open /tmp/many.nwv4 x" + std::to_string(SingleInstance::maxDocuments));
        expected.push_back("done /tmp/many.nwv4");
    }
    EXPECT_EQ(journal, expected);
    EXPECT_EQ(refusedDuringFirst, 3u);
    EXPECT_EQ(std::count(replies.begin(), replies.end(), SingleInstance::Reply::taken),
              static_cast<std::ptrdiff_t>(3 + takenFull));

    // Once opened, there is room again.
    arrive(full);
    MainQueue::drain();
    EXPECT_EQ(replies.back(), SingleInstance::Reply::taken);
    EXPECT_EQ(journal.back(), "done /tmp/many.nwv4");
}

// The command line's own documents are opened first, once the handler is set; a later start that
// comes while one of them waits for the user (its alert's loop turning) is answered at once, so it
// ends instead of taking the program for hung, and is opened after them.
TEST(SingleInstance, ALaterStartDuringTheCommandLinesDocumentsIsAnsweredAndOpenedAfterThem) {
    SingleInstance instance("com.quorvale.NibwiseTest");
    std::vector<std::string> journal;
    std::vector<SingleInstance::Reply> replies;
    const auto arrive = [&](std::vector<std::string> documents) {
        instance.received(std::move(documents), [&](SingleInstance::Reply reply) { replies.push_back(reply); });
    };
    arrive({"/before"});  // came while the program started
    instance.setOpenHandler([&](std::vector<std::string> documents) { journal.push_back("later " + documents.front()); },
                            [&] {
                                journal.push_back("own");
                                arrive({"/during"});
                                MainQueue::drain();  // the alert of an own document waits
                                journal.push_back("own answered " + std::to_string(replies.size()));
                            });
    MainQueue::drain();
    EXPECT_EQ(journal, (std::vector<std::string>{"own", "own answered 2", "later /before", "later /during"}));
    EXPECT_EQ(replies, (std::vector<SingleInstance::Reply>(2, SingleInstance::Reply::taken)));
}

bool printedLine(const std::string& output, const std::string& line) { return output.find(line + "\n") != std::string::npos; }

const std::string kBusRunner = "/usr/bin/dbus-run-session";

// The peer program in `role` on a session bus of its own; its standard output.
std::string onPrivateBus(const std::string& role) {
    const ProcessResult r = ProcessRunner::system().run(kBusRunner, {"--", kInstancePeer, role});
    EXPECT_TRUE(r.started) << r.error;
    EXPECT_EQ(r.exitCode, 0) << r.standardOutput;
    return r.standardOutput;
}

TEST(SingleInstance, ALaterStartHandsItsDocumentsToTheOwnerAndHostileCallsAreRefused) {
    if (access(kBusRunner.c_str(), X_OK) != 0) GTEST_SKIP() << "dbus-run-session is not installed";
    const std::string out = onPrivateBus("owner");
    EXPECT_TRUE(printedLine(out, "owner: role primary")) << out;
    EXPECT_TRUE(printedLine(out, "later: role handedOver")) << out;
    EXPECT_TRUE(printedLine(out, "owner: later exited 0")) << out;
    EXPECT_TRUE(printedLine(out, "owner: received 6: /tmp/one.nwv4 /tmp/two words.nwv3 /tmp/new\\nline.nwv4 "
                                 "/tmp/-n\\ttab.nwv4 /tmp/--help.nwv4 /tmp/\xc3\xbc" "ber \xf0\x9f\x96\x8a.nwv4"))
        << out;
    const std::string invalid = "org.freedesktop.DBus.Error.InvalidArgs";
    for (const char* label : {"string", "integers", "variant", "nothing", "two lists", "relative", "too many",
                              "too long", "no interface"})
        EXPECT_TRUE(printedLine(out, std::string("hostile: ") + label + " -> " + invalid)) << label << "\n" << out;
    for (const char* label : {"other interface", "other member"}) {
        EXPECT_FALSE(printedLine(out, std::string("hostile: ") + label + " -> ok")) << label << "\n" << out;
        EXPECT_FALSE(printedLine(out, std::string("hostile: ") + label + " -> " + invalid)) << label << "\n" << out;
    }
    EXPECT_TRUE(printedLine(out, "hostile: empty list -> ok")) << out;
    EXPECT_TRUE(printedLine(out, "owner: received 0:")) << out;
    EXPECT_TRUE(printedLine(out, "hostile: newline -> ok")) << out;
    EXPECT_TRUE(printedLine(out, "owner: received 1: /tmp/a\\nb.nwv4")) << out;
    EXPECT_TRUE(printedLine(out, "hostile: owner yes")) << out;
    // The later start's list, the newline and the empty one; none of the refused calls reached the handler.
    EXPECT_TRUE(printedLine(out, "owner: calls 3")) << out;
    EXPECT_TRUE(printedLine(out, "owner: refusals logged 9")) << out;
}

// A session bus that lets every user in.
constexpr const char* kEveryUserBus =
    "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
    "<auth>EXTERNAL</auth><policy context=\"default\"><allow user=\"*\"/>"
    "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
    "<allow own=\"*\"/></policy></busconfig>\n";

// Runs the peer in `role` on a private bus that lets every user in.
ProcessResult onEveryUserBus(const char* role) {
    test::TempDefaults folder;
    const std::string config = folder.configHome() + "/every-user.conf";
    std::ofstream(config) << kEveryUserBus;
    return ProcessRunner::system().run(kBusRunner, {"--config-file=" + config, "--", kInstancePeer, role});
}

// On a bus that lets other users in, another user's process holds the program's name: a start
// hands it nothing and runs alone with its documents, and the launcher does not take it for the
// running program.
TEST(SingleInstance, ANameHeldByAnotherUsersProcessIsNotTheProgram) {
    if (access(kBusRunner.c_str(), X_OK) != 0) GTEST_SKIP() << "dbus-run-session is not installed";
    if (geteuid() != 0) GTEST_SKIP() << "a process of another user needs root to start";
    const ProcessResult r = onEveryUserBus("strangerowned");
    ASSERT_TRUE(r.started) << r.error;
    const std::string& out = r.standardOutput;
    ASSERT_TRUE(printedLine(out, "stranger: holds the name")) << out;
    EXPECT_TRUE(printedLine(out, "strangerowned: launcher takes it for the program no")) << out;
    EXPECT_TRUE(printedLine(out, "strangerowned: role noBus")) << out;
    EXPECT_TRUE(printedLine(out, "strangerowned: keeps 1")) << out;
    EXPECT_TRUE(printedLine(out, "strangerowned: logged yes")) << out;
    EXPECT_EQ(out.find("stranger: called"), std::string::npos) << "a call reached the stranger\n" << out;
}

// On a bus that lets other users in, another user's process calls the program's method: the
// program refuses it and opens nothing of the stranger's choosing.
TEST(SingleInstance, ACallFromAnotherUsersProcessIsRefused) {
    if (access(kBusRunner.c_str(), X_OK) != 0) GTEST_SKIP() << "dbus-run-session is not installed";
    if (geteuid() != 0) GTEST_SKIP() << "a process of another user needs root to start";
    const ProcessResult r = onEveryUserBus("strangercalled");
    ASSERT_TRUE(r.started) << r.error;
    const std::string& out = r.standardOutput;
    EXPECT_TRUE(printedLine(out, "strangercalled: role primary")) << out;
    EXPECT_TRUE(printedLine(out, "strangercaller: -> org.freedesktop.DBus.Error.AccessDenied")) << out;
    EXPECT_TRUE(printedLine(out, "strangercalled: calls 0")) << out;
    EXPECT_TRUE(printedLine(out, "strangercalled: logged yes")) << out;
}

// An owner busy for longer than the later start's notice (a long start) still gets the documents:
// the later start waits for its answer and ends once they are taken.
TEST(SingleInstance, AnOwnerTooBusyToAnswerAtOnceStillTakesTheDocuments) {
    if (access(kBusRunner.c_str(), X_OK) != 0) GTEST_SKIP() << "dbus-run-session is not installed";
    const std::string out = onPrivateBus("busyowner");
    EXPECT_TRUE(printedLine(out, "later: role handedOver")) << out;
    EXPECT_TRUE(printedLine(out, "later: logged dieser Start wartet")) << out;
    EXPECT_TRUE(printedLine(out, "busy owner: later exited 0")) << out;
    EXPECT_TRUE(printedLine(out, "busy owner: received 1: /tmp/busy.nwv4")) << out;
}

// A later start with more documents than one call may carry hands them all over, in calls of at
// most maxDocuments; a path no call may carry (a name that is not UTF-8) stays with the later
// start, which names it in its log.
TEST(SingleInstance, ALaterStartHandsOverManyDocumentsInSeveralCalls) {
    if (access(kBusRunner.c_str(), X_OK) != 0) GTEST_SKIP() << "dbus-run-session is not installed";
    const std::string out = onPrivateBus("batchowner");
    EXPECT_TRUE(printedLine(out, "later: role handedOver")) << out;
    EXPECT_TRUE(printedLine(out, "later: keeps 1")) << out;
    EXPECT_TRUE(printedLine(out, "later: logged /tmp/not\\xff-utf8.nwv4\" kann nicht übergeben werden")) << out;
    EXPECT_TRUE(printedLine(out, "batch owner: later exited 0")) << out;
    EXPECT_TRUE(printedLine(out, "batch owner: calls 2 documents 301 largest " +
                                     std::to_string(SingleInstance::maxDocuments)))
        << out;
}

int millisecondsAfter(const std::string& out, const std::string& label) {
    const auto at = out.find(label);
    return at == std::string::npos ? -1 : std::stoi(out.substr(at + label.size()));
}

// An owner that quits while a later start waits never opens its documents: the later start takes
// the name once the owner has let it go, however long its quit takes (within the limit), and
// opens them itself. The owner may have read the call (then it refuses it as quitting) or not.
TEST(SingleInstance, ALaterStartWhileTheOwnerQuitsRunsAsTheProgramItself) {
    if (access(kBusRunner.c_str(), X_OK) != 0) GTEST_SKIP() << "dbus-run-session is not installed";
    {
        const std::string out = onPrivateBus("quittingowner");
        EXPECT_TRUE(printedLine(out, "quitting owner: role primary")) << out;
        EXPECT_TRUE(printedLine(out, "later: role primary")) << out;
        EXPECT_TRUE(printedLine(out, "later: logged dieser Start übernimmt")) << out;
        EXPECT_TRUE(printedLine(out, "quitting owner: later exited 0")) << out;
    }
    for (const std::string kind : {"read", "unread"}) {
        const std::string out = onPrivateBus("slowquit-" + kind);
        const std::string who = "slow quit (" + kind + "): ";
        EXPECT_TRUE(printedLine(out, who + "role primary")) << out;
        EXPECT_TRUE(printedLine(out, "later: role primary")) << kind << "\n" << out;
        EXPECT_TRUE(printedLine(out, "later: logged dieser Start übernimmt")) << kind << "\n" << out;
        // It waited for the whole quit, beyond its notice.
        EXPECT_GT(millisecondsAfter(out, "later: took "), SingleInstance::busyNotice.count()) << kind << "\n" << out;
        EXPECT_TRUE(printedLine(out, who + "received 0")) << out;
        EXPECT_TRUE(printedLine(out, who + "later exited 0")) << out;
    }
}

// An owner that neither answers nor lets the name go (hung) holds a later start no longer than its
// limit: the later start says so and runs alone, opening its documents itself.
TEST(SingleInstance, AnOwnerThatNeverAnswersHoldsALaterStartOnlyUpToItsLimit) {
    if (access(kBusRunner.c_str(), X_OK) != 0) GTEST_SKIP() << "dbus-run-session is not installed";
    const std::string out = onPrivateBus("hungowner");
    EXPECT_TRUE(printedLine(out, "hung owner: role primary")) << out;
    EXPECT_TRUE(printedLine(out, "later: role noBus")) << out;
    EXPECT_TRUE(printedLine(out, "later: logged dieser Start läuft allein")) << out;
    const int took = millisecondsAfter(out, "later: took ");
    EXPECT_GE(took, 2000 - 50) << out;
    EXPECT_LT(took, 2000 + 2000 * test::kSanitizerSlowdown) << out;
    EXPECT_TRUE(printedLine(out, "hung owner: later exited 0")) << out;
}

TEST(SingleInstance, WithoutASessionBusTheProgramRunsAlone) {
    const ProcessResult r = ProcessRunner::system().run(kInstancePeer, {"nobus"});
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_EQ(r.exitCode, 0) << r.standardOutput;
    EXPECT_TRUE(printedLine(r.standardOutput, "nobus: role noBus")) << r.standardOutput;
    EXPECT_TRUE(printedLine(r.standardOutput, "nobus: logged yes")) << r.standardOutput;
    EXPECT_TRUE(printedLine(r.standardOutput, "nobus: owner no")) << r.standardOutput;
}

// A bus that takes the connection and never answers (mute, or dripping bytes), or a socket that
// never takes it (left in its queue, or its queue full) costs the start at most the bus limit: the
// program runs alone, says why, and the session bus is marked mute only when it is the session's own.
TEST(SingleInstance, ABusThatNeverAnswersIsGivenUpWithinTheLimit) {
    using Clock = std::chrono::steady_clock;
    using Manner = test::SilentBus::Manner;
    for (const auto manner : {Manner::mute, Manner::drips, Manner::neverAccepts, Manner::queueFull}) {
        SCOPED_TRACE(static_cast<int>(manner));
        const test::SilentBus bus(manner);
        LogCapture log;
        SingleInstance instance("com.quorvale.NibwiseV4", bus.address());
        const auto began = Clock::now();
        const auto role = instance.start({"/tmp/one.nwv4"});
        const auto took = Clock::now() - began;
        EXPECT_EQ(role, SingleInstance::Role::noBus);
        EXPECT_GE(took, SingleInstance::nameHasOwnerLimit - std::chrono::milliseconds(50));
        EXPECT_LT(took, SingleInstance::nameHasOwnerLimit + std::chrono::seconds(1));
        EXPECT_TRUE(log.contains("der Session-Bus antwortet nicht")) << (log.records().empty() ? std::string() : log.records().back().message);
        if (manner == Manner::mute || manner == Manner::drips) {
            EXPECT_GE(bus.connections(), 1);
        }
        EXPECT_FALSE(sessionBusFoundMute()) << "a bus named by address is not the session's";
    }
}

// The session's own bus found mute before the application is made, as the program asks it: the
// start runs alone without asking again, and the later users of the bus (distributed
// notifications, Qt's own session bus) leave it alone instead of waiting on it.
TEST(SingleInstance, AMuteSessionBusIsLeftAloneForTheWholeRun) {
    const test::SilentBus bus(test::SilentBus::Manner::mute);
    const ProcessResult r = ProcessRunner::system().run(kInstancePeer, {"mutebus", bus.address()});
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_EQ(r.exitCode, 0) << r.standardOutput;
    EXPECT_TRUE(printedLine(r.standardOutput, "mutebus: answers no")) << r.standardOutput;
    EXPECT_TRUE(printedLine(r.standardOutput, "mutebus: role noBus")) << r.standardOutput;
    EXPECT_TRUE(printedLine(r.standardOutput, "mutebus: logged yes")) << r.standardOutput;
    EXPECT_TRUE(printedLine(r.standardOutput, "mutebus: found mute yes")) << r.standardOutput;
    EXPECT_TRUE(printedLine(r.standardOutput, "mutebus: notifications on the bus no")) << r.standardOutput;
    EXPECT_TRUE(printedLine(r.standardOutput, "mutebus: Qt's session bus connected no")) << r.standardOutput;
    EXPECT_TRUE(printedLine(r.standardOutput, "mutebus: within the limit yes")) << r.standardOutput;
}

// A session bus that answers at the start and then no more (its daemon hangs while the program
// runs): posting and observing notifications, a later start and giving up the name at the end
// each hold the main thread at most a bus call's bound, and the loop keeps turning.
TEST(SingleInstance, ABusThatGoesMuteAfterTheStartHoldsNothingForLong) {
    const test::PrivateSessionBus bus;
    if (bus.address().empty()) GTEST_SKIP() << "no dbus-daemon";
    const ProcessResult r = ProcessRunner::system().run(kInstancePeer, {"goesmute", bus.address()});
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_EQ(r.exitCode, 0) << r.standardOutput;
    const std::string& out = r.standardOutput;
    EXPECT_TRUE(printedLine(out, "goesmute: answers yes")) << out;
    EXPECT_TRUE(printedLine(out, "goesmute: role primary")) << out;
    EXPECT_TRUE(printedLine(out, "goesmute: notification through the bus yes")) << out;
    const auto millisecondsAfter = [&](const std::string& label) {
        const auto at = out.find(label);
        return at == std::string::npos ? -1 : std::stoi(out.substr(at + label.size()));
    };
    const int limit = static_cast<int>(SingleInstance::nameHasOwnerLimit.count());
    EXPECT_GE(millisecondsAfter("goesmute: posting took "), 0) << out;
    EXPECT_LT(millisecondsAfter("goesmute: posting took "), 200) << out;
    EXPECT_GE(millisecondsAfter("goesmute: a later start noBus after "), 0) << out;
    EXPECT_LT(millisecondsAfter("goesmute: a later start noBus after "), limit + 1000) << out;
    EXPECT_LT(millisecondsAfter("goesmute: longest turn "), 200) << out;
    EXPECT_GE(millisecondsAfter("goesmute: giving up the name took "), 0) << out;
    EXPECT_LT(millisecondsAfter("goesmute: giving up the name took "), 1500) << out;
    EXPECT_TRUE(printedLine(out, "goesmute: logged yes")) << out;
}

}  // namespace
}  // namespace nw::platform
