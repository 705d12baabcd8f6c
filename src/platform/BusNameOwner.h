#pragma once
// One question to a D-Bus bus daemon, bounded as a whole: whether a process of this user owns a
// well-known name (GetConnectionUnixUser: the daemon names the owner's user; another user's
// process is no owner of ours). Connecting, authenticating, Hello and the question all share one
// deadline, so a bus that accepts
// the connection and then never answers (or answers in pieces) costs at most the limit. The
// exchange is spoken directly over the socket (unix:path= and unix:abstract= addresses, the
// forms a session bus has), with no library state left behind that could still be waiting.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace nw::platform {

struct BusNameOwnerAnswer {
    std::optional<bool> owned;  // by a process of this user; none when the bus gave no proper answer in time
    std::optional<std::uint32_t> strangersUser;  // the owner's user when it is another's (owned is false)
    std::string failure;        // why not, for the log
    bool mute = false;          // the bus took the connection but gave no answer within the limit
};

// `address` as in DBUS_SESSION_BUS_ADDRESS (several, separated by ';', are tried in turn); empty
// means this session's bus (DBUS_SESSION_BUS_ADDRESS, else $XDG_RUNTIME_DIR/bus).
BusNameOwnerAnswer askBusNameHasOwner(const std::string& address, const std::string& name,
                                      std::chrono::milliseconds limit);

// Whether this process found its session bus mute (SingleInstance asks first, at the start). The
// program's other users of the session bus (the desktop's portals, distributed notifications) then
// leave it alone: a call on it would wait for an answer that does not come.
bool sessionBusFoundMute();
void setSessionBusFoundMute(bool mute);

}  // namespace nw::platform
