// Desktop entries from the application folders, which any package or the user may write: the
// reader takes any text, and an argument written into Exec= reads back as the program it names.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "platform/DesktopEntries.h"

using namespace nw;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::writeSeeds({fuzz::bytesOf("[Desktop Entry]\nType=Application\nName=Krita\nExec=env A=1 krita %F\n"
                                    "TryExec=/usr/bin/krita\nStartupWMClass=krita\nIcon=krita\nNoDisplay=false\n"
                                    "[Desktop Action new]\nExec=krita --new\n"),
                      fuzz::bytesOf("[Desktop Entry]\nName=Nib\\swise\\n\nExec=\"/opt/a b/100%%/x\" \"--a=\\\\$x\"\n")});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (const auto entry = platform::parseDesktopEntry(text, "fuzz.entry")) {
        fuzz::require(entry->id == "fuzz.entry", "the id is the file's, never the text's");
        fuzz::require(entry->execProgram.find('/') == std::string::npos, "the program is a file name");
    }
    (void)platform::execProgramName(text);
    // Any path written as the program of an Exec= value is read back as that program's name (a
    // path with a NUL or a newline cannot be a program's: those are left out).
    if (text.find('\0') == std::string::npos && text.find('\n') == std::string::npos &&
        text.find('\r') == std::string::npos && !text.empty() && text.back() != '/') {
        const std::string path = "/opt/" + text;
        const std::string line = "[Desktop Entry]\nType=Application\nExec=" + platform::execArgument(path) + " %U\n";
        const auto entry = platform::parseDesktopEntry(line, "x");
        fuzz::require(entry.has_value(), "a written entry reads back");
        const std::string expected = path.substr(path.rfind('/') + 1);
        // The reader keeps "%%" of a name as written (it only needs the program's name to match
        // processes), so only names without "%" are compared; a program named "env" is read as the
        // env wrapper, as every entry's "env A=1 program" is.
        if (expected.find('%') == std::string::npos && expected != "env")
            fuzz::require(entry->execProgram == expected, "Exec= names the written program");
    }
    return 0;
}
