// The screen through XCB: one connection of the program's own, opened on the first use and
// kept for the whole run, so a tick costs two round trips (pointer, then image) and nothing
// else. Qt's own connection is not borrowed: it would tie this file to Qt's private API.
#include "screen.h"

#include "pixelformat.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

struct screen::ContextData
{
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = 0;
    std::unique_ptr<PixelFormat> format;
};

namespace {

using screen::ContextData;

const xcb_visualtype_t *findVisual(const xcb_screen_t *screen, xcb_visualid_t id)
{
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem;
         xcb_depth_next(&depths)) {
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
             xcb_visualtype_next(&visuals)) {
            if (visuals.data->visual_id == id)
                return visuals.data;
        }
    }
    return nullptr;
}

unsigned bitsPerPixel(const xcb_setup_t *setup, std::uint8_t depth)
{
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem;
         xcb_format_next(&formats)) {
        if (formats.data->depth == depth)
            return formats.data->bits_per_pixel;
    }
    return 0;
}

// Everything a read needs that does not change while the display lives: the root window of
// the default screen, its visual's masks and the bits per pixel of its depth.
ContextData *open()
{
    auto *data = new ContextData;
    int screenNumber = 0;
    data->connection = xcb_connect(nullptr, &screenNumber);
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

ContextData *display()
{
    static ContextData *const data = open();
    return data;
}

bool usable(const ContextData *data)
{
    return data->root != 0 && !xcb_connection_has_error(data->connection);
}

} // namespace

namespace screen {

bool cursorPosition(Point *position)
{
    ContextData *data = display();
    if (!usable(data))
        return false;
    xcb_query_pointer_reply_t *reply = xcb_query_pointer_reply(
        data->connection, xcb_query_pointer(data->connection, data->root), nullptr);
    if (!reply)
        return false;
    // With several X screens the pointer may be on another one; its coordinates are then
    // not on this root.
    const bool onThisScreen = reply->same_screen;
    *position = Point { reply->root_x, reply->root_y };
    std::free(reply);
    return onThisScreen;
}

Context acquire()
{
    ContextData *data = display();
    return usable(data) && data->format ? data : nullptr;
}

bool readPixel(Context context, int x, int y, std::uint32_t *colorref)
{
    if (!context)
        return false;
    // Outside the root window the server answers BadMatch: the reply is then null.
    xcb_generic_error_t *error = nullptr;
    xcb_get_image_reply_t *reply = xcb_get_image_reply(context->connection,
        xcb_get_image(context->connection, XCB_IMAGE_FORMAT_Z_PIXMAP, context->root,
            std::int16_t(x), std::int16_t(y), 1, 1, ~0u),
        &error);
    std::free(error);
    if (!reply)
        return false;
    const bool complete
        = std::size_t(xcb_get_image_data_length(reply)) >= context->format->bytesPerPixel();
    if (complete)
        *colorref = context->format->colorref(xcb_get_image_data(reply));
    std::free(reply);
    return complete;
}

void release(Context)
{
    // The connection serves every tick; an X drawable needs no handle of its own per read.
}

} // namespace screen
