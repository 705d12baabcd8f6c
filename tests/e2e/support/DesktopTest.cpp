/*
 * Builds one case's desktop, puts the program under test and other programs' windows into it, and
 * reads back what the screen shows. The session comes first: nearly every helper goes through
 * session_ for its X client, environment and case folder, so startDesktop() has to precede the
 * other helpers. The waiting helpers hand a condition to the X client's waitUntil or waitForWindow
 * with a time limit. Pictures end in keep(), and kept_ records whether the case has already
 * written the one under its plain name, which TearDown() otherwise takes before it takes
 * everything down.
 */
#include "e2e/support/DesktopTest.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace nw::e2e {

namespace fs = std::filesystem;

// The name goes into file names, so slashes and spaces become underscores: a parameterised
// "Sizes/PanelTest.Fits/0" gives "Sizes_PanelTest.Fits_0". Outside a running case gtest has no
// test info and the name is "unknown".
std::string currentCaseName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "unknown";
    for (char& c : name)
        if (c == '/' || c == ' ') c = '_';
    return name;
}

// ---- Another program ------------------------------------------------------------------------

OtherProgram::OtherProgram(DesktopSession& session, const std::string& title, QRgb colour, const QRect& geometry)
    : colour_(colour) {
    recordFile_ = (session.folder() / (title + ".events")).string();
    char hex[8];
    // The mask drops QRgb's alpha byte, so 0xff3366cc becomes "3366cc": six digits and the
    // terminator, which fit the buffer of 8.
    std::snprintf(hex, sizeof hex, "%06x", colour & 0xffffffu);
    const std::string place = std::to_string(geometry.width()) + "x" + std::to_string(geometry.height()) + "+" +
                              std::to_string(geometry.x()) + "+" + std::to_string(geometry.y());
    process_ = ChildProcess({{std::string(NW_BINARY_DIR) + "/tests/e2e/nwtest_window", recordFile_, hex, place, title},
                             session.environment(),
                             (session.folder() / (title + ".log")).string()});
    // pid() reads process_, so this has to follow its start. The first window of that process will
    // do; when none comes, window_ stays 0 and started() is false.
    if (auto w = session.x().waitForWindow(pid(), [](const XWindowInfo&) { return true; })) window_ = w->id;
}

// Reads the event file anew on each call, so the result holds what has been recorded so far, in
// file order; a file not there yet gives an empty list. The space after the kind belongs to the
// match: "key Return" yields "Return" for "key", while a line starting with "keys " is passed
// over.
std::vector<std::string> OtherProgram::records(const std::string& kind) const {
    std::vector<std::string> out;
    std::ifstream in(recordFile_);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(kind + " ", 0) == 0) out.push_back(line.substr(kind.size() + 1));
    return out;
}

std::string OtherProgram::typedText() const {
    std::string text;
    // A one-byte record is the character itself and longer ones are names: "a" then "Return" reads
    // "a<Return>".
    for (const auto& key : records("key")) text += key.size() == 1 ? key : "<" + key + ">";
    return text;
}

int OtherProgram::clickCount() const { return static_cast<int>(records("click").size()); }

// ---- Fixture ----------------------------------------------------------------------------------

void DesktopTest::startDesktop(const SessionOptions& options) {
    session_ = std::make_unique<DesktopSession>(currentCaseName(), options);
    if (!session_->unavailable().empty()) GTEST_SKIP() << session_->unavailable();
    ASSERT_TRUE(session_->ready()) << session_->error();
}

NibwiseProcess& DesktopTest::startNibwise(const NibwiseOptions& options) {
    // The new process is constructed before the assignment destroys an earlier one, so a case that
    // restarts the program quits the first one beforehand if the two must not overlap.
    nibwise_ = std::make_unique<NibwiseProcess>(*session_, options);
    Environment env = session_->environment();
    for (const auto& [name, value] : options.environment) env[name] = value;
    // The scale is looked up after the same merge that the process's constructor makes, options
    // over session, so it is the one the program sees. atof gives 0 for text that is no number,
    // and that falls back to 1.
    const auto factor = env.find("QT_SCALE_FACTOR");
    const double scale = factor == env.end() ? 1 : std::atof(factor->second.c_str());
    nibwiseScale_ = scale > 0 ? scale : 1;
    EXPECT_TRUE(nibwise_->waitUntilLaunched()) << "nibwise did not launch; its log:\n" << nibwise_->log();
    return *nibwise_;
}

QRect DesktopTest::startWithPanelDrawn(const NibwiseOptions& options) {
    auto& nw = startNibwise(options);
    const auto panel = nw.waitForWindowOfClass("V4PanelWindow");
    EXPECT_TRUE(panel) << nw.log();
    if (!panel) return {};
    const QRect place = x().settledGeometry(panel->id);
    // No label is passed, so this picture goes under the case's plain name and TearDown() takes no
    // other.
    waitForScreen([&](const QImage& s) { return image::spread(s, place) > 60; });
    return place;
}

