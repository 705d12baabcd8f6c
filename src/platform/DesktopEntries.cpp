/*
 * Reads the installed .desktop files into a cached list and ties a running process or a window to
 * one of them. parseDesktopEntry reduces a file to the fields that matching needs, with Exec= cut
 * down to the bare program name. matchApplication works on the facts and entries passed to it,
 * from the launching entry down to a similar name, and falls back to the window class or the
 * executable. The cached list is shared behind a mutex and read again when the signature of the
 * application folders differs. execArgument goes the other way and writes an argument for an Exec=
 * line.
 */
#include "platform/DesktopEntries.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/ApplicationDirectory.h"
#include "platform/Log.h"

namespace nw::platform {
namespace fs = std::filesystem;

namespace {

// Entries larger than this are no desktop entries (and are not read whole).
constexpr std::uintmax_t kMaxEntryBytes = 256 * 1024;

// Programs that start other programs: an entry whose Exec= starts one of them says nothing about
// which process it becomes, so it is never matched by its program.
bool isLauncherProgram(const std::string& name) {
    static const char* const kLaunchers[] = {"sh",   "bash",    "dash",   "zsh",   "env",     "flatpak", "snap",
                                             "java", "python",  "python3", "perl", "ruby",    "wine",    "mono",
                                             "node", "gjs",     "xdg-open", "gio", "exo-open", "kioclient5"};
    for (const char* l : kLaunchers)
        if (name == l) return true;
    // The prefix catches versioned interpreters such as python3.11.
    return name.rfind("python3.", 0) == 0;
}

std::string trim(const std::string& s) {
    // The \r strips the carriage return that getline leaves on lines ending in CRLF.
    const auto begin = s.find_first_not_of(" \t\r");
    if (begin == std::string::npos) return {};
    const auto end = s.find_last_not_of(" \t\r");
    return s.substr(begin, end - begin + 1);
}

// The string escapes of the entry format (\s \n \t \r \\).
std::string unescapeValue(const std::string& v) {
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept.
        if (v[i] != '\\' || i + 1 == v.size()) {
            out += v[i];
            continue;
        }
        switch (v[++i]) {
        case 's': out += ' '; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        // Covers the escaped backslash and any escape not listed: the backslash goes and the
        // character stays, so \; becomes ;.
        default: out += v[i]; break;
        }
    }
    return out;
}

// The words of an Exec= value: separated by blanks, double quotes group, and inside them a
// backslash takes the next character literally.
std::vector<std::string> execWords(const std::string& exec) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false, quoted = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quoted) {
            if (c == '\\' && i + 1 < exec.size()) word += exec[++i];
            else if (c == '"') quoted = false;
            else word += c;
        } else if (c == '"') {
            // A quote starts a word even with nothing in it, so "" yields an empty word. It may
            // also open in mid-word: a"b c"d is the one word ab cd.
            quoted = inWord = true;
        } else if (c == ' ' || c == '\t') {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    // The last word has no blank after it; text behind an unclosed quote ends up here too.
    if (inWord) words.push_back(word);
    return words;
}

std::string fileName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower is defined only for unsigned char values and EOF, and bytes of UTF-8
               // names can be negative as char.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The final true marks a match backed by an entry; the fallbacks in matchApplication pass false.
ApplicationMatch fromEntry(const DesktopEntry& e) { return {e.id, e.name.empty() ? e.id : e.name, e.icon, true}; }

const DesktopEntry* findEntry(const std::vector<DesktopEntry>& entries, const std::string& id) {
    for (const auto& e : entries)
        if (e.id == id) return &e;
    return nullptr;
}

}  // namespace

// Quotes in two layers: first for the splitting into words, then the file's string escapes over
// that result. For a$b the first gives "a\$b" and the second "a\\$b". Reading takes them off in
// reverse, unescapeValue before execWords; with the first layer alone, unescapeValue would eat the
// backslash.
std::string execArgument(const std::string& argument) {
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
        // A single % would start a field code such as %U, so 50% is written as 50%%.
        if (c == '%') quoted += '%';
    }
    quoted += '"';
    // The file's own string escapes come off first when the desktop reads the value.
    std::string value;
    for (char c : quoted) {
        switch (c) {
        case '\\': value += "\\\\"; break;
        case '\n': value += "\\n"; break;
        case '\t': value += "\\t"; break;
        case '\r': value += "\\r"; break;
        default: value += c; break;
        }
    }
    return value;
}

