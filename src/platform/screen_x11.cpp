// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// X11's own reads of the screen, through XCB: one connection of the program's own, to the
// display Qt opens too, opened on the first use and kept for the whole run, so a tick costs
// two round trips (pointer, then image) and nothing else. Qt's own connection is not
// borrowed: this layer builds and is tested without Qt. Serves only where the X server shows
// the whole screen; screen_linux.cpp decides.
#include "pixelformat_x11.h"
#include "screenreader_linux.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

struct Display : screen::ContextData
{
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = 0;
    std::unique_ptr<PixelFormat> format;
};

// An xcb reply (or error), freed on every path: xcb hands each one over to be freed.
struct FreeReply
{
    void operator()(void *reply) const { std::free(reply); }
};
template<typename T>
using XcbReply = std::unique_ptr<T, FreeReply>;

// Empty: $DISPLAY, as xcb_connect(nullptr) takes it.
std::string &displayName()
{
    static std::string name;
    return name;
}

const xcb_visualtype_t *findVisual(const xcb_screen_t *screen, xcb_visualid_t id)
{
    auto depths = xcb_screen_allowed_depths_iterator(screen);
    for (; depths.rem; xcb_depth_next(&depths)) {
        auto visuals = xcb_depth_visuals_iterator(depths.data);
        for (; visuals.rem; xcb_visualtype_next(&visuals)) {
            if (visuals.data->visual_id == id)
                return visuals.data;
        }
    }
    return nullptr;
}

unsigned bitsPerPixel(const xcb_setup_t *setup, std::uint8_t depth)
{
    auto formats = xcb_setup_pixmap_formats_iterator(setup);
    for (; formats.rem; xcb_format_next(&formats)) {
        if (formats.data->depth == depth)
            return formats.data->bits_per_pixel;
    }
    return 0;
}

// Everything a read needs that does not change while the display lives: the root window of
// the default screen, its visual's masks and the bits per pixel of its depth.
Display *open()
{
    auto *data = new Display;
    int screenNumber = 0;
    const std::string &name = displayName();
    data->connection = xcb_connect(name.empty() ? nullptr : name.c_str(), &screenNumber);
    if (xcb_connection_has_error(data->connection))
        return data;

    const xcb_setup_t *setup = xcb_get_setup(data->connection);
    auto screens = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem)
        return data;
    const xcb_screen_t *screen = screens.data;
    data->root = screen->root;

    const xcb_visualtype_t *visual = findVisual(screen, screen->root_visual);
    const unsigned bits = bitsPerPixel(setup, screen->root_depth);
    if (visual && visual->_class == XCB_VISUAL_CLASS_TRUE_COLOR && bits >= 8 && bits % 8 == 0) {
        data->format = std::make_unique<PixelFormat>(bits,
            setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST, visual->red_mask,
            visual->green_mask, visual->blue_mask);
    }
    return data;
}

Display *display()
{
    static Display *const data = open();
    return data;
}

bool usable(const Display *data)
{
    return data->root != 0 && !xcb_connection_has_error(data->connection);
}

// Xwayland 23.1 and later carry an extension of their own, XWAYLAND, whatever they name their
// outputs (24.1 names them after the compositor's: "headless" under weston, the monitors'
// connectors under mutter and kwin). Older ones name their RandR outputs XWAYLAND0,
// XWAYLAND1, ... The server tells either way, even where the environment no longer does (a
// program started through sudo or ssh).
bool hasXwaylandExtension(xcb_connection_t *connection)
{
    static const char name[] = "XWAYLAND";
    const XcbReply<xcb_query_extension_reply_t> reply(xcb_query_extension_reply(
        connection, xcb_query_extension(connection, sizeof name - 1, name), nullptr));
    return reply && reply->present;
}

