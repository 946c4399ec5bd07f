// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

#include "hyprlandsocket_wayland.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace hyprland {

namespace {

// The whole number after "name": in a JSON object; false if there is none.
bool member(std::string_view json, std::string_view name, int *value)
{
    const std::string key = "\"" + std::string(name) + "\"";
    const std::size_t at = json.find(key);
    if (at == std::string_view::npos)
        return false;
    std::size_t from = json.find(':', at + key.size());
    if (from == std::string_view::npos)
        return false;
    const std::string rest(json.substr(from + 1, 32));
    char *end = nullptr;
    errno = 0;
    const long number = std::strtol(rest.c_str(), &end, 10);
    if (end == rest.c_str() || errno || number < -(1L << 24) || number > (1L << 24))
        return false;
    *value = int(number);
    return true;
}

// An answer longer than this is no place.
constexpr std::size_t longest = 4096;

} // namespace

std::string requestSocket()
{
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    const char *instance = std::getenv("HYPRLAND_INSTANCE_SIGNATURE");
    if (!runtime || !*runtime || !instance || !*instance || std::strchr(instance, '/'))
        return std::string();
    return std::string(runtime) + "/hypr/" + instance + "/.socket.sock";
}

bool cursorPlace(std::string_view answer, screen::Point *place)
{
    screen::Point found {};
    if (!member(answer, "x", &found.x) || !member(answer, "y", &found.y))
        return false;
    *place = found;
    return true;
}

bool PlaceRequest::ask(const std::string &path)
{
    cancel();
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (socket < 0)
        return false;
    // A local socket connects at once or not at all (EAGAIN: its backlog is full), and takes a
    // request this short whole.
    static const char request[] = "j/cursorpos";
    if (connect(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
        || send(socket, request, sizeof request - 1, MSG_NOSIGNAL) != ssize_t(sizeof request - 1)) {
        cancel();
        return false;
    }
    return true;
}

bool PlaceRequest::take(bool *answered, screen::Point *place)
{
    char buffer[512];
    for (;;) {
        const ssize_t got = recv(socket, buffer, sizeof buffer, 0);
        if (got > 0 && answer.size() + std::size_t(got) <= longest) {
            answer.append(buffer, std::size_t(got));
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return false;
        if (got < 0 && errno == EINTR)
            continue;
        // The end of the answer, or a failure, or more than a place.
        *answered = got == 0 && cursorPlace(answer, place);
        cancel();
        return true;
    }
}

void PlaceRequest::cancel()
{
    if (socket >= 0)
        close(socket);
    socket = -1;
    answer.clear();
}

} // namespace hyprland