// For env LANG=C /usr/bin/viewer %U, env and the assignment are passed over and the result is
// viewer.
std::string execProgramName(const std::string& exec) {
    const auto words = execWords(exec);
    std::size_t i = 0;
    // "env A=1 B=2 program ...": the program is past env's options and assignments.
    if (i < words.size() && fileName(words[i]) == "env") {
        ++i;
        while (i < words.size() && (words[i].find('=') != std::string::npos || words[i].rfind("-", 0) == 0)) ++i;
    }
    // Nothing left, or a field code in the program's place, gives no name; matchApplication skips
    // empty names, so such an entry is not matched by its Exec=.
    if (i >= words.size() || words[i].rfind("%", 0) == 0) return {};
    return fileName(words[i]);
}

// Hidden entries are returned too, only flagged, and matchApplication does not look at the flag: a
// program that menus leave out is still recognised.
std::optional<DesktopEntry> parseDesktopEntry(const std::string& text, const std::string& id) {
    DesktopEntry e;
    e.id = id;
    bool inMainGroup = false, sawGroup = false;
    std::string type;
    std::istringstream in(text);
    for (std::string raw; std::getline(in, raw);) {
        const std::string line = trim(raw);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            // Only the first group is the entry itself; actions and others follow it.
            if (sawGroup && inMainGroup) break;
            sawGroup = true;
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup) continue;
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = trim(line.substr(0, eq));
        const std::string value = unescapeValue(trim(line.substr(eq + 1)));
        // Keys are compared whole, so translations such as Name[de] are passed over.
        if (key == "Type") type = value;
        else if (key == "Name") e.name = value;
        else if (key == "Icon") e.icon = value;
        else if (key == "Exec") e.execProgram = execProgramName(value);
        else if (key == "TryExec") e.tryExecProgram = fileName(value);
        else if (key == "StartupWMClass") e.startupWMClass = value;
        else if ((key == "NoDisplay" || key == "Hidden") && value == "true") e.hidden = true;
    }
    if (!inMainGroup && !sawGroup) return std::nullopt;
    // Type= is required, but entries without one are common enough to be taken as applications.
    if (!type.empty() && type != "Application") return std::nullopt;
    return e;
}

// The value holds two strings, each ended by a zero byte: viewer\0Viewer\0 gives the instance
// viewer and the class Viewer. Without a zero byte the whole value is the instance and the class
// stays empty.
std::optional<WindowClass> windowClassFromProperty(std::string_view value) {
    const auto split = value.find('\0');
    WindowClass wc;
    wc.instance = std::string(value.substr(0, split));
    if (split != std::string_view::npos) {
        const std::string_view rest = value.substr(split + 1);
        wc.className = std::string(rest.substr(0, rest.find('\0')));
    }
    if (wc.empty()) return std::nullopt;
    return wc;
}

// Each step returns as soon as it finds something, so moving a step changes results. Within a step
// the order of the entries breaks ties.
std::optional<ApplicationMatch> matchApplication(const std::optional<ProcessFacts>& process,
                                                 const std::optional<WindowClass>& window,
                                                 const std::vector<DesktopEntry>& entries) {
    // 1. The entry that launched this very process (not an ancestor that passed the variable on).
    if (process && process->launchedDesktopFile && process->launchedDesktopFilePid == process->pid) {
        std::string id = fileName(*process->launchedDesktopFile);
        // The suffix has 8 characters; a file named just .desktop would leave an empty id.
        if (id.size() > 8 && id.ends_with(".desktop")) {
            id.resize(id.size() - 8);
            if (const DesktopEntry* e = findEntry(entries, id)) return fromEntry(*e);
            // The launching file is known but not among the entries: its id doubles as the name,
            // and the later steps are not tried.
            return ApplicationMatch{id, id, {}, false};
        }
    }
    const bool hasWindow = window && !window->empty();
    // 2. The entry that names the window's class.
    if (hasWindow)
        for (const auto& e : entries)
            if (!e.startupWMClass.empty() &&
                (e.startupWMClass == window->className || e.startupWMClass == window->instance))
                return fromEntry(e);
    // 3. The entry that starts this program; one named like the program wins over the others.
    if (process) {
        // The first entry that starts the program is only remembered until the whole list has been
        // seen. With viewer-beta and then viewer both starting viewer, viewer wins by its id.
        const DesktopEntry* best = nullptr;
        for (const std::string* name : {&process->executableName, &process->argv0Name}) {
            // When the executable is an interpreter it is skipped here, and argv0Name gets its
            // turn.
            if (name->empty() || isLauncherProgram(*name)) continue;
            for (const auto& e : entries) {
                const bool starts = (e.execProgram == *name && !isLauncherProgram(e.execProgram)) || e.tryExecProgram == *name;
                if (!starts) continue;
                if (e.id == *name) return fromEntry(e);
                if (!best) best = &e;
            }
            if (best) return fromEntry(*best);
        }
    }
    // 4. The entry named like the window's class (its whole id or its last part).
    if (hasWindow)
        for (const auto& e : entries) {
            // For org.example.Viewer the last part is Viewer, which fits a window class viewer.
            const auto dot = e.id.rfind('.');
            const std::string last = dot == std::string::npos ? e.id : e.id.substr(dot + 1);
            for (const std::string* name : {&window->className, &window->instance})
                if (!name->empty() && (equalsIgnoringCase(e.id, *name) || equalsIgnoringCase(last, *name)))
                    return fromEntry(e);
        }
    // No entry: the window's class, else the executable.
    if (hasWindow) {
        // The id prefers the instance and the shown name the class; each falls back on the other.
        const std::string id = window->instance.empty() ? window->className : window->instance;
        return ApplicationMatch{id, window->className.empty() ? id : window->className, {}, false};
    }
    if (process && !process->executableName.empty())
        return ApplicationMatch{process->executableName, process->executableName, {}, false};
    return std::nullopt;
}

