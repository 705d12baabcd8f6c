#pragma once
// One program per user session. The first start owns a well-known name on the D-Bus session bus
// (the program's bundle identifier); a later start finds the name owned and hands its documents
// to the owner over the bus instead of running a second time. The launcher asks the same name
// whether the program runs (nameHasOwner).
//
// On the bus: object "/com/quorvale/NibwiseV4" (the name with dots as slashes), interface = the
// name, method "OpenDocuments" with one argument of signature "as" (absolute paths, at most
// maxDocuments of at most maxPathBytes each; an empty list asks the program to come forward) and
// no reply values. A path travels whole, line breaks, tabs, leading dashes and all; one that is
// not UTF-8 cannot be a D-Bus string and stays with the later start, said in its log. A call of
// any other signature, or with a path outside those bounds, is refused with
// org.freedesktop.DBus.Error.InvalidArgs and a log line, and nothing is opened; a call from
// another user's process (a bus that lets other users in) is refused with AccessDenied. The owner
// answers a call once the documents are in its hands (its open handler called); a call that
// comes while it quits is refused with "<name>.Error.Quitting", and the later start opens the
// documents itself once the name is free. A name held by another user's process (a bus that lets
// other users in) is not the program's: nothing is handed to it, and the launcher does not take it
// for the running program; the start runs alone. The call goes to the owner's connection that
// the bus daemon named, so a name that changes hands meanwhile gets nothing.
//
// Needs a QCoreApplication. Main thread, except handing over (start) and nameHasOwner, which
// block their caller for at most their timeout.
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace nw::platform {

class SingleInstance {
public:
    enum class Role {
        primary,     // this process owns the name: it runs and takes later starts' documents
        handedOver,  // another process owns it and took the documents: this one should end
        noBus,       // no session bus, or the name could not be had (its owner never answered): run alone
        ownerUnreachable,  // another process owns it but refused the documents: end, do not run twice
    };
    using OpenHandler = std::function<void(std::vector<std::string> documents)>;

    static constexpr std::size_t maxDocuments = 256;
    static constexpr std::size_t maxPathBytes = 4096;  // PATH_MAX
    // How many documents may wait to be opened (taken, not yet given to the open handler; a start
    // without documents counts as one): a call beyond it is refused with "<name>.Error.TooManyWaiting".
    static constexpr std::size_t maxWaitingDocuments = 16 * maxDocuments;
    static constexpr const char* openMethod = "OpenDocuments";

    // busName is the well-known name; busAddress empty = the session bus of the environment.
    explicit SingleInstance(std::string busName, std::string busAddress = {});
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Claims the name, or hands `documents` to its owner. An owner that is busy or quitting is
    // waited for, at most `timeout`: until it takes them (handedOver), or lets the name go (then
    // this start claims it and opens them itself). An owner that does neither in time is taken
    // for hung: this start runs alone (noBus) and opens them itself. Says in the log what it
    // decided. Call once. A bus that does not answer within nameHasOwnerLimit gives noBus, and
    // when it is the session bus, sessionBusFoundMute() from then on.
    static constexpr std::chrono::milliseconds handOverLimit{10000};
    // After this long without an answer the log says that the start waits for the owner.
    static constexpr std::chrono::milliseconds busyNotice{1500};
    Role start(const std::vector<std::string>& documents, std::chrono::milliseconds timeout = handOverLimit);
    Role role() const { return role_; }
    // The documents this start opens itself when it runs (primary, noBus): all of them, or those
    // the owner did not take. After a hand-over: those no call could carry (a path the owner
    // would refuse), said in the log.
    const std::vector<std::string>& ownDocuments() const { return ownDocuments_; }

    // Whether the session bus answers within nameHasOwnerLimit. Called before the application
    // object is made (Qt's platform theme may use the bus then): a mute bus is left alone from
    // then on, by Qt as well, and start() gives noBus at once. No QCoreApplication needed.
    static bool sessionBusAnswers();

    // Receives (on the main queue) the documents of each later start, one call per start, in
    // the order they came; starts that came before a handler was set are handed to it when set.
    // A start that comes while the handler runs (its alert's loop turning) is answered at once and
    // handed to it once it has returned, never inside it. `openOwnFirst` (this start's own
    // documents) runs first, once the handler is set: the starts that come meanwhile are answered
    // as well and handed over after it.
    void setOpenHandler(OpenHandler handler, const std::function<void()>& openOwnFirst = {});
    // The program quits: no handler any more, and the later starts waiting for an answer (and
    // those still to come) are refused as quitting, so that they open their documents themselves.
    void stopTaking();

    // Whether a process of this user owns `busName` on the session bus (or the bus at `busAddress`); none
    // when there is no bus to ask or it gave no proper answer within nameHasOwnerLimit, the
    // connection and its authentication included.
    static constexpr std::chrono::milliseconds nameHasOwnerLimit{2000};
    // How long the owner's end waits for the bus to take its name back. The bus frees the name
    // when the process ends in any case: a bus that stopped answering costs the quit no more.
    static constexpr std::chrono::milliseconds releaseNameLimit{500};
    static std::optional<bool> nameHasOwner(const std::string& busName, const std::string& busAddress = {});
    // "/" and the name's dot-separated parts joined by "/".
    static std::string objectPathFor(const std::string& busName);

    // Why a received argument list is refused, or nothing when it is acceptable. `signature` is
    // the D-Bus signature of the whole call; `paths` its strings when it is "as".
    static std::optional<std::string> refusal(const std::string& signature, const std::vector<std::string>& paths);

    // Used by the bus object: a later start's documents, and how to answer it.
    enum class Reply { taken, quitting, tooManyWaiting };
    using Answer = std::function<void(Reply)>;
    void received(std::vector<std::string> documents, Answer answer);

private:
    struct Bus;
    struct Handed {
        std::vector<std::string> documents;
        Answer answer;
    };
    void deliver();
    bool claimName();
    enum class HandOver { taken, noOwner, hung, failed };
    // To `ownerName`, the unique name of the name's owner.
    HandOver handOver(const std::vector<std::string>& documents, std::chrono::milliseconds timeout,
                      const std::string& ownerName);

    std::string busName_;
    std::string busAddress_;
    std::unique_ptr<Bus> bus_;
    Role role_ = Role::noBus;
    std::vector<std::string> ownDocuments_;
    std::mutex mutex_;  // guards handler_, pending_, waiting_ and quitting_
    OpenHandler handler_;
    std::vector<Handed> pending_;
    std::size_t waiting_ = 0;  // documents taken and not yet given to the handler (at least one a start)
    bool quitting_ = false;
    // Main thread only: the starts answered and not yet opened, and whether the handler runs.
    std::deque<std::vector<std::string>> toOpen_;
    bool opening_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace nw::platform
