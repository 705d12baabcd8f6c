#include "platform/AtomicFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;
using namespace nw::platform;

namespace {

class AtomicFileTest : public ::testing::Test {
protected:
    fs::path folder = fs::temp_directory_path() / ("nw-atomic-" + std::to_string(::getpid()));
    void SetUp() override {
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
        return out;
    }
};

TEST_F(AtomicFileTest, ReplacesTheWholeFileWithTheRequestedRights) {
    const fs::path file = folder / "a.plist";
    ASSERT_TRUE(writeFileAtomically(file, std::string("first, longer content")));
    const std::vector<std::uint8_t> bytes{'x', 0, 'y'};
    const AtomicFileResult r = writeFileAtomically(file, bytes, AtomicFileOptions{.permissions = 0600});
    ASSERT_TRUE(r) << r.message;
    EXPECT_EQ(read(file), std::string("x\0y", 3));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(names(), std::vector<std::string>{"a.plist"});  // no temporary file stays
}

// A file its owner made private (an exported preset list, a settings file) stays private when the
// program writes it again; rights it had beyond the ones asked for are not kept either.
TEST_F(AtomicFileTest, AReplacedFileNeverGainsRights) {
    const struct {
        unsigned before, asked, after;
    } cases[] = {{0600, 0644, 0600}, {0640, 0644, 0640}, {0666, 0600, 0600}, {0400, 0644, 0400}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.before) + " asked " + std::to_string(c.asked));
        const fs::path file = folder / "export.nwv4";
        fs::remove(file);
        { std::ofstream(file) << "old"; }
        ASSERT_EQ(::chmod(file.c_str(), c.before), 0);
        ASSERT_TRUE(writeFileAtomically(file, std::string("new"), AtomicFileOptions{.permissions = c.asked}));
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.after);
        EXPECT_EQ(read(file), "new");
    }
}

TEST_F(AtomicFileTest, ALinkedFileIsWrittenWhereTheLinkLeadsAndTheLinkStays) {
    // A settings file kept in another folder and linked into place (dotfile managers do so).
    fs::create_directories(folder / "kept");
    const fs::path kept = folder / "kept" / "settings.plist";
    { std::ofstream(kept) << "old"; }
    fs::create_directories(folder / "config");
    const fs::path link = folder / "config" / "settings.plist";
    fs::create_symlink("../kept/settings.plist", link);
    const AtomicFileResult r = writeFileAtomically(link, std::string("new"), AtomicFileOptions{.permissions = 0600});
    ASSERT_TRUE(r) << r.message;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read(kept), "new");
    EXPECT_EQ(fs::directory_iterator(folder / "config")->path().filename(), "settings.plist");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder / "kept"), fs::directory_iterator()), 1);

    // A link that leads nowhere is replaced by the file, as a missing file would be created.
    const fs::path dangling = folder / "dangling.plist";
    fs::create_symlink("no-such-file", dangling);
    ASSERT_TRUE(writeFileAtomically(dangling, std::string("data")));
    EXPECT_FALSE(fs::is_symlink(dangling));
    EXPECT_EQ(read(dangling), "data");
    const fs::path loop = folder / "loop.plist";
    fs::create_symlink("loop.plist", loop);
    ASSERT_TRUE(writeFileAtomically(loop, std::string("data")));
    EXPECT_EQ(read(loop), "data");
}

TEST_F(AtomicFileTest, FailuresNameTheStepAndLeaveNothingBehind) {
    const AtomicFileResult missing = writeFileAtomically(folder / "no-such-folder" / "x", std::string("data"));
    EXPECT_FALSE(missing);
    EXPECT_EQ(missing.errorNumber, ENOENT);
    EXPECT_NE(missing.message.find("cannot create a temporary file in"), std::string::npos) << missing.message;

    // A folder in the way of the file: the rename fails and the folder is untouched.
    fs::create_directories(folder / "taken" / "inside");
    const AtomicFileResult taken = writeFileAtomically(folder / "taken", std::string("data"));
    EXPECT_FALSE(taken);
    EXPECT_NE(taken.errorNumber, 0);
    EXPECT_NE(taken.message.find("cannot replace"), std::string::npos) << taken.message;
    EXPECT_TRUE(fs::is_directory(folder / "taken" / "inside"));
    EXPECT_EQ(names(), std::vector<std::string>{"taken"});

    try {
        writeFileAtomicallyOrThrow(folder / "taken", "data");
        ADD_FAILURE() << "no exception";
    } catch (const AtomicFileError& e) {
        EXPECT_EQ(e.code(), taken.errorNumber);
        EXPECT_EQ(std::string(e.what()), taken.message);
    }
}

TEST_F(AtomicFileTest, WritingAFolderRemovesOnlyStaleTemporaryFilesOfOurNaming) {
    // What a save killed before its rename leaves, an hour old and just now, beside files that
    // merely look alike.
    const auto make = [&](const std::string& name, int ageSeconds) {
        std::ofstream(folder / name) << "left";
        const timespec times[2] = {{::time(nullptr) - ageSeconds, 0}, {::time(nullptr) - ageSeconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (folder / name).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    };
    make(".a.plist.Xy12Zq", 3600);           // stale: removed
    make(".recording.json.AbCdEf", 3600);    // stale, another file of the folder: removed
    make(".b.plist.k3LmN0", 5);              // a save that may still be running: kept
    make(".config.old", 3600);               // not our suffix: kept
    make(".a.plist.Xy12Z!", 3600);           // not mkstemp's alphabet: kept
    make("a.plist.Xy12Zq", 3600);            // not hidden: kept
    fs::create_directory(folder / ".dir.ABCDEF");
    fs::create_symlink(folder / "elsewhere", folder / ".link.ABCDEF");

    ASSERT_TRUE(writeFileAtomically(folder / "a.plist", std::string("new")));
    auto left = names();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".a.plist.Xy12Z!", ".b.plist.k3LmN0", ".config.old", ".dir.ABCDEF",
                                              ".link.ABCDEF", "a.plist", "a.plist.Xy12Zq"}));
}

}  // namespace