// ---- the installed entries ----------------------------------------------------------------------

namespace {

struct Catalogue {
    // Guards both fields below, which must change together.
    std::mutex mutex;
    std::string signature;  // the folders and their change times when read
    std::vector<DesktopEntry> entries;
};

Catalogue& catalogue() {
    // Not deleted, so it stays usable while other statics are destroyed.
    static Catalogue* c = new Catalogue();
    return *c;
}

std::string folderSignature(const std::vector<std::string>& folders) {
    std::string signature;
    for (const auto& folder : folders) {
        struct stat st {};
        signature += folder;
        // A folder that cannot be read adds just its path, so its later appearance changes the
        // signature.
        if (::stat(folder.c_str(), &st) == 0)
            signature += ":" + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
        signature += ";";
    }
    return signature;
}

std::vector<DesktopEntry> readEntries(const std::vector<std::string>& folders) {
    std::vector<DesktopEntry> entries;
    for (const auto& folder : folders) {
        std::error_code ec;
        fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
        for (; !ec && it != end; it.increment(ec)) {
            // Files directly in the folder have depth 0: a/b/x.desktop has depth 2 and is read,
            // a/b/c/x.desktop has depth 3 and is not.
            if (it.depth() > 2) {
                it.disable_recursion_pending();
                continue;
            }
            const fs::path& path = it->path();
            std::error_code fileError;
            if (path.extension() != ".desktop" || !it->is_regular_file(fileError)) continue;
            if (fs::file_size(path, fileError) > kMaxEntryBytes || fileError) continue;
            const auto fileId = ApplicationDirectory::fileIdInFolder(folder, path.string());
            if (!fileId) continue;
            const std::string& id = *fileId;
            if (std::any_of(entries.begin(), entries.end(), [&](const DesktopEntry& e) { return e.id == id; }))
                continue;  // the folder before it has this one already
            std::ifstream in(path, std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            if (auto entry = parseDesktopEntry(text.str(), id)) entries.push_back(std::move(*entry));
        }
    }
    return entries;
}

}  // namespace

std::vector<DesktopEntry> DesktopEntries::installed() {
    auto& c = catalogue();
    std::lock_guard lock(c.mutex);
    const auto folders = ApplicationDirectory::applicationFolders();
    // Taken before the reading, so a folder that changes meanwhile differs at the next call and is
    // read again.
    const std::string signature = folderSignature(folders);
    if (signature != c.signature) {
        c.entries = readEntries(folders);
        c.signature = signature;
    }
    // The copy is made under the lock, so a caller can keep it while another thread refreshes the
    // list.
    return c.entries;
}

std::optional<DesktopEntry> DesktopEntries::entry(const std::string& id) {
    // The returned list lives until the loop ends; the match is copied out of it.
    for (const auto& e : installed())
        if (e.id == id) return e;
    return std::nullopt;
}

}  // namespace nw::platform
