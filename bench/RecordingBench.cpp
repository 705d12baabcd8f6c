// Listing the recordings folder: after every file changed (each is read and decoded completely),
// and again with nothing changed (a scan of the folder).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "recording/RecordingEngine.h"

namespace {

namespace fs = std::filesystem;

// A private data folder holding `files` recordings of `samplesPerFile` samples (ten strokes each),
// removed again when the benchmark ends.
class RecordingsFolder {
public:
    // The folder is created and XDG_DATA_HOME pointed at it before the first writeSession call,
    // because the listings and touchAll expect the files under this private path. An earlier write
    // would use whatever data folder the environment named before.
    RecordingsFolder(int files, int samplesPerFile) {
        std::string tmpl = (fs::temp_directory_path() / "nw-bench-XXXXXX").string();
        // mkdtemp writes the generated name over the six X characters in the string's own buffer,
        // so the finished path can be read from tmpl afterwards.
        if (!::mkdtemp(tmpl.data())) std::abort();
        path_ = tmpl;
        // The old value is copied into a string here, since the pointer from getenv may no longer
        // be valid after the setenv below.
        if (const char* v = std::getenv("XDG_DATA_HOME")) previous_ = v;
        ::setenv("XDG_DATA_HOME", path_.c_str(), 1);

        const int strokes = 10;
        // Integer division: 10000 samples give 1000 per stroke, while 10005 would also give 1000
        // and drop the remaining five.
        const int perStroke = samplesPerFile / strokes;
        for (int f = 0; f < files; ++f) {
            nw::RecordedSession session;
            session.mode = f % 2 ? nw::RecordMode::stroke : nw::RecordMode::session;
            session.name = "bench_" + std::to_string(f);
            // Creation times lie one second apart, so no two recordings share one.
            session.createdAt = nw::platform::DateTime(std::chrono::seconds(1772370000 + f));
            for (int s = 0; s < strokes; ++s) {
                nw::RecordedStroke stroke;
                stroke.gapMillisBefore = s ? 180.25 : 0;
                for (int i = 0; i < perStroke; ++i) {
                    const double t = i * 0.01;
                    stroke.samples.push_back({400 + 200 * std::cos(t), 300 + 150 * std::sin(t), 400.5 + 200 * std::cos(t),
                                              300.5 + 150 * std::sin(t), 0.5 + 0.4 * std::sin(3 * t), 0.1 * std::cos(t),
                                              -0.2 * std::sin(t), i ? 4.166 : 0});
                }
                session.strokes.push_back(std::move(stroke));
            }
            nw::RecordingEngine::writeSession(session);
        }
    }
    // Puts the environment back before deleting the folder. The error_code form of remove_all
    // keeps a failed deletion from throwing out of the destructor.
    ~RecordingsFolder() {
        if (previous_)
            ::setenv("XDG_DATA_HOME", previous_->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        std::error_code ec;
        fs::remove_all(path_, ec);
    }

    // Gives every recording a new modification time, as if each had been saved again.
    void touchAll() {
        // The growing offset puts each call's stamp more than a second after the previous one (now
        // + 1 s, then a later now + 2 s), so the change shows even if the file system stores times
        // coarsely.
        const auto now = fs::file_time_type::clock::now() + std::chrono::seconds(++touches_);
        for (const auto& entry : fs::directory_iterator(path_ / "Nibwise" / "Recordings"))
            fs::last_write_time(entry.path(), now);
    }

private:
    fs::path path_;
    int touches_ = 0;
    // Empty when the variable was not set at the start; the destructor then unsets it instead of
    // restoring an empty text.
    std::optional<std::string> previous_;
};

void BM_ListRecordings(benchmark::State& state) {
    RecordingsFolder folder(100, 10000);
    std::size_t rows = 0;
    for (auto _ : state) {
        // Changing 100 modification times is kept off the clock, so the time covers the listing
        // alone.
        state.PauseTiming();
        folder.touchAll();
        state.ResumeTiming();
        const auto items = nw::RecordingEngine::listRecordings();
        rows = items.size();
        benchmark::DoNotOptimize(items.data());
    }
    if (rows != 100) state.SkipWithError("not every recording was listed");
    // One iteration covers 100 files of 10000 samples, a million in all; kIsRate divides the total
    // by the measured time.
    state.counters["samples/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 100 * 10000, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ListRecordings)->Unit(benchmark::kMillisecond);

void BM_ListRecordingsUnchanged(benchmark::State& state) {
    RecordingsFolder folder(100, 10000);
    // Nothing touches the files after this call, so the timed listings find them as this one left
    // them.
    std::size_t rows = nw::RecordingEngine::listRecordings().size();  // the first listing reads them
    for (auto _ : state) {
        const auto items = nw::RecordingEngine::listRecordings();
        rows = items.size();
        benchmark::DoNotOptimize(items.data());
    }
    if (rows != 100) state.SkipWithError("not every recording was listed");
}
BENCHMARK(BM_ListRecordingsUnchanged)->Unit(benchmark::kMicrosecond);

}  // namespace
