#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <limits>
#include <thread>
#include <chrono>
#include <optional>

#include "platform/DispatchQueue.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "support/ManualTime.h"
#include "support/BinaryPlistBuilder.h"
#include "support/TempDefaults.h"

using namespace nw::platform;
using nw::test::TempDefaults;
namespace fs = std::filesystem;

namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> filesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Collects coalesced saves instead of handing them to the main queue.
struct CapturedScheduler {
    std::vector<std::function<void()>> work;
    std::vector<double> delays;
    CapturedScheduler() {
        UserDefaults::setFlushScheduler([this](double delay, std::function<void()> w) {
            delays.push_back(delay);
            work.push_back(std::move(w));
        });
    }
    ~CapturedScheduler() { UserDefaults::setFlushScheduler({}); }
    void runAll() {
        auto pending = std::move(work);
        work.clear();
        for (auto& w : pending) w();
    }
};

class UserDefaultsTest : public ::testing::Test {
protected:
    CapturedScheduler scheduler;
    TempDefaults temp;
};

}  // namespace

TEST_F(UserDefaultsTest, KindsStayApartThroughTheFile) {
    auto& d = UserDefaults::standard();
    EXPECT_EQ(d.name(), "com.quorvale.NibwiseV4");
    d.setBool("b", true);
    d.setInteger("i", 1);
    d.setDouble("r", 1.0);
    d.setString("s", "1");
    d.set("data", PlistData{1, 2, 3});
    d.set("date", PlistDate{1000.5});
    d.setStringArray("list", {"a", "b"});
    ASSERT_TRUE(d.synchronize());
    EXPECT_EQ(readAll(temp.domainFile(UserDefaults::kStandardDomain)).substr(0, 8), "bplist00");

    UserDefaults::resetForTesting();  // read back from the file
    EXPECT_EQ(d.objectForKey("b"), PropertyList(true));
    EXPECT_EQ(d.objectForKey("i"), PropertyList(1));
    EXPECT_EQ(d.objectForKey("r"), PropertyList(1.0));
    EXPECT_EQ(d.objectForKey("s"), PropertyList("1"));
    EXPECT_EQ(d.dataForKey("data"), (PlistData{1, 2, 3}));
    EXPECT_EQ(d.dateForKey("date")->secondsSinceReference, 1000.5);
    EXPECT_EQ(d.stringArrayForKey("list"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(d.dictionaryRepresentation().size(), 7u);
}

TEST_F(UserDefaultsTest, TypedGettersConvertLikeThePlatform) {
    auto& d = UserDefaults::standard();
    struct Case {
        PropertyList stored;
        bool asBool;
        std::int64_t asInteger;
        double asDouble;
        std::optional<std::string> asString;
    };
    const Case cases[] = {
        {PropertyList(true), true, 1, 1.0, "1"},
        {PropertyList(false), false, 0, 0.0, "0"},
        {PropertyList(7), true, 7, 7.0, "7"},
        {PropertyList(0), false, 0, 0.0, "0"},
        {PropertyList(2.9), true, 2, 2.9, "2.9"},
        {PropertyList(-2.9), true, -2, -2.9, "-2.9"},
        {PropertyList(0.25), true, 0, 0.25, "0.25"},
        {PropertyList("YES"), true, 0, 0.0, "YES"},
        {PropertyList("true"), true, 0, 0.0, "true"},
        {PropertyList("no"), false, 0, 0.0, "no"},
        {PropertyList(" 42abc"), true, 42, 42.0, " 42abc"},
        {PropertyList("-0012"), true, -12, -12.0, "-0012"},
        {PropertyList("000"), false, 0, 0.0, "000"},
        {PropertyList("2.5"), true, 2, 2.5, "2.5"},
        {PropertyList(PlistData{1}), false, 0, 0.0, std::nullopt},
        {PropertyList(PlistArray{PropertyList(1)}), false, 0, 0.0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.describe());
        d.set("k", c.stored);
        EXPECT_EQ(d.boolForKey("k"), c.asBool);
        EXPECT_EQ(d.integerForKey("k"), c.asInteger);
        EXPECT_EQ(d.doubleForKey("k"), c.asDouble);
        EXPECT_EQ(d.stringForKey("k"), c.asString);
    }
    // Absent keys stay absent.
    EXPECT_FALSE(d.contains("missing"));
    EXPECT_FALSE(d.boolForKey("missing"));
    EXPECT_EQ(d.integerForKey("missing"), 0);
    EXPECT_EQ(d.objectForKey("missing"), std::nullopt);
    EXPECT_EQ(d.arrayForKey("k")->size(), 1u);
    EXPECT_EQ(d.stringArrayForKey("k"), std::nullopt);  // not all strings
    EXPECT_EQ(d.dictionaryForKey("k"), std::nullopt);
}

TEST_F(UserDefaultsTest, UnreadableFileIsKeptAsideAndTheDomainStartsEmpty) {
    const std::string domain = "com.example.corrupt";
    PropertyList good;
    good["keep"] = 5;
    const auto bin = good.toBinary();
    const std::string valid(bin.begin(), bin.end());
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"truncated", valid.substr(0, valid.size() - 10)},
        {"empty", ""},
        {"garbage", "not a property list"},
        {"array at the top", [] {
             auto b = PropertyList(PlistArray{PropertyList(1)}).toBinary();
             return std::string(b.begin(), b.end());
         }()},
        // Reads, but its every later save would fail: written back it is larger than a domain file
        // may be.
        {"shared references", [] {
             const auto b = nw::test::sharedReferenceDomain();
             return std::string(b.begin(), b.end());
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        temp.writeDomainFile(domain, c.bytes);  // reloads the cached domains
        auto& d = UserDefaults::domain(domain);
        EXPECT_EQ(d.dictionaryRepresentation().size(), 0u);
        EXPECT_TRUE(log.contains("[UserDefaults] Could not read domain com.example.corrupt"));

        // The bad file is still there, byte for byte, under a new name.
        const std::string dir = UserDefaults::preferencesDirectory();
        std::string aside;
        for (const auto& f : filesIn(dir))
            if (f.starts_with(domain + ".plist.corrupt-")) aside = dir + "/" + f;
        ASSERT_FALSE(aside.empty());
        EXPECT_EQ(readAll(aside), c.bytes);
        EXPECT_TRUE(log.contains(aside));

        // The domain works normally afterwards and never writes over the kept file.
        d.setInteger("fresh", 1);
        ASSERT_TRUE(d.synchronize());
        EXPECT_EQ(readAll(aside), c.bytes);
        fs::remove(aside);
    }
}

TEST_F(UserDefaultsTest, AFileBrokenWhileRunningIsKeptAsideAndMemoryIsSaved) {
    MainQueue::drain();
    (void)UserDefaults::takeSetAsideFiles();  // what earlier cases met
    auto& d = UserDefaults::standard();
    d.setInteger("old", 1);
    ASSERT_TRUE(d.synchronize());
    const std::string file = temp.domainFile(UserDefaults::kStandardDomain);
    std::ofstream(file, std::ios::trunc) << "bplist00 broken by someone else";

    LogCapture log;
    d.setInteger("new", 2);
    ASSERT_TRUE(d.synchronize());
    EXPECT_TRUE(log.contains("Could not read domain com.quorvale.NibwiseV4"));
    const auto saved = PropertyList::fromBytes(readAll(file));
    ASSERT_TRUE(saved) << saved.error;
    EXPECT_EQ(saved->size(), 2u);  // "old" survives from memory
    std::size_t aside = 0;
    for (const auto& f : filesIn(UserDefaults::preferencesDirectory())) aside += f.find(".corrupt-") != std::string::npos;
    EXPECT_EQ(aside, 1u);

    // The program hears of it on the main queue, to tell the user.
    int heard = 0;
    auto token = NotificationCenter::shared().addObserver(UserDefaults::kDidSetAsideFileNotification, {}, nullptr,
                                                          [&](const Notification&) { ++heard; });
    MainQueue::drain();
    EXPECT_EQ(heard, 1);
    const auto told = UserDefaults::takeSetAsideFiles();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].path, file);
    EXPECT_NE(told[0].keptAs.find(".corrupt-"), std::string::npos);
}

