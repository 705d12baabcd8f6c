/*
 * Redirects the data and state folders and the time zone through environment variables, and puts
 * the former values back in the destructor. The environment belongs to the whole process, so
 * objects whose lives overlap must end in reverse order of creation.
 */
#include "support/TempDataHome.h"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace nw::test {

namespace {
// Copies the value, since a later setenv may invalidate getenv's pointer. An unset variable gives
// nullopt, which restore() turns into unsetenv; an empty one stays empty.
std::optional<std::string> getenvCopy(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
}
void restore(const char* name, const std::optional<std::string>& value) {
    if (value)
        ::setenv(name, value->c_str(), 1);
    else
        ::unsetenv(name);
}
}  // namespace

TempDataHome::TempDataHome() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "nw-data-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
    previous_ = getenvCopy("XDG_DATA_HOME");
    previousState_ = getenvCopy("XDG_STATE_HOME");
    previousTz_ = getenvCopy("TZ");
    ::setenv("XDG_DATA_HOME", path_.c_str(), 1);
    ::setenv("XDG_STATE_HOME", (path_ / "state").c_str(), 1);
    ::setenv("TZ", "UTC", 1);
    ::tzset();
}

TempDataHome::~TempDataHome() {
    restore("XDG_DATA_HOME", previous_);
    restore("XDG_STATE_HOME", previousState_);
    restore("TZ", previousTz_);
    ::tzset();
    std::error_code ec;
    // A test may have taken the folder's permissions away, and remove_all could not empty it
    // without them.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDataHome::writeRecordingFile(const std::string& relativePath, std::string_view text) const {
    const std::filesystem::path file = recordings() / relativePath;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << text;
    return file;
}

// A file that cannot be opened reads as an empty string.
std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace nw::test