OtherProgram& DesktopTest::startOtherProgram(const std::string& title, QRgb colour, const QRect& geometry) {
    // The list holds pointers, so a reference returned earlier stays valid when more programs are
    // added and the vector grows.
    others_.push_back(std::make_unique<OtherProgram>(*session_, title, colour, geometry));
    EXPECT_TRUE(others_.back()->started()) << title << " did not show its window";
    return *others_.back();
}

// The limits are points times the program's scale: at scale 2 the width must be 400 to 800 pixels,
// the top above 120 and the height under 240. The 2 pixels allowed off centre are not scaled, as
// they only absorb rounding of the halves.
std::optional<XWindowInfo> DesktopTest::waitForStatusWindow(std::chrono::milliseconds timeout) {
    const QSize screen = x().screenSize();
    const double s = nibwiseScale_;
    return nibwise().waitForWindow(
        [&](const XWindowInfo& w) {
            return w.viewable && w.geometry.width() >= 200 * s && w.geometry.width() <= 400 * s &&
                   w.geometry.top() < 60 * s && std::abs(w.geometry.center().x() - screen.width() / 2) <= 2 &&
                   w.geometry.height() < 120 * s;
        },
        timeout);
}

void DesktopTest::keep(const QImage& image, const std::string& label) {
    const fs::path dir = fs::path(NW_BINARY_DIR) / "e2e-screenshots";
    std::error_code ec;
    fs::create_directories(dir, ec);
    // Label "menu" in case "Panel.Shows" gives "Panel.Shows-menu.png". A label used twice in a
    // case replaces the earlier picture.
    const std::string name = currentCaseName() + (label.empty() ? "" : "-" + label) + ".png";
    image.save(QString::fromStdString((dir / name).string()));
}

DesktopTest::CpuUse DesktopTest::cpuUseAtRest(std::chrono::seconds duration) {
    const auto start = std::chrono::steady_clock::now();
    const double before = nibwise().cpuSeconds();
    // The condition never holds, so this simply lets the whole duration pass. The wall time is
    // measured, not taken from `duration`, because the wait may overrun.
    x().waitUntil([] { return false; }, duration);
    CpuUse use;
    use.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    use.cpuSeconds = nibwise().cpuSeconds() - before;
    RecordProperty("cpuSecondsAtRest", std::to_string(use.cpuSeconds));
    RecordProperty("wallSecondsAtRest", std::to_string(use.wallSeconds));
    std::printf("[ measure  ] at rest: %.3f s CPU in %.1f s wall (%.2f%%)\n", use.cpuSeconds, use.wallSeconds,
                100.0 * use.cpuSeconds / use.wallSeconds);
    return use;
}

QImage DesktopTest::screenshot(const std::string& label) {
    if (!session_ || !session_->ready()) return {};
    QImage shot = x().screenshot();
    keep(shot, label);
    // Only an unlabelled picture counts as the case's own: it has the file name TearDown() would
    // write to and would otherwise be overwritten.
    kept_ = kept_ || label.empty();
    return shot;
}

bool DesktopTest::xrandr(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{findProgram("xrandr")};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ChildProcess p({argv, session().environment(), (session().folder() / "xrandr.log").string()});
    return p.waitForExit(10s) && p.exitStatus() == 0;
}

NibwiseOptions DesktopTest::withInkMarks(NibwiseOptions options) {
    options.environment["NW_INK_MARKS_DIR"] = (session().folder() / "ink").string();
    return options;
}

std::optional<XWindowInfo> DesktopTest::waitForAlertWithTheKeyboard(std::chrono::milliseconds timeout) {
    return nibwise().waitForWindow([&](const XWindowInfo& w) {
        // The focus test stands last so that the server is asked only about windows that pass the
        // cheaper checks. The empty role leaves out the program's windows that carry their class
        // name as role, such as the panel.
        return w.viewable && w.role.empty() && !w.overrideRedirect && w.geometry.width() > 100 &&
               w.geometry.size() != x().screenSize() && x().isInside(x().inputFocus(), w.id);
    }, timeout);
}

std::string DesktopTest::inkMarksFile(const XWindowInfo& window) {
    // Folder and name must agree with withInkMarks(), which sends the program to "ink" in the
    // case's folder.
    return (session().folder() / "ink" / (std::to_string(window.id) + ".json")).string();
}

std::optional<QRect> DesktopTest::textOnScreen(const std::string& marksFile, const QRect& window, const QString& what) {
    QFile file(QString::fromStdString(marksFile));
    // A file that is missing gives no value, and so does one that does not parse, since its array
    // is then empty.
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    for (const QJsonValue v : QJsonDocument::fromJson(file.readAll()).array()) {
        const QJsonObject m = v.toObject();
        // A name is drawn set apart from the line's direction (U+2068 ... U+2069), which shows nothing.
        QString drawn = m["what"].toString();
        drawn.remove(QChar(0x2068)).remove(QChar(0x2069));
        if (m["role"].toString() != "text" || drawn != what) continue;
        // Marks are relative to the window. Aligning rounds outwards, so fractions are not cut
        // off: x 10.4 and width 20.2 span 10 to 31, and a window at x 100 puts that at 110, 21
        // wide.
        return QRectF(m["x"].toDouble(), m["y"].toDouble(), m["width"].toDouble(), m["height"].toDouble())
            .toAlignedRect()
            .translated(window.topLeft());
    }
    return std::nullopt;
}