TEST_F(UserDefaultsTest, SavesAtomicallyAndReportsFailure) {
    auto& d = UserDefaults::standard();
    const std::string file = temp.domainFile(UserDefaults::kStandardDomain);
    d.setInteger("a", 1);
    ASSERT_TRUE(d.synchronize());
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    EXPECT_EQ(before.st_mode & 0777, 0600u);

    d.setInteger("a", 2);
    ASSERT_TRUE(d.synchronize());
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_NE(before.st_ino, after.st_ino) << "the file must be replaced by a rename, not rewritten in place";
    EXPECT_EQ(filesIn(UserDefaults::preferencesDirectory()), std::vector<std::string>{"com.quorvale.NibwiseV4.plist"});

    // A save that cannot happen says so once, never reports success, keeps every change in
    // memory, and the first save that succeeds writes them all.
    auto& other = UserDefaults::domain("com.example.blocked");
    const std::string dir = UserDefaults::preferencesDirectory();
    fs::rename(dir, dir + ".moved");
    std::ofstream(dir) << "a file where the folder should be";
    {
        LogCapture log;
        other.setBool("x", true);
        EXPECT_FALSE(other.synchronize());
        other.setInteger("y", 2);
        EXPECT_FALSE(other.synchronize());
        EXPECT_EQ(log.count("[UserDefaults] Could not save domain com.example.blocked"), 1u) << "said once";
    }
    EXPECT_TRUE(other.boolForKey("x"));
    fs::remove(dir);
    fs::rename(dir + ".moved", dir);
    {
        LogCapture log;
        EXPECT_TRUE(other.synchronize());
        EXPECT_TRUE(log.contains("Saved domain com.example.blocked"));
    }
    UserDefaults::resetForTesting();
    EXPECT_TRUE(UserDefaults::domain("com.example.blocked").boolForKey("x"));
    EXPECT_EQ(UserDefaults::domain("com.example.blocked").integerForKey("y"), 2);
}