bool hasXwaylandOutputs(const Display *data)
{
    xcb_connection_t *connection = data->connection;
    const xcb_query_extension_reply_t *randr = xcb_get_extension_data(connection, &xcb_randr_id);
    if (!randr || !randr->present)
        return false;
    const XcbReply<xcb_randr_get_screen_resources_current_reply_t> resources(
        xcb_randr_get_screen_resources_current_reply(
            connection, xcb_randr_get_screen_resources_current(connection, data->root), nullptr));
    if (!resources)
        return false;
    const xcb_randr_output_t *outputs
        = xcb_randr_get_screen_resources_current_outputs(resources.get());
    const int count = xcb_randr_get_screen_resources_current_outputs_length(resources.get());
    for (int i = 0; i < count; ++i) {
        const XcbReply<xcb_randr_get_output_info_reply_t> output(
            xcb_randr_get_output_info_reply(connection,
                xcb_randr_get_output_info(connection, outputs[i], resources->config_timestamp),
                nullptr));
        if (!output)
            continue;
        const auto *name
            = reinterpret_cast<const char *>(xcb_randr_get_output_info_name(output.get()));
        if (screen::xwaylandOutput(name, xcb_randr_get_output_info_name_length(output.get())))
            return true;
    }
    return false;
}

bool isXwayland(const Display *data)
{
    return hasXwaylandExtension(data->connection) || hasXwaylandOutputs(data);
}

class XcbReader : public screen::Reader
{
public:
    bool ready() override { return true; }

    bool cursorPosition(screen::Point *position) override
    {
        Display *data = display();
        if (!usable(data))
            return false;
        const XcbReply<xcb_query_pointer_reply_t> reply(xcb_query_pointer_reply(
            data->connection, xcb_query_pointer(data->connection, data->root), nullptr));
        if (!reply)
            return false;
        *position = screen::Point { reply->root_x, reply->root_y };
        // With several X screens the pointer may be on another one; its coordinates are
        // then not on this root.
        return reply->same_screen;
    }

    screen::Context acquire() override
    {
        Display *data = display();
        return usable(data) && data->format ? data : nullptr;
    }

    bool readPixel(screen::Context context, int x, int y, std::uint32_t *colorref) override
    {
        if (!context)
            return false;
        const auto *data = static_cast<const Display *>(context);
        // Outside the root window the server answers BadMatch: the reply is then null.
        xcb_generic_error_t *error = nullptr;
        const XcbReply<xcb_get_image_reply_t> reply(xcb_get_image_reply(data->connection,
            xcb_get_image(data->connection, XCB_IMAGE_FORMAT_Z_PIXMAP, data->root, std::int16_t(x),
                std::int16_t(y), 1, 1, ~0u),
            &error));
        const XcbReply<xcb_generic_error_t> ownedError(error);
        if (!reply)
            return false;
        if (std::size_t(xcb_get_image_data_length(reply.get())) < data->format->bytesPerPixel())
            return false;
        *colorref = data->format->colorref(xcb_get_image_data(reply.get()));
        return true;
    }

    void release(screen::Context) override
    {
        // The connection serves every tick; an X drawable needs no handle of its own per
        // read.
    }

    const char *whyUnreadable() override
    {
        // Chosen only where the X server shows its whole screen: a failed read there is no
        // refusal of the session's.
        return nullptr;
    }

    // Always ready: nothing is waited for.
    const char *whyWaiting() override { return nullptr; }
};

} // namespace

namespace screen {

Reader &x11Reader()
{
    static XcbReader xcb;
    return xcb;
}

bool x11Reachable()
{
    return usable(display());
}

bool x11IsXwayland()
{
    return x11Reachable() && isXwayland(display());
}

bool xwaylandOutput(const char *name, int length)
{
    const char prefix[] = "XWAYLAND";
    return length >= int(sizeof prefix) - 1 && std::memcmp(name, prefix, sizeof prefix - 1) == 0;
}

void useDisplayOf(int argc, char *argv[])
{
    // Qt's rule: "-display" or "--display" followed by a name, anywhere; the last one counts,
    // and one that ends the command line names nothing.
    for (int i = 1; i < argc - 1; ++i) {
        const char *arg = argv[i];
        if (std::strncmp(arg, "--", 2) == 0)
            ++arg;
        if (std::strcmp(arg, "-display") == 0)
            displayName() = argv[++i];
    }
}

} // namespace screen
