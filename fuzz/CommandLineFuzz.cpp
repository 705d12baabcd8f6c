// The program's command line as a file manager, a desktop entry or a script hands it over (the
// input's NUL-separated words): its options, its input selection and the documents, which a
// later start hands to the running program over the bus, where they are judged again. Every
// document is an absolute path, Qt is never given a document, and a selection is either refused
// with a reason or understood.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "app/ProgramArguments.h"
#include "platform/SingleInstance.h"
#include "platform/input/InputBackend.h"
#include "platform/input/InputBackendSelection.h"

using namespace nw;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::privateHome();
    using namespace std::string_view_literals;
    fuzz::writeSeeds({fuzz::bytesOf("--input=simulated:rate=1000,pattern=circle\0-platform\0xcb\0a.nwv3"sv),
                      fuzz::bytesOf("--input\0evdev:/dev/input/event3\0--\0-odd name.nwv4\0/tmp/x.nwv3"sv),
                      fuzz::bytesOf("--input=simulated:stroke=1,2,3,4,/tmp/go\0--help\0-display\0:1"sv)});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::LogCapture quiet;
    std::vector<std::string> words{"nibwise"};
    std::string_view text(reinterpret_cast<const char*>(data), size);
    while (!text.empty() && words.size() < 64) {
        const auto end = text.find('\0');
        words.emplace_back(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    std::vector<const char*> argv;
    for (const auto& w : words) argv.push_back(w.c_str());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());

    const ProgramArguments parsed = parseProgramArguments(argc, argv.data());
    fuzz::require(parsed.argumentsBeforeDocuments >= 0 && parsed.argumentsBeforeDocuments <= argc,
                  "Qt is given a part of the command line");
    for (const auto& document : parsed.documents) fuzz::require(!document.empty() && document.front() == '/', "a document is an absolute path");
    if (parsed.error.empty() && parsed.input) {
        const std::string refusal = platform::inputSelectionRefusal(*parsed.input);
        std::string error;
        const auto backend = platform::makeInputBackend(*parsed.input, error);
        fuzz::require(refusal.empty() == static_cast<bool>(backend), "a selection is refused exactly when it makes no backend");
        fuzz::require(backend || !error.empty(), "a selection that makes no backend says why");
    }
    (void)platform::inputBackendSelection(argc, argv.data());
    (void)platform::SingleInstance::refusal("as", parsed.documents);
    return 0;
}