TEST_F(UserDefaultsTest, WritesAreCoalescedIntoOneSave) {
    auto& d = UserDefaults::standard();
    const std::string file = temp.domainFile(UserDefaults::kStandardDomain);
    for (int i = 0; i < 110; ++i) d.setInteger("key" + std::to_string(i), i);
    ASSERT_EQ(scheduler.work.size(), 1u);
    EXPECT_EQ(scheduler.delays[0], UserDefaults::kFlushDelaySeconds);
    EXPECT_FALSE(fs::exists(file));
    scheduler.runAll();
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(PropertyList::fromBytes(readAll(file))->size(), 110u);

    // Storing equal values changes nothing and schedules nothing.
    for (int i = 0; i < 110; ++i) d.setInteger("key" + std::to_string(i), i);
    EXPECT_TRUE(scheduler.work.empty());
    d.removeObjectForKey("key0");
    EXPECT_EQ(scheduler.work.size(), 1u);

    // Unsaved changes are saved by synchronizeAll (what runs at exit).
    EXPECT_TRUE(UserDefaults::synchronizeAll());
    EXPECT_EQ(PropertyList::fromBytes(readAll(file))->size(), 109u);
    // A save scheduled before a test reset does nothing afterwards.
    d.setInteger("late", 1);
    UserDefaults::resetForTesting();
    scheduler.runAll();
    EXPECT_FALSE(d.contains("late"));
}

