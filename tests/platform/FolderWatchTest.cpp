/*
 * Exercises a folder watch against real files in a temporary folder. The callback only counts; a
 * helper runs the event loop, reports whether any call came and resets the count, so each file
 * operation is judged separately. A Qt application object must exist before the watch is made.
 */
#include "platform/FolderWatch.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/AtomicFile.h"
#include "platform/RunLoop.h"

namespace nw::platform {
namespace {

namespace fs = std::filesystem;

// The watch wakes through Qt's event loop.
void withQtLoop() {
    // These are static because QCoreApplication keeps references to argc and argv for its whole
    // life.
    static int argc = 1;
    static char name[] = "test_platform";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

// Owns a fresh folder and deletes it with its content at the end of the test.
struct TempFolder {
    fs::path path;
    TempFolder() {
        std::string name = (fs::temp_directory_path() / "nw-watch-XXXXXX").string();
        // mkdtemp replaces the X characters in place, hence the writable string.
        if (!::mkdtemp(name.data())) throw std::runtime_error("mkdtemp failed");
        path = name;
    }
    ~TempFolder() {
        // The error code form keeps the destructor from throwing.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// Changes of the watched kind of file wake it, once per wake-up; others (another kind, a hidden
// temporary file of an atomic write on its own) do not; nor does a sub-folder's content.
TEST(FolderWatch, WakesForItsKindOfFileOnly) {
    withQtLoop();
    TempFolder folder;
    fs::create_directories(folder.path / "sub");
    int calls = 0;
    FolderWatch watch(folder.path, ".nwrec", [&] { ++calls; });
    ASSERT_TRUE(watch.isWatching()) << watch.error();
    const auto woke = [&] {
        const bool any = RunLoop::runUntil([&] { return calls > 0; }, 0.3);
        // Drains events still queued, so they cannot count for the next operation.
        RunLoop::runUntilIdle();
        return any && std::exchange(calls, 0) > 0;
    };
    std::ofstream(folder.path / "notes.txt") << "x";
    std::ofstream(folder.path / ".hidden.nwrec") << "x";
    std::ofstream(folder.path / "sub" / "a.nwrec") << "x";
    EXPECT_FALSE(woke()) << "woken by what it does not watch";
    ASSERT_TRUE(writeFileAtomically(folder.path / "a.nwrec", "{}"));
    EXPECT_TRUE(woke()) << "a file written";
    fs::rename(folder.path / "a.nwrec", folder.path / "b.nwrec");
    EXPECT_TRUE(woke()) << "a file renamed";
    fs::remove(folder.path / "b.nwrec");
    EXPECT_TRUE(woke()) << "a file removed";
    // Losing the folder itself wakes the watch too, and ends it.
    fs::remove_all(folder.path);
    EXPECT_TRUE(woke()) << "the folder removed";
    EXPECT_FALSE(watch.isWatching());
}

TEST(FolderWatch, AFolderThatCannotBeWatchedSaysWhy) {
    TempFolder folder;
    // A plain file exists but is no folder, so the watch must report an error.
    std::ofstream(folder.path / "file") << "not a folder";
    FolderWatch watch(folder.path / "file", ".nwrec", [] {});
    EXPECT_FALSE(watch.isWatching());
    EXPECT_FALSE(watch.error().empty());
}

}  // namespace
}  // namespace nw::platform