QImage DesktopTest::waitForScreen(const std::function<bool(const QImage&)>& shows, std::chrono::milliseconds timeout,
                                  const std::string& label) {
    QImage shot;
    // The condition stores each picture in `shot` before judging it, so the picture returned is
    // the one that passed, or the last one taken when time ran out.
    x().waitUntil([&] { return shows(shot = x().screenshot()); }, timeout);
    keep(shot, label);
    kept_ = kept_ || label.empty();
    return shot;
}

QImage DesktopTest::waitForStillScreen(const QRect& region, std::chrono::milliseconds still,
                                       std::chrono::milliseconds timeout, const std::string& label,
                                       const std::function<bool(const QImage&)>& shows) {
    using Clock = std::chrono::steady_clock;
    const QRect area = region.isEmpty() ? QRect(QPoint(0, 0), x().screenSize()) : region;
    QImage shot = x().screenshot();
    auto since = Clock::now();  // when the screen last changed
    x().waitUntil(
        [&] {
            QImage again = x().screenshot();
            // Each picture is compared with the one just before it, and a failing `shows` counts
            // as a change. The still period therefore starts over until both hold without a break.
            const bool same = image::changed(again, shot, area, 0) == 0 && (!shows || shows(again));
            shot = std::move(again);
            if (!same) since = Clock::now();
            return same && Clock::now() - since >= still;
        },
        timeout);
    keep(shot, label);
    kept_ = kept_ || label.empty();
    return shot;
}

bool DesktopTest::waitUntilIdle(Idle what, std::chrono::milliseconds window, std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    // Processor time is counted in clock ticks (10 ms): one tick in the window may be nothing but
    // the count's rounding.
    constexpr double kTick = 0.0105;
    const auto used = [&] {
        // Without the server in question its share reads 0 both times, so the comparison below
        // passes for it.
        return std::pair{nibwise().cpuSeconds(), what == Idle::programAndServer ? session().serverCpuSeconds() : 0.0};
    };
    auto start = Clock::now();
    auto before = used();
    return x().waitUntil(
        [&] {
            if (Clock::now() - start < window) return false;
            const auto now = used();
            // One tick (0.01) passes and two (0.02) do not; the small excess in kTick absorbs
            // floating-point error in the difference. After a busy window a new one starts from
            // the present count, so with 300 ms windows one busy stretch puts success at 600 ms or
            // later.
            if (now.first - before.first <= kTick && now.second - before.second <= kTick) return true;
            start = Clock::now();
            before = now;
            return false;
        },
        timeout);
}

void DesktopTest::expectShownAbove(XWindowId upper, XWindowId lower, const std::string& what) {
    EXPECT_TRUE(x().isAbove(upper, lower)) << what << " lies under the window it belongs to";
    const auto info = x().info(upper);
    // The middle is that of the top-level window around `upper`, its own only when the server
    // gives no information on it.
    const QRect frame = x().geometry(info ? info->topLevel : upper);
    EXPECT_TRUE(x().isInside(x().windowUnderPoint(frame.center()), upper)) << "another window covers " << what << "'s middle";
}

bool DesktopTest::chooseMenuItem(const XWindowInfo& menu, int index) {
    const QRect area = x().settledGeometry(menu.id, 200ms);
    const QImage drawn =
        waitForStillScreen(area, 200ms, 5s, "menu", [&](const QImage& s) { return image::spread(s, area) > 60; });
    const auto chosen = [&] { return image::changed(x().screenshot(), drawn, area) > 20; };
    for (int attempt = 0; attempt < 3; ++attempt) {
        x().pressKeys("Down");
        if (!x().roundTripWith(menu.id)) return false;
        // A highlight that comes late must not be taken for a lost key, since a second Down would
        // then move past the first item. So after 2 s the program has to come to rest and still
        // show nothing chosen before Down is pressed again.
        if (x().waitUntil(chosen, 2s) || (waitUntilIdle(Idle::program) && chosen())) {
            // The Down that showed the highlight chose item 0, so index 2 needs two more.
            for (int i = 0; i < index; ++i) x().pressKeys("Down");
            x().pressKeys("Return");
            return true;
        }
    }
    return false;
}

void DesktopTest::TearDown() {
    // The screen as the case left it, for a person to look at (unless the case kept its own).
    if (session_ && session_->ready() && !kept_) screenshot();
    if (nibwise_ && nibwise_->running() && HasFailure())
        std::cerr << "nibwise log (" << (session_->folder() / "nibwise.log").string() << ")\n";
    // The programs go before the session, because they run on its display and NibwiseProcess holds
    // a reference to it.
    nibwise_.reset();
    others_.clear();
    session_.reset();
}

bool heldInBackdrop(XClient& x, XWindowId window) {
    const XWindowId parent = x.parentOf(window);
    // A window directly under the root, or one without a parent, is not held; otherwise the
    // parent's title decides.
    return parent && parent != x.root() && x.text(parent, "WM_NAME") == "Nibwise desktop backdrop";
}

}  // namespace nw::e2e
