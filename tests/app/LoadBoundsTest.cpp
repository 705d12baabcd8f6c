// Files that used to read without bound, each loaded by the program's readers in a process of its
// own whose peak resident memory is measured: a 192-byte defaults domain of shared references, a
// 2 MB preset document that lists one preset a million times and a 1 GB sparse recording. Each
// leaves the program able to save, with nothing stored that it cannot read back.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "presets/Document.h"
#include "presets/PresetManager.h"
#include "recording/RecordingEngine.h"
#include "support/BinaryPlistBuilder.h"
#include "support/TempDataHome.h"
#include "support/TempDefaults.h"

extern char** environ;

namespace nw {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCaseVariable = "NW_LOAD_BOUNDS_CASE";
constexpr const char* kFileVariable = "NW_LOAD_BOUNDS_FILE";  // made by the parent: making it costs memory too
constexpr const char* kReportVariable = "NW_LOAD_BOUNDS_REPORT";  // where the child writes its peak
#if defined(__SANITIZE_ADDRESS__)
#define NW_LOAD_BOUNDS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NW_LOAD_BOUNDS_ASAN 1
#endif
#endif
#ifdef NW_LOAD_BOUNDS_ASAN
// AddressSanitizer's shadow memory and its redzones grow every allocation: a child that loads
// nothing already peaks near 100 MB there. The bound still tells a bounded reader from one that
// takes the gigabyte its file claims.
constexpr long kPeakLimitKb = 300 * 1024;
// The child is a measurement: freed memory is handed back at once (no quarantine) and its exit is
// not judged by a leak report.
constexpr const char* kChildSanitizerOptions = "ASAN_OPTIONS=quarantine_size_mb=0:detect_leaks=0";
#else
constexpr long kPeakLimitKb = 100 * 1024;
constexpr const char* kChildSanitizerOptions = nullptr;
#endif

struct ChildOutcome {
    int exitCode = -1;
    long peakKb = 0;  // the child's peak resident memory
};

// The peak resident memory of this process (of its own memory map: the rusage of a spawned child
// starts from its parent's), in kB.
long peakResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// Runs this test program again for LoadBoundsChild.Run with the case named in the environment.
ChildOutcome runCase(const std::string& name, const fs::path& file = {}) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (!kChildSanitizerOptions || std::string_view(*e).rfind("ASAN_OPTIONS=", 0) != 0) env.emplace_back(*e);
    if (kChildSanitizerOptions) env.emplace_back(kChildSanitizerOptions);
    env.push_back(std::string(kCaseVariable) + "=" + name);
    env.push_back(std::string(kFileVariable) + "=" + file.string());
    const fs::path report = fs::temp_directory_path() / ("nw-load-bounds-" + std::to_string(getpid()) + "-" + name);
    env.push_back(std::string(kReportVariable) + "=" + report.string());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=LoadBoundsChild.Run";
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t pid = 0;
    ChildOutcome outcome;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return outcome;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return outcome;
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::ifstream(report) >> outcome.peakKb;
    fs::remove(report);
    return outcome;
}

void writeFile(const fs::path& file, const platform::PlistData& bytes) {
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The program can still save its settings, and what it saved reads back.
void expectSettingsSave(test::TempDefaults& temp) {
    auto& defaults = platform::UserDefaults::standard();
    defaults.setInteger("savedAfterTheLoad", 7);
    ASSERT_TRUE(defaults.synchronize());
    std::ifstream in(temp.domainFile(platform::UserDefaults::kStandardDomain), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto back = platform::PropertyList::fromBytes(bytes, platform::UserDefaults::kMaxFileBytes);
    ASSERT_TRUE(back) << back.error;
    ASSERT_NE(back->get("savedAfterTheLoad"), nullptr);
}

void sharedReferenceDomainCase() {
    test::TempDefaults temp;
    const auto bytes = test::sharedReferenceDomain();
    temp.writeDomainFile(platform::UserDefaults::kStandardDomain, std::string(bytes.begin(), bytes.end()));
    EXPECT_FALSE(platform::UserDefaults::standard().contains("x"));  // set aside as unreadable
    expectSettingsSave(temp);
}

void millionReferenceDocumentCase() {
    test::TempDefaults temp;
    PresetManager presets(&platform::UserDefaults::standard());
    PresetDataList stored;
    for (const char* title : {"Inking steady", "Keep"})
        stored.push_back(std::make_shared<PresetData>(title, platform::Uuid::random(), nullptr));
    ASSERT_TRUE(presets.saveLegacyPresets(stored));
    const fs::path file = std::getenv(kFileVariable);

    Document document(&presets);
    DocumentError error;
    const bool read = document.readFromURL(file, "", &error);
    // Refused, or the one preset added once; the stored list reads back either way.
    const PresetDataList after = presets.legacyPresets();
    EXPECT_EQ(after.size(), read ? 3u : 2u) << error.localizedDescription;
    EXPECT_EQ(after[0]->title, "Inking steady");
    expectSettingsSave(temp);
}

void sparseRecordingCase() {
    test::TempDataHome data;
    const fs::path huge = data.writeRecordingFile("huge.nwrec", "{");
    fs::resize_file(huge, std::uintmax_t{1} << 30);
    RecordingEngine engine;
    EXPECT_TRUE(RecordingEngine::listRecordings().empty());
    engine.startRecording(RecordMode::stroke);
    engine.beginStroke(0);
    engine.appendSample({1, 1, 1, 1, 0.5, 0, 0, 0}, 0);
    engine.endStroke();
    const auto saved = engine.stopRecordingAndSave();
    ASSERT_TRUE(saved.session) << saved.error;
    EXPECT_EQ(RecordingEngine::listRecordings().size(), 1u);
}

TEST(LoadBoundsChild, Run) {
    const char* which = std::getenv(kCaseVariable);
    if (!which) GTEST_SKIP() << "runs in the processes that LoadBounds starts";
    const std::string name = which;
    if (name == "defaults") sharedReferenceDomainCase();
    else if (name == "document") millionReferenceDocumentCase();
    else if (name == "recording") sparseRecordingCase();
    else FAIL() << "unknown case " << name;
    std::ofstream(std::getenv(kReportVariable)) << peakResidentKb();
}

TEST(LoadBounds, EachFileLeavesTheProgramAbleToSaveWithinItsMemory) {
    // A 2 MB document that lists one preset a million times.
    test::TempDefaults temp;
    const auto one = archivePresetList({std::make_shared<PresetData>("Again", platform::Uuid::random(), nullptr)});
    const fs::path document = fs::path(temp.configHome()) / "million.nwv3";
    writeFile(document, test::withRootArrayRepeated(one, 1'000'000));
    EXPECT_LT(fs::file_size(document), 3u << 20);

    for (const char* name : {"defaults", "document", "recording"}) {
        const ChildOutcome outcome = runCase(name, document);
        EXPECT_EQ(outcome.exitCode, 0) << name;
        EXPECT_GT(outcome.peakKb, 0) << name;
        EXPECT_LT(outcome.peakKb, kPeakLimitKb) << name;
        std::printf("[ load bounds ] %s: peak resident memory %ld kB\n", name, outcome.peakKb);
    }
}

}  // namespace
}  // namespace nw