TEST_F(UserDefaultsTest, SavingMergesWhatAnotherProcessWrote) {
    auto& d = UserDefaults::standard();
    d.setInteger("mine", 1);
    d.setInteger("shared", 1);
    ASSERT_TRUE(d.synchronize());

    // Another process rewrites the file: changes "shared" and adds "theirs".
    PropertyList disk;
    disk["mine"] = 1;
    disk["shared"] = 2;
    disk["theirs"] = true;
    const auto bytes = disk.toBinary();
    const std::string file = temp.domainFile(UserDefaults::kStandardDomain);
    std::ofstream(file + ".new", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    fs::rename(file + ".new", file);

    std::vector<std::string> seen;
    auto token = d.addObserver([&](UserDefaults&, const std::vector<std::string>& keys) { seen.insert(seen.end(), keys.begin(), keys.end()); });
    d.setInteger("mine", 3);  // ours wins for keys we changed
    seen.clear();
    ASSERT_TRUE(d.synchronize());
    d.removeObserver(token);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"shared", "theirs"}));
    EXPECT_EQ(d.integerForKey("mine"), 3);
    EXPECT_EQ(d.integerForKey("shared"), 2);
    EXPECT_EQ(d.objectForKey("theirs"), PropertyList(true));
    const auto saved = PropertyList::fromBytes(readAll(file));
    EXPECT_EQ(saved->get("mine")->asInt(), 3);
    EXPECT_TRUE(saved->get("theirs")->isBool());
}

// The settings folder held locked by a process that does not let go (stopped in the middle of its
// save, hung, or another user's where the folder is open to others): a save waits for it only a
// moment, then goes ahead and says so, so that neither the program's quit nor the defaults tool
// waits without end; the value is saved.
TEST_F(UserDefaultsTest, AFolderLockNobodyLetsGoHoldsASaveOnlyAMoment) {
    auto& d = UserDefaults::standard();
    d.setInteger("before", 1);
    ASSERT_TRUE(d.synchronize());
    const std::string file = temp.domainFile(UserDefaults::kStandardDomain);
    int held = ::open(fs::path(file).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    LogCapture capture;
    d.setInteger("while held", 2);
    auto saved = std::async(std::launch::async, [&] { return d.synchronize(); });
    if (saved.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ::close(held);  // lets the save go, so that the case ends
        held = -1;
        ADD_FAILURE() << "the save waited for the lock without end";
    }
    EXPECT_TRUE(saved.get());
    if (held >= 0) ::close(held);
    const auto stored = PropertyList::fromBytes(readAll(file));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->get("while held")->asInt(), 2);
    EXPECT_EQ(stored->get("before")->asInt(), 1);
    EXPECT_TRUE(capture.contains("gesperrt")) << "the log does not say why the save went ahead";
}

TEST_F(UserDefaultsTest, ObserversHearRealChangesUntilRemoved) {
    auto& d = UserDefaults::standard();
    std::vector<std::string> posted;
    auto centreToken = NotificationCenter::shared().addObserver(
        UserDefaults::kDidChangeNotification, static_cast<const void*>(&d), nullptr, [&](const Notification& n) {
            const auto* keys = n.get<std::vector<std::string>>("keys");
            ASSERT_NE(keys, nullptr);
            posted.insert(posted.end(), keys->begin(), keys->end());
        });
    std::vector<std::string> seen;  // key and the value the observer reads back
    auto token = d.addObserver([&](UserDefaults& from, const std::vector<std::string>& keys) {
        EXPECT_EQ(&from, &d);
        for (const auto& key : keys) {
            const auto now = from.objectForKey(key);
            seen.push_back(key + "=" + (now ? now->kindName() : "absent"));
        }
    });
    d.setInteger("k", 1);
    d.setInteger("k", 1);  // same value: no notification
    d.setDouble("k", 1.0);  // another kind is a change
    d.removeObjectForKey("k");
    d.removeObjectForKey("k");  // already gone
    EXPECT_EQ(seen, (std::vector<std::string>{"k=integer", "k=real", "k=absent"}));
    EXPECT_EQ(posted, (std::vector<std::string>{"k", "k", "k"}));
    d.removeObserver(token);
    d.setInteger("k", 2);
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(posted.size(), 4u);
}

