/*
 * Runs the defaults tool as a separate process and checks its exit status, its output and the
 * files it leaves against what UserDefaults reads in this process. The tool inherits this
 * process's environment, so both sides work on the fixture's temporary defaults. Before comparing,
 * a test calls resetForTesting() to load a domain afresh, or synchronize() to merge the tool's
 * changes into a domain that is already loaded. Some tests go the other way and store values, or
 * put odd files in place, before the tool runs.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "support/TempDefaults.h"

// POSIX leaves it to the program to declare environ; the spawn calls below pass it on so that the
// tool sees the same variables as this process.
extern char** environ;

using namespace nw::platform;
using nw::test::TempDefaults;

namespace {

// What one run of the tool gave back. The status stays -1 when the tool could not be started or
// was ended by a signal, so a crash cannot pass for an exit status of 0, 1 or 64.
struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Takes over fd: reads until read() returns 0, which happens once no write end of the pipe is
// open, and then closes it. An error ends the loop too, and the text read up to then is returned.
std::string drain(int fd) {
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    return text;
}

// Runs the defaults tool with the arguments (no shell), in this process's environment.
ToolRun nwdefaults(const std::vector<std::string>& arguments) {
    // Owns the characters that argv points into, so it must not change between filling argv and
    // the spawn call.
    std::vector<std::string> args{NW_DEFAULTS_TOOL};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2], err[2];
    // O_CLOEXEC keeps these four descriptors out of the tool. The copies that dup2 makes at 1 and
    // 2 do not carry the flag and stay open there.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    pid_t pid = 0;
    // posix_spawn returns the error number itself, 0 for success, and takes argv[0] as a path
    // without searching PATH.
    const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    // This process's own write ends must be closed by now: while one is open, drain() would wait
    // for more text after the tool has ended.
    ToolRun run;
    run.out = drain(out[0]);  // the tool's output is small: reading one pipe after the other is safe
    run.err = drain(err[0]);
    // Without a child there is nothing to wait for. Both drains have already met the end of their
    // pipes, and the status stays -1.
    if (rc != 0) return run;
    // Waiting comes after reading, since a tool blocked on a full pipe would not exit.
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// googletest makes a new fixture object for each test, so the temporary defaults are set up before
// the body runs and destroyed after it.
class NwDefaultsTest : public ::testing::Test {
protected:
    TempDefaults temp;
};

}  // namespace

// Looks at each written value in three ways: read-type, read, and UserDefaults in this process.
// Four of the cases print 1 (Boolean, integer, float and string), so what read prints cannot tell
// them apart; the type and the stored value have to.
TEST_F(NwDefaultsTest, WrittenKindsStayDistinctAcrossProcesses) {
    struct Case {
        std::vector<std::string> write;  // type and value(s) after DOMAIN KEY
        const char* type;                // what read-type names
        PropertyList stored;             // what this process reads from the file
        const char* printed;             // what read prints
    };
    // The second integer needs more than 32 bits. The data case mixes upper and lower case digits
    // and holds a zero byte, and comes back in lower case. In the array only "b c" is quoted, for
    // its space.
    const Case cases[] = {
        {{"-bool", "YES"}, "boolean", PropertyList(true), "1"},
        {{"-bool", "false"}, "boolean", PropertyList(false), "0"},
        {{"-int", "1"}, "integer", PropertyList(1), "1"},
        {{"-int", "-9000000000"}, "integer", PropertyList(-9000000000LL), "-9000000000"},
        {{"-float", "1"}, "float", PropertyList(1.0), "1"},
        {{"-string", "1"}, "string", PropertyList("1"), "1"},
        {{"plain text"}, "string", PropertyList("plain text"), "\"plain text\""},
        {{"-data", "00FFa0"}, "data", PropertyList(PlistData{0x00, 0xFF, 0xA0}), "{length = 3, bytes = 0x00ffa0}"},
        {{"-array", "a", "b c"}, "array", PropertyList(PlistArray{PropertyList("a"), PropertyList("b c")}),
         "(\n    a,\n    \"b c\"\n)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // All cases write the same key, so from the second on each write also replaces a value,
        // often one of another kind.
        std::vector<std::string> args = {"write", "com.example.t", "k"};
        args.insert(args.end(), c.write.begin(), c.write.end());
        const ToolRun w = nwdefaults(args);
        ASSERT_EQ(w.status, 0) << w.err;
        const ToolRun t = nwdefaults({"read-type", "com.example.t", "k"});
        EXPECT_EQ(t.status, 0);
        EXPECT_EQ(t.out, std::string("Type is ") + c.type + "\n");
        EXPECT_EQ(nwdefaults({"read", "com.example.t", "k"}).out, std::string(c.printed) + "\n");
        // Drops what this process loaded in the round before, so that the next line reads the file
        // as the tool has just left it.
        UserDefaults::resetForTesting();
        EXPECT_EQ(UserDefaults::domain("com.example.t").objectForKey("k"), c.stored);
    }
}

// Each row holds a command, its exit status and a part of the message expected on standard error.
// Status 64 goes with a command line that cannot be used, 1 with a well-formed command whose
// domain or key is not there.
TEST_F(NwDefaultsTest, BadInputFailsWithAMessageAndChangesNothing) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    // The long integer lies above 9223372036854775807, the largest 64-bit value. "abc" fails for
    // its odd number of digits, "zz" for the digits themselves. The byte E9 before a "t" starts no
    // complete UTF-8 sequence, so the message shows EF BF BD, the replacement character, in its
    // place; C0 80 is an overlong form of NUL, which UTF-8 forbids.
    const Case cases[] = {
        {{}, 64, "usage:"},
        {{"frobnicate"}, 64, "unknown command frobnicate"},
        {{"write", "com.example.t", "k", "-bool", "maybe"}, 64, "\"maybe\" is not a Boolean"},
        {{"write", "com.example.t", "k", "-int", "1.5"}, 64, "not a 64-bit integer"},
        {{"write", "com.example.t", "k", "-int", "99999999999999999999"}, 64, "not a 64-bit integer"},
        {{"write", "com.example.t", "k", "-float", "nan"}, 64, "not a finite number"},
        {{"write", "com.example.t", "k", "-float", ""}, 64, "not a finite number"},
        {{"write", "com.example.t", "k", "-data", "abc"}, 64, "hexadecimal"},
        {{"write", "com.example.t", "k", "-data", "zz"}, 64, "hexadecimal"},
        {{"write", "com.example.t", "k", "-int"}, 64, "exactly one value"},
        {{"write", "com.example.t", "k"}, 64, "takes a domain, a key and a value"},
        {{"write", "com.example.t", "k", "-int", "1", "2"}, 64, "exactly one value"},
        {{"write", "com.example.t", "k", "-color", "red"}, 64, "unknown type -color"},
        {{"write", "../outside", "k", "-int", "1"}, 64, "not a valid domain name"},
        {{"write", "a/b", "k", "-int", "1"}, 64, "not a valid domain name"},
        {{"read", "com.example.none"}, 1, "Domain com.example.none does not exist"},
        {{"read-type", "com.example.none", "k"}, 1, "(com.example.none, k) does not exist"},
        {{"delete", "com.example.none"}, 1, "does not exist"},
        {{"domains", "extra"}, 64, "takes no arguments"},
        {{"write", "com.example.t", "k", "-string", "\xE9t\xE9"}, 64, "\"\xEF\xBF\xBDt\xEF\xBF\xBD\" is not valid UTF-8"},
        {{"write", "com.example.t", "k\xC0\x80", "-int", "1"}, 64, "is not valid UTF-8"},
        {{"write", "com.example.t", "k", "-array", "ok", "\xFF"}, 64, "is not valid UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const ToolRun r = nwdefaults(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // All rows ran on the same defaults, so an empty list here shows that no refused write created
    // a domain.
    const ToolRun domains = nwdefaults({"domains"});
    EXPECT_EQ(domains.status, 0);
    EXPECT_EQ(domains.out, "\n");
    // Domain files lie in nibwise/Preferences, so "../outside" taken as a file name would have
    // ended up here, one folder higher.
    EXPECT_FALSE(std::filesystem::exists(temp.configHome() + "/nibwise/outside.plist"));
}

// Alternates between the tool and a domain that stays loaded here. synchronize() has to save this
// process's change and take in the tool's, both when the tool adds a key and when it deletes one.
TEST_F(NwDefaultsTest, ToolAndRunningProgramShareADomain) {
    // The program has an unsaved change when the user sets a developer switch.
    auto& app = UserDefaults::standard();
    app.setDouble("gridOpacity", 0.25);
    ASSERT_EQ(nwdefaults({"write", "com.quorvale.NibwiseV4", "COREHID_PROXY", "-bool", "YES"}).status, 0);
    // The tool has saved its key while gridOpacity is still unsaved here. Writing the loaded
    // values over the file would lose the tool's key, so the save has to merge.
    ASSERT_TRUE(app.synchronize());
    EXPECT_EQ(app.objectForKey("COREHID_PROXY"), PropertyList(true));
    const ToolRun all = nwdefaults({"read", "com.quorvale.NibwiseV4"});
    EXPECT_EQ(all.out, "{\n    COREHID_PROXY = 1;\n    gridOpacity = 0.25;\n}\n");
    EXPECT_EQ(nwdefaults({"domains"}).out, "com.quorvale.NibwiseV4\n");

    ASSERT_EQ(nwdefaults({"delete", "com.quorvale.NibwiseV4", "COREHID_PROXY"}).status, 0);
    // The domain still exists because of gridOpacity, so this second delete fails over the missing
    // key.
    EXPECT_EQ(nwdefaults({"delete", "com.quorvale.NibwiseV4", "COREHID_PROXY"}).status, 1);
    // The deleted key is still loaded here; the merge must drop it and not save it back.
    ASSERT_TRUE(app.synchronize());
    EXPECT_FALSE(app.contains("COREHID_PROXY"));
    EXPECT_EQ(app.doubleForKey("gridOpacity"), 0.25);

    // -g names the global domain, and standard() finds the key there although the program's own
    // domain does not hold it.
    ASSERT_EQ(nwdefaults({"write", "-g", "AppleInterfaceStyle", "Dark"}).status, 0);
    UserDefaults::resetForTesting();
    EXPECT_EQ(UserDefaults::standard().stringForKey("AppleInterfaceStyle"), "Dark");

    // Without a key, delete takes away the file itself and does not leave an empty dictionary
    // behind.
    ASSERT_EQ(nwdefaults({"delete", "com.quorvale.NibwiseV4"}).status, 0);
    EXPECT_FALSE(std::filesystem::exists(temp.domainFile("com.quorvale.NibwiseV4")));
}

// Starts twelve tools without waiting in between, each adding its own key to one domain. If one
// process could save between another's load and save, the later save would drop the earlier key
// and fewer than twelve would remain.
TEST_F(NwDefaultsTest, ProcessesSavingAtTheSameTimeKeepEachOthersKeys) {
    constexpr int kWriters = 12;
    std::vector<pid_t> pids;
    std::vector<std::vector<std::string>> argStore;
    for (int i = 0; i < kWriters; ++i)
        argStore.push_back({NW_DEFAULTS_TOOL, "write", "com.example.busy", "key" + std::to_string(i), "-int", std::to_string(i)});
    for (auto& args : argStore) {
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        // Returns once the tool is started, not when it ends, so the runs can overlap. With no
        // file actions the tools write to this process's own output and error streams.
        ASSERT_EQ(::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
        pids.push_back(pid);
    }
    // Every writer has to be finished before the domain is read, or a late save would be missed.
    for (pid_t pid : pids) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    UserDefaults::resetForTesting();
    const PropertyList all = UserDefaults::domain("com.example.busy").dictionaryRepresentation();
    EXPECT_EQ(all.size(), static_cast<std::size_t>(kWriters));
    // The size alone would not show which key was lost, or that a value had ended up under another
    // key.
    for (int i = 0; i < kWriters; ++i) {
        const PropertyList* v = all.get("key" + std::to_string(i));
        ASSERT_NE(v, nullptr) << "key" << i << " was lost";
        EXPECT_EQ(*v, PropertyList(i));
    }
}

// What read prints of values the program or another tool stored: numbers as they were written,
// a key holding a NUL listed whole with the keys after it, and control characters of stored
// strings escaped, so that nothing stored can drive the terminal.
TEST_F(NwDefaultsTest, ReadPrintsNumbersAsWrittenAndEscapesWhatATerminalWouldObey) {
    auto& domain = UserDefaults::domain("com.example.print");
    // The "csi" literal is split after \x9b because a hexadecimal escape takes in every
    // hexadecimal digit that follows, here the 31. C2 9B encodes U+009B, a control character that
    // terminals may obey like ESC [, so it is escaped; C3 A9 is an accented letter and is printed
    // unchanged.
    const struct {
        const char* key;
        PropertyList value;
        const char* printed;
    } cases[] = {
        {"forty", PropertyList(40.0), "40"},
        {"threeHundred", PropertyList(300.0), "300"},
        {"tenth", PropertyList(0.1), "0.1"},
        {"negative", PropertyList(-2.5), "-2.5"},
        {"large", PropertyList(1e20), "1e+20"},
        {"escape", PropertyList("\x1b]0;owned\x07\x1b[2Jred"), "\"\\U001b]0;owned\\U0007\\U001b[2Jred\""},
        {"csi", PropertyList("a\xc2\x9b" "31mb\x7f"), "\"a\\U009b31mb\\U007f\""},
        {"lines", PropertyList("one\r\ntwo\ttab"), "\"one\\r\\ntwo\\ttab\""},
        {"accents", PropertyList("caf\xc3\xa9"), "\"caf\xc3\xa9\""},
    };
    for (const auto& c : cases) domain.set(c.key, c.value);
    // The length is given because a plain literal would end at the NUL and leave the key "a".
    domain.set(std::string("a\0b", 3), PropertyList(1));
    domain.set("zzLast", PropertyList("end"));
    ASSERT_TRUE(domain.synchronize());

    for (const auto& c : cases) {
        const ToolRun r = nwdefaults({"read", "com.example.print", c.key});
        EXPECT_EQ(r.status, 0) << c.key;
        EXPECT_EQ(r.out, std::string(c.printed) + "\n") << c.key;
    }
    const ToolRun all = nwdefaults({"read", "com.example.print"});
    EXPECT_EQ(all.status, 0);
    // The NUL appears as \U0000 with exactly four digits; the b after it is the key's last letter.
    EXPECT_NE(all.out.find("    \"a\\U0000b\" = 1;\n"), std::string::npos) << all.out;
    EXPECT_NE(all.out.find("    zzLast = end;\n}\n"), std::string::npos) << "the listing goes on after the NUL";
    EXPECT_EQ(all.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(all.out.find('\0'), std::string::npos);
}

// A domain whose file cannot be read: every command that would read it fails with the reason on
// standard error and leaves the file byte for byte as it was, with nothing set beside it. Moving it
// aside is the program's business, at its start, and its log says so.
TEST_F(NwDefaultsTest, AnUnreadableDomainIsReportedAndLeftAsItIs) {
    const std::string folder = temp.configHome() + "/nibwise/Preferences";
    std::filesystem::create_directories(folder);
    const std::string file = folder + "/com.example.broken.plist";
    // Begins like a binary property list, but what follows the header is not a valid one. The
    // explicit length carries the string past the NUL.
    const std::string corrupt("bplist00\x01\x02garbage\0tail", 21);
    // ASSERT_NE returns from the function it stands in, so this lambda must return void, and a
    // failure ends the lambda but not the test.
    auto writeCorrupt = [&] {
        FILE* f = std::fopen(file.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(corrupt.data(), 1, corrupt.size(), f);
        std::fclose(f);
    };
    // A file that cannot be opened gives an empty string, which differs from the corrupt bytes and
    // so fails the comparison.
    auto contents = [&] {
        std::string bytes;
        if (FILE* f = std::fopen(file.c_str(), "rb")) {
            char buf[256];
            std::size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
            std::fclose(f);
        }
        return bytes;
    };
    // Lists everything in the folder, so that a copy set aside or a leftover temporary file would
    // show up as a second name.
    auto folderEntries = [&] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
        return names;
    };
    writeCorrupt();
    // delete with a domain alone is not among these, as it removes the domain without asking
    // readableDomain() first.
    const std::vector<std::vector<std::string>> commands = {
        {"read", "com.example.broken"},
        {"read", "com.example.broken", "k"},
        {"read-type", "com.example.broken", "k"},
        {"write", "com.example.broken", "k", "-int", "1"},
        {"delete", "com.example.broken", "k"},
    };
    for (const auto& args : commands) {
        SCOPED_TRACE(testing::PrintToString(args));
        const ToolRun r = nwdefaults(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "") << "no empty domain is printed";
        EXPECT_NE(r.err.find("Domain com.example.broken cannot be read"), std::string::npos) << r.err;
        EXPECT_EQ(contents(), corrupt);
        EXPECT_EQ(folderEntries(), std::vector<std::string>{"com.example.broken.plist"});
    }

    // The program, loading the domain, sets the file aside and starts the domain empty.
    nw::platform::LogCapture log;
    // The log capture has to exist before the load below, which writes the message. This process
    // has not called setKeepsUnreadableFilesAside(false) as the tool does, so here domain() moves
    // the file.
    UserDefaults::resetForTesting();
    EXPECT_EQ(UserDefaults::domain("com.example.broken").loadFailure().has_value(), true);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(log.contains("kept it as " + file + ".corrupt-"));
}

// Something other than a file at a domain's path (a FIFO would keep a plain open waiting for a
// writer for good, a folder cannot be read): the tool refuses it at once, naming what it is, and
// leaves it there.
TEST_F(NwDefaultsTest, WhatIsNoRegularFileAtADomainsPathIsRefusedAtOnce) {
    const std::string folder = temp.configHome() + "/nibwise/Preferences";
    std::filesystem::create_directories(folder);
    const struct {
        const char* domain;
        const char* what;
    } cases[] = {{"com.example.fifo", "a FIFO"}, {"com.example.folder", "a folder"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.domain);
        const std::string path = folder + "/" + c.domain + ".plist";
        ASSERT_EQ(std::string(c.what) == "a FIFO" ? ::mkfifo(path.c_str(), 0600) : ::mkdir(path.c_str(), 0700), 0);
        // Runs on a thread of its own so that the test can stop waiting after 20 seconds; a direct
        // call would hang together with the tool.
        auto run = std::async(std::launch::async, [&] { return nwdefaults({"read", c.domain}); });
        if (run.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            // Let a tool waiting on the FIFO go before failing.
            const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
            // A successful open releases a reader blocked on the FIFO, and closing gives it end of
            // file, so the tool can finish. O_NONBLOCK makes the open fail at once when there is
            // no reader.
            if (fd >= 0) ::close(fd);
            ADD_FAILURE() << "the tool is still waiting on the path";
        }
        // ADD_FAILURE does not leave the test, so a late run is still collected here.
        const ToolRun r = run.get();
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("cannot be read (not a regular file (" + std::string(c.what) + "))"), std::string::npos)
            << r.err;
        EXPECT_TRUE(std::filesystem::exists(path)) << "left where it is";
    }
}