// A reader that keeps a decoded value while the key's change count stays would show a stale value
// if any road of change left the count where it was, and would decode for nothing if the count
// moved without a change.
TEST_F(UserDefaultsTest, AKeysChangeCountMovesWithEveryChangeOfWhatItReads) {
    auto& d = UserDefaults::standard();
    const std::string file = temp.domainFile(UserDefaults::kStandardDomain);
    d.setInteger("list", 1);
    d.setInteger("other", 1);
    ASSERT_TRUE(d.synchronize());
    auto anotherProcessWrites = [&](int list) {
        ASSERT_TRUE(d.synchronize());  // our own changes saved first: they would win over the file's
        PropertyList disk;
        disk["list"] = list;
        disk["other"] = 1;
        const auto bytes = disk.toBinary();
        std::ofstream(file + ".new", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        fs::rename(file + ".new", file);
        ASSERT_TRUE(d.synchronize());
    };
    const struct {
        const char* change;
        std::function<void()> make;
        bool moves;
    } cases[] = {
        {"the same value stored again", [&] { d.setInteger("list", 1); }, false},
        {"another key changed", [&] { d.setInteger("other", 2); }, false},
        {"another value stored", [&] { d.setInteger("list", 2); }, true},
        {"another process saved a new value, taken in", [&] { anotherProcessWrites(3); }, true},
        {"another process saved the value it has, taken in", [&] { anotherProcessWrites(3); }, false},
        {"removed", [&] { d.removeObjectForKey("list"); }, true},
        {"removed when absent", [&] { d.removeObjectForKey("list"); }, false},
        {"the global domain's value, read in its absence", [&] { UserDefaults::global().setInteger("list", 4); }, true},
        {"stored again", [&] { d.setInteger("list", 5); }, true},
        {"the domains read again from their files", [] { UserDefaults::resetForTesting(); }, true},
    };
    for (const auto& c : cases) {
        const auto before = d.changeCountForKey("list");
        c.make();
        EXPECT_EQ(d.changeCountForKey("list") != before, c.moves) << c.change;
    }
}

TEST_F(UserDefaultsTest, GlobalDomainAndOtherDomainsByName) {
    UserDefaults::global().setString("AppleInterfaceStyle", "Dark");
    auto& standard = UserDefaults::standard();
    EXPECT_EQ(standard.stringForKey("AppleInterfaceStyle"), "Dark");
    EXPECT_FALSE(standard.dictionaryRepresentation().contains("AppleInterfaceStyle"));
    ASSERT_TRUE(UserDefaults::global().synchronize());
    EXPECT_TRUE(fs::exists(temp.domainFile(UserDefaults::kGlobalDomain)));

    // The previous version's domain, written by someone else, is read by name.
    PropertyList old;
    old["gridOpacity"] = 0.5;
    const auto bytes = old.toBinary();
    temp.writeDomainFile("com.quorvale.Nibwise3", std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(UserDefaults::domain("com.quorvale.Nibwise3").doubleForKey("gridOpacity"), 0.5);
    EXPECT_EQ(UserDefaults::persistentDomainNames(), (std::vector<std::string>{"com.quorvale.Nibwise3"}));

    ASSERT_TRUE(UserDefaults::removePersistentDomain("com.quorvale.Nibwise3"));
    EXPECT_FALSE(fs::exists(temp.domainFile("com.quorvale.Nibwise3")));
    EXPECT_FALSE(UserDefaults::domain("com.quorvale.Nibwise3").contains("gridOpacity"));
}

TEST_F(UserDefaultsTest, DomainNamesThatAreNotPlainFileNamesStayInMemory) {
    for (const char* name : {"../escape", "a/b", ".hidden", "", "with space"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(UserDefaults::isValidDomainName(name));
        LogCapture log;
        auto& d = UserDefaults::domain(name);
        d.setBool("k", true);
        EXPECT_TRUE(d.boolForKey("k"));
        EXPECT_TRUE(d.synchronize());
        EXPECT_TRUE(d.filePath().empty());
    }
    EXPECT_FALSE(fs::exists(temp.configHome() + "/nibwise/escape.plist"));
    EXPECT_TRUE(UserDefaults::isValidDomainName("com.quorvale.NibwiseV4"));
}

TEST_F(UserDefaultsTest, ReadsFromAnotherThreadSeeWholeValues) {
    auto& d = UserDefaults::standard();
    d.setBool("COREHID_PROXY", false);
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::thread reader([&] {
        while (!stop.load()) {
            const auto v = d.objectForKey("COREHID_PROXY");
            if (v && !v->isBool()) ++bad;
            const auto s = d.stringForKey("name");
            if (s && *s != "short" && *s != std::string(200, 'x')) ++bad;
        }
    });
    for (int i = 0; i < 2000; ++i) {
        d.setBool("COREHID_PROXY", i % 2 == 0);
        d.setString("name", i % 2 ? "short" : std::string(200, 'x'));
        if (i % 3 == 0) d.removeObjectForKey("COREHID_PROXY");
        if (i % 500 == 0) d.synchronize();
    }
    stop = true;
    reader.join();
    EXPECT_EQ(bad.load(), 0);
}

// Waits (bounded) until the condition holds; the writer thread saves on its own time.
bool eventually(const std::function<bool()>& condition) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

std::optional<PropertyList> savedDomain(const std::string& file) {
    const auto read = PropertyList::fromBytes(readAll(file));
    if (!read) return std::nullopt;
    return *read;
}

// A large value is stored and read without a copy: the store keeps the caller's object, and an
// equal value stored again changes nothing (no change count, no observer).
TEST_F(UserDefaultsTest, SharedValuesAreStoredAndReadWithoutACopy) {
    auto& d = UserDefaults::standard();
    const auto large = std::make_shared<const PropertyList>(PlistData(1u << 20, 3));
    d.set("large", large);
    EXPECT_EQ(d.sharedObjectForKey("large"), large);
    EXPECT_EQ(d.dataForKey("large")->size(), 1u << 20);
    int heard = 0;
    const auto token = d.addObserver([&](UserDefaults&, const std::vector<std::string>&) { ++heard; });
    const auto count = d.changeCountForKey("large");
    d.set("large", std::make_shared<const PropertyList>(PlistData(1u << 20, 3)));
    EXPECT_EQ(d.sharedObjectForKey("large"), large);
    EXPECT_EQ(d.changeCountForKey("large"), count);
    EXPECT_EQ(heard, 0);
    // Text goes through the same repair as any other value.
    d.set("text", std::make_shared<const PropertyList>(std::string("a\xff")));
    EXPECT_EQ(*d.stringForKey("text"), "a\xEF\xBF\xBD");
    EXPECT_EQ(heard, 1);
    d.removeObserver(token);
    EXPECT_EQ(d.sharedObjectForKey("absent"), nullptr);
}

TEST(UserDefaultsWriter, CoalescedSaveRunsOffTheMainThreadAfterTheDelay) {
    nw::test::ManualTime time;
    TempDefaults temp;
    auto& d = UserDefaults::standard();
    const std::string file = temp.domainFile(UserDefaults::kStandardDomain);
    d.setBool("a", true);
    d.setBool("b", true);
    time.advance(UserDefaults::kFlushDelaySeconds / 2);
    EXPECT_FALSE(fs::exists(file));
    // The main queue is never run from here on: the save happens anyway, on the writer thread.
    time.advance(UserDefaults::kFlushDelaySeconds / 2);
    ASSERT_TRUE(eventually([&] { return fs::exists(file); }));
    EXPECT_EQ(savedDomain(file)->size(), 2u);
}

TEST(UserDefaultsWriter, TheLastStateWinsAndQuittingWaitsForASaveUnderWay) {
    nw::test::ManualTime time;
    TempDefaults temp;
    auto& d = UserDefaults::standard();
    const std::string file = temp.domainFile(UserDefaults::kStandardDomain);
    // A large value makes each save take a while, so that changes land while one runs.
    d.set("large", PlistData(8u * 1024u * 1024u, 7));
    for (int i = 1; i <= 40; ++i) {
        d.setInteger("step", i);
        time.advance(UserDefaults::kFlushDelaySeconds);
        if (i % 10 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // What the exit hook does: everything changed is on disk when it returns, whatever the writer
    // thread was doing, and no earlier save lands after it.
    ASSERT_TRUE(UserDefaults::synchronizeAll());
    EXPECT_EQ(savedDomain(file)->get("step")->asInt(), 40);
    time.advance(10 * UserDefaults::kFlushDelaySeconds);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(savedDomain(file)->get("step")->asInt(), 40);
    EXPECT_EQ(d.integerForKey("step"), 40);
}

TEST(UserDefaultsWriter, WhatAnotherProcessSavedReachesObserversOnTheMainThread) {
    nw::test::ManualTime time;
    TempDefaults temp;
    auto& d = UserDefaults::standard();
    const std::string file = temp.domainFile(UserDefaults::kStandardDomain);
    d.setInteger("mine", 1);
    ASSERT_TRUE(d.synchronize());
    PropertyList disk;
    disk["mine"] = 1;
    disk["theirs"] = true;
    const auto bytes = disk.toBinary();
    std::ofstream(file + ".new", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    fs::rename(file + ".new", file);

    std::vector<std::string> seen;
    std::atomic<bool> offMain{false};
    const auto mainThread = std::this_thread::get_id();
    auto token = d.addObserver([&](UserDefaults&, const std::vector<std::string>& keys) {
        if (std::this_thread::get_id() != mainThread) offMain = true;
        seen.insert(seen.end(), keys.begin(), keys.end());
    });
    d.setInteger("mine", 2);
    seen.clear();
    time.advance(UserDefaults::kFlushDelaySeconds);
    ASSERT_TRUE(eventually([&] { return savedDomain(file)->get("mine")->asInt() == 2; }));
    EXPECT_TRUE(savedDomain(file)->get("theirs")->isBool());
    // Taken in when the main queue comes round, and only then.
    ASSERT_TRUE(eventually([&] {
        MainQueue::drain();
        return d.contains("theirs");
    }));
    d.removeObserver(token);
    EXPECT_FALSE(offMain.load());
    EXPECT_EQ(seen, std::vector<std::string>{"theirs"});
    EXPECT_EQ(d.integerForKey("mine"), 2);
}

// A save on the writer thread that read another process's change leaves nothing new for the
// next save to read: a synchronize on the main thread still sees the change before it returns
// (the tool's delete of a key was not seen by the program that asked right after).
TEST(UserDefaultsWriter, ASynchronizeSeesWhatTheWritersSaveReadBeforeIt) {
    nw::test::ManualTime time;
    TempDefaults temp;
    auto& d = UserDefaults::standard();
    const std::string file = temp.domainFile(UserDefaults::kStandardDomain);
    d.setInteger("mine", 1);
    d.setBool("theirs", true);
    ASSERT_TRUE(d.synchronize());
    PropertyList disk;
    disk["mine"] = 1;
    const auto bytes = disk.toBinary();
    std::ofstream(file + ".new", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    fs::rename(file + ".new", file);

    std::vector<std::string> seen;
    auto token = d.addObserver([&](UserDefaults&, const std::vector<std::string>& keys) {
        seen.insert(seen.end(), keys.begin(), keys.end());
    });
    d.setInteger("mine", 2);
    seen.clear();
    time.advance(UserDefaults::kFlushDelaySeconds);
    ASSERT_TRUE(eventually([&] { return savedDomain(file)->get("mine")->asInt() == 2; }));
    EXPECT_FALSE(savedDomain(file)->get("theirs"));
    // The main queue has not come round yet.
    ASSERT_TRUE(d.synchronize());
    EXPECT_FALSE(d.contains("theirs"));
    EXPECT_EQ(seen, std::vector<std::string>{"theirs"});
    MainQueue::drain();
    EXPECT_EQ(seen, std::vector<std::string>{"theirs"}) << "told twice";
    d.removeObserver(token);
    EXPECT_EQ(d.integerForKey("mine"), 2);
}

TEST_F(UserDefaultsTest, KeysTheProgramDoesNotOwnAreWrittenBackUnchanged) {
    const std::string domain = "com.example.foreign";
    PropertyList disk;
    disk["huge"] = PropertyList::unsignedInteger(std::numeric_limits<std::uint64_t>::max());
    disk["text"] = std::string("a\0b", 3);
    disk[std::string("k\0", 2)] = 1;
    disk["nested"] = PlistDictionary{{"when", PlistDate{0.125}}, {"2^63", PropertyList::unsignedInteger(1ULL << 63)}};
    const auto bytes = disk.toBinary();
    temp.writeDomainFile(domain, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));

    auto& d = UserDefaults::domain(domain);
    // The typed getter saturates: range checks see a value far too large, not -1.
    EXPECT_EQ(d.integerForKey("huge"), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(d.doubleForKey("huge"), 18446744073709551615.0);
    d.setInteger("mine", 2);
    ASSERT_TRUE(d.synchronize());

    PropertyList expected = disk;
    expected["mine"] = 2;
    const auto back = PropertyList::fromBytes(readAll(temp.domainFile(domain)));
    ASSERT_TRUE(back) << back.error;
    EXPECT_EQ(*back, expected);
    EXPECT_TRUE(back->get("huge")->isUnsignedInteger());
    EXPECT_EQ(back->get("huge")->asUInt(), std::numeric_limits<std::uint64_t>::max());
    EXPECT_TRUE(back->get("nested")->get("2^63")->isUnsignedInteger());
}

TEST_F(UserDefaultsTest, TextThatIsNotUtf8NeverCostsTheDomain) {
    const std::string domain = "com.example.text";
    auto& d = UserDefaults::domain(domain);
    d.setString("keep", "safe");
    {
        LogCapture log;
        d.setString("k", "\xE9t\xE9");
        d.set("k\xC0\x80", PlistArray{PropertyList("\xFF")});
        EXPECT_TRUE(log.contains("[UserDefaults]"));
    }
    // What is kept is what the file holds.
    EXPECT_EQ(d.stringForKey("k"), "\xEF\xBF\xBDt\xEF\xBF\xBD");
    ASSERT_TRUE(d.synchronize());
    UserDefaults::resetForTesting();
    auto& again = UserDefaults::domain(domain);
    EXPECT_EQ(again.stringForKey("keep"), "safe");
    EXPECT_EQ(again.stringForKey("k"), "\xEF\xBF\xBDt\xEF\xBF\xBD");
    EXPECT_EQ(again.arrayForKey("k\xEF\xBF\xBD\xEF\xBF\xBD"), (PlistArray{PropertyList("\xEF\xBF\xBD")}));

    // A file written elsewhere with such text loads, repaired and logged, with all its keys.
    PropertyList disk;
    disk["keep"] = "safe";
    auto bytes = disk.toBinary();
    const std::string valid(bytes.begin(), bytes.end());
    std::string latin = valid;
    latin.replace(latin.find("safe"), 4, "s\xE4" "fe");
    LogCapture log;
    temp.writeDomainFile(domain, latin);
    EXPECT_EQ(UserDefaults::domain(domain).stringForKey("keep"), "s\xEF\xBF\xBD" "fe");
    EXPECT_TRUE(log.contains("[UserDefaults] Domäne com.example.text"));
}
