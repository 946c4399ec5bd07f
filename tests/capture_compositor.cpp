// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

#include "capture_compositor.h"

#include "ext-image-capture-source-v1-server.h"
#include "ext-image-copy-capture-v1-server.h"
#include "xdg-output-unstable-v1-server.h"

#include <wayland-server.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// Plays a small Wayland compositor on a thread of its own, so that a client can connect to it and
// capture pictures the caller makes up. Clients' requests arrive in the static functions of State,
// and the public methods post their work through run() to the same thread and wait for it, so
// State needs no lock. A client goes from source to session to frame; capture() answers at once
// when the session is owed a frame, and otherwise the frame stays pending until damage(),
// setSprite() or a failure ends it. start() must have succeeded before a method that goes through
// run() is called.
void destroyResource(wl_client *, wl_resource *resource)
{
    wl_resource_destroy(resource);
}

// A picture as a grid of colours, row by row.
struct Grid
{
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    // Neither coordinate is checked: x must lie in 0 to width - 1 and y in 0 to height - 1.
    std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
};

// Turned a quarter counter-clockwise: the top row becomes the left column, read upwards.
Grid turnedCounterClockwise(const Grid &grid)
{
    // Width and height change places. In a grid 3 wide and 2 high, the top right pixel (2, 0) goes
    // to row 3 - 1 - 2 = 0, column 0, the top left of a grid 2 wide and 3 high; the old top left
    // pixel (0, 0) lands in row 2, at the bottom of that same column.
    Grid turned { grid.height, grid.width, std::vector<std::uint32_t>(grid.pixels.size()) };
    for (int y = 0; y < grid.height; ++y) {
        for (int x = 0; x < grid.width; ++x)
            turned.pixels[std::size_t(grid.width - 1 - x) * turned.width + y] = grid.at(x, y);
    }
    return turned;
}

// Mirrored about the upright axis.
Grid mirrored(const Grid &grid)
{
    // The copy supplies the size; each pixel is then overwritten from the untouched source, so no
    // pixel is read after it was replaced.
    Grid mirror = grid;
    for (int y = 0; y < grid.height; ++y) {
        for (int x = 0; x < grid.width; ++x)
            mirror.pixels[std::size_t(y) * grid.width + x] = grid.at(grid.width - 1 - x, y);
    }
    return mirror;
}

} // namespace

// The compositor's data, and the handlers libwayland calls for the clients' requests. While the
// loop runs, only its thread touches this. Sessions, frames and cursors belong to their
// wl_resource, whose destroy function deletes them. A client may drop them in any order, and so
// may the end of its connection, so each destroy function first clears the pointers that the other
// objects hold to the one going away.
struct CaptureCompositor::State
{
    struct Session;
    struct Cursor;

    // Its address is the user data of the wl_output global, of the bound wl_output resources and
    // of the capture sources, which is how a request finds its way back to the output.
    struct Output
    {
        State *state = nullptr;
        // The width and height in it are those of the buffer, after the transform has been
        // applied, not those of the picture as the user sees it.
        CapturedOutput shape;
        wl_global *global = nullptr;
        Picture picture;
        // Set by removeOutput(). The object stays, since resources may still point to it, and a
        // session made from it afterwards is stopped at once.
        bool gone = false;
        // Only the sessions that capture the output itself. Those for the pointer's image are in
        // spriteSessions, so damage(), resize(), fail() and stop() do not reach them.
        std::vector<Session *> sessions;
        std::vector<Cursor *> cursors;
        // Where its cursor sessions were last told the pointer is.
        bool pointerIn = false;
        // Kept when the pointer leaves; drawSprite() is then not called, because pointerIn is
        // false.
        int pointerX = 0;
        int pointerY = 0;
    };

    // The pointer's image, premultiplied ARGB words row by row, and its hotspot.
    struct Sprite
    {
        int width = 0;
        int height = 0;
        int hotspotX = 0;
        int hotspotY = 0;
        std::vector<std::uint32_t> argb;
    };

    // One capture asked for by a client. It passes from created to captured to finished and never
    // back, so a client needs a new frame for each picture.
    struct Frame
    {
        // Held here as well as through the session, because a frame can outlive its session and
        // capture() must still be able to fail it.
        State *state = nullptr;
        wl_resource *resource = nullptr;
        // Null once the session has been destroyed before the frame.
        Session *session = nullptr;
        wl_resource *buffer = nullptr;
        // Linked into the buffer's destroy signal exactly while buffer is not null. The code that
        // unlinks it relies on this, since removing an unlinked listener would corrupt memory.
        wl_listener bufferGone {};
        bool captured = false;
        bool finished = false;
    };

    // A stream of frames, at most one of them in existence at a time. The same type serves an
    // output's picture and the pointer's image; sprite tells the two apart and decides which list
    // holds the session.
    struct Session
    {
        wl_resource *resource = nullptr;
        // Set for the session of a pointer's image too, where it leads to the State through the
        // output.
        Output *output = nullptr;
        bool sprite = false; // the session of a cursor session's image
        Cursor *cursor = nullptr; // ... that one, while it is there
        Frame *frame = nullptr;
        // True from the start, so the first capture is answered without waiting for damage. It is
        // a flag and not a count: three calls of damage() between two captures still make only one
        // frame due.
        bool owed = true; // a frame is owed at the next capture
        bool stopped = false;
        // Counts the frames created, whether or not they were ever captured or filled.
        int made = 0;
    };

    // A client's cursor session on one output, which gets the enter, leave, position and hotspot
    // events. The image itself goes through a Session of its own.
    struct Cursor
    {
        wl_resource *resource = nullptr;
        Output *output = nullptr;
        // Null until the client asks for the image, and again after that session is destroyed.
        Session *image = nullptr;
    };

    wl_display *display = nullptr;
    bool hyprland = false;
    bool spritesHeld = false; // the pointer's image is sent at setSprite() only
    // Whether the seat has a pointer; read when a client binds the seat, so that a late one is
    // told the same as those already bound.
    bool pointer = true;
    std::vector<wl_resource *> seats;
    // Held by pointer, so that an output's address survives the growth of the vector. Entries are
    // not erased on removal, which also keeps the indexes given out by addOutput() valid.
    std::vector<std::unique_ptr<Output>> outputs;
    Sprite sprite;
    std::vector<Session *> spriteSessions;

    // The picture as the user sees it, turned and mirrored as the output's transform says
    // into the buffer's orientation (wl_output's transforms: mirrored first, then turned a
    // quarter counter-clockwise for each 90 degrees).
    Grid bufferPicture(const Output &output) const
    {
        // Odd transforms are the quarter and three-quarter turns, with or without mirroring, and
        // swap the sides. For a buffer 4 wide and 3 high with transform 5, the picture is asked
        // for as 3 wide and 4 high, mirrored, then turned 5 % 4 = 1 time, which makes it 4 by 3
        // again.
        const bool across = output.shape.transform % 2 == 1;
        Grid grid;
        grid.width = across ? output.shape.height : output.shape.width;
        grid.height = across ? output.shape.width : output.shape.height;
        grid.pixels.resize(std::size_t(grid.width) * grid.height);
        for (int y = 0; y < grid.height; ++y) {
            for (int x = 0; x < grid.width; ++x)
                grid.pixels[std::size_t(y) * grid.width + x]
                    = output.picture ? output.picture(x, y) : 0;
        }
        // Mirroring has to come before the turning: with a quarter turn the two orders give
        // different pictures.
        if (output.shape.transform >= WL_OUTPUT_TRANSFORM_FLIPPED)
            grid = mirrored(grid);
        for (std::uint32_t turn = 0; turn < output.shape.transform % 4; ++turn)
            grid = turnedCounterClockwise(grid);
        return grid;
    }

    static std::uint32_t formatOf(const Output &output)
    {
        // The one format sendFrame() accepts for this output; XRGB8888 when the shape names none.
        return output.shape.format.value_or(std::uint32_t(WL_SHM_FORMAT_XRGB8888));
    }

    // Tells the client which buffers the session takes. The done event closes the set, so it must
    // come last; sent again after a change of size, the new set replaces the old one.
    void sendConstraints(Session *session)
    {
        if (session->sprite) {
            ext_image_copy_capture_session_v1_send_shm_format(
                session->resource, WL_SHM_FORMAT_ARGB8888);
            // An image of no size is offered as 1 by 1, since a client could not make a buffer of
            // size 0. sendSprite() applies the same minimum, and the two must agree.
            ext_image_copy_capture_session_v1_send_buffer_size(session->resource,
                std::uint32_t(std::max(sprite.width, 1)),
                std::uint32_t(std::max(sprite.height, 1)));
            ext_image_copy_capture_session_v1_send_done(session->resource);
            return;
        }
        const Output &output = *session->output;
        // An output for dmabufs only still gets its size and done event, but names no shared
        // memory format.
        if (!output.shape.dmabufOnly) {
            // These come ahead of the format that sendFrame() writes, so a client that simply
            // takes the first offer may pick one that is refused.
            for (const std::uint32_t format : output.shape.offeredFirst)
                ext_image_copy_capture_session_v1_send_shm_format(session->resource, format);
            ext_image_copy_capture_session_v1_send_shm_format(session->resource, formatOf(output));
        }
        ext_image_copy_capture_session_v1_send_buffer_size(session->resource,
            std::uint32_t(output.shape.width), std::uint32_t(output.shape.height));
        ext_image_copy_capture_session_v1_send_done(session->resource);
    }

    // Ends a frame so that pending() no longer counts it; a second answer to the same frame would
    // break the protocol. It leaves the session's owed flag alone, so a frame refused while one
    // was owed is still owed to the next capture.
    void finish(Frame *frame, bool failed, std::uint32_t reason = 0)
    {
        frame->finished = true;
        if (failed)
            ext_image_copy_capture_frame_v1_send_failed(frame->resource, reason);
    }

    // The pointer's image into a frame of its cursor session.
    void sendSprite(Frame *frame)
    {
        Session *session = frame->session;
        // The buffer is null when the client destroyed it after attaching it, and
        // wl_shm_buffer_get() gives null for one that is not shared memory. Both end as a failure
        // over the buffer constraints.
        wl_shm_buffer *shm = frame->buffer ? wl_shm_buffer_get(frame->buffer) : nullptr;
        if (!shm || wl_shm_buffer_get_width(shm) != std::max(sprite.width, 1)
            || wl_shm_buffer_get_height(shm) != std::max(sprite.height, 1)
            || wl_shm_buffer_get_format(shm) != WL_SHM_FORMAT_ARGB8888) {
            finish(frame, true, EXT_IMAGE_COPY_CAPTURE_FRAME_V1_FAILURE_REASON_BUFFER_CONSTRAINTS);
            return;
        }
        const std::size_t stride = std::size_t(wl_shm_buffer_get_stride(shm));
        // Between begin and end, libwayland handles the fault that arises if the client has shrunk
        // the file behind the pool. Reads and writes of the buffer's memory have to stay between
        // the two calls.
        wl_shm_buffer_begin_access(shm);
        auto *data = static_cast<std::uint8_t *>(wl_shm_buffer_get_data(shm));
        for (int y = 0; y < std::max(sprite.height, 1); ++y) {
            for (int x = 0; x < std::max(sprite.width, 1); ++x) {
                // Hyprland's image of the pointer is clear, whatever it draws.
                const std::uint32_t word = sprite.argb.empty() || hyprland
                    ? 0
                    : sprite.argb[std::size_t(y) * std::size_t(sprite.width) + std::size_t(x)];
                // The client chooses the stride, which may be larger than width times 4, so the
                // row's offset comes from the stride and not from the width.
                std::memcpy(data + std::size_t(y) * stride + std::size_t(x) * 4, &word, 4);
            }
        }
        wl_shm_buffer_end_access(shm);
        ext_image_copy_capture_frame_v1_send_transform(frame->resource, 0);
        ext_image_copy_capture_frame_v1_send_ready(frame->resource);
        frame->finished = true;
        // The next capture of this image now waits for setSprite().
        session->owed = false;
    }

    // The pointer's image over an output's buffer where its cursor sessions were told it is,
    // as a compositor that copies its framebuffer with a software cursor in it draws it.
    void drawSprite(const Output &output, std::uint8_t *data, std::size_t stride, bool bgr) const
    {
        for (int y = 0; y < sprite.height; ++y) {
            for (int x = 0; x < sprite.width; ++x) {
                // The pointer's position is that of the hotspot, not of the image's corner. With
                // the pointer at 10 and a hotspot of 3, the image's column 0 falls on 7.
                const int atX = output.pointerX - sprite.hotspotX + x;
                const int atY = output.pointerY - sprite.hotspotY + y;
                // Whatever part of the image hangs over an edge of the output is left out; without
                // this the write would fall outside the row or the buffer.
                if (atX < 0 || atY < 0 || atX >= output.shape.width || atY >= output.shape.height)
                    continue;
                const std::uint32_t over
                    = sprite.argb[std::size_t(y) * std::size_t(sprite.width) + std::size_t(x)];
                std::uint8_t *pixel = data + std::size_t(atY) * stride + std::size_t(atX) * 4;
                const unsigned alpha = over >> 24;
                for (int channel = 0; channel < 3; ++channel) {
                    // ARGB words: blue in the low byte; the buffer's bytes likewise, or red
                    // first where the format is a BGR one.
                    const unsigned from = over >> (8 * channel) & 0xff;
                    const int byte = bgr ? 2 - channel : channel;
                    // The colour is already multiplied by its alpha, so only the pixel beneath is
                    // scaled; adding 127 rounds to the nearest. With alpha 128, colour 64 over 200
                    // gives 64 + (200 * 127 + 127) / 255 = 64 + 100 = 164. The sum stays within a
                    // byte only while no channel exceeds its alpha. The fourth byte of the pixel
                    // is not touched.
                    pixel[byte] = std::uint8_t(from + (pixel[byte] * (255 - alpha) + 127) / 255);
                }
            }
        }
    }

    // Answers a frame, either with the picture and ready or with a failure; it is finished on
    // return in both cases. The caller makes sure that the frame was captured and not yet
    // answered. With scribble, the buffer holds a wrong picture for a moment first.
    void sendFrame(Frame *frame, bool scribble)
    {
        Session *session = frame->session;
        if (session->sprite) {
            sendSprite(frame);
            return;
        }
        const Output &output = *session->output;
        wl_shm_buffer *shm = frame->buffer ? wl_shm_buffer_get(frame->buffer) : nullptr;
        // Checked when the frame is sent and not when the buffer is attached, because the output
        // may have changed size in between.
        if (!shm || wl_shm_buffer_get_width(shm) != output.shape.width
            || wl_shm_buffer_get_height(shm) != output.shape.height
            || wl_shm_buffer_get_format(shm) != formatOf(output)) {
            finish(frame, true, EXT_IMAGE_COPY_CAPTURE_FRAME_V1_FAILURE_REASON_BUFFER_CONSTRAINTS);
            return;
        }
        const Grid grid = bufferPicture(output);
        const bool bgr = formatOf(output) == WL_SHM_FORMAT_XBGR8888
            || formatOf(output) == WL_SHM_FORMAT_ABGR8888;
        // The byte of no channel: opaque where it is alpha; where it is unused, a value no
        // channel has here, so that a reader taking it for one reads a wrong colour.
        const bool alpha = formatOf(output) == WL_SHM_FORMAT_ARGB8888
            || formatOf(output) == WL_SHM_FORMAT_ABGR8888;
        const std::uint32_t spare = alpha ? 0xff000000 : 0x5a000000;
        const std::size_t stride = std::size_t(wl_shm_buffer_get_stride(shm));
        wl_shm_buffer_begin_access(shm);
        auto *data = static_cast<std::uint8_t *>(wl_shm_buffer_get_data(shm));
        if (scribble) {
            // Magenta has the same value in RGB and BGR order, so it needs no conversion. A client
            // that reads the buffer before the ready event can see it.
            const std::uint32_t magenta = 0xffff00ff;
            for (int y = 0; y < grid.height; ++y) {
                for (int x = 0; x < grid.width; ++x)
                    std::memcpy(data + std::size_t(y) * stride + std::size_t(x) * 4, &magenta, 4);
            }
            // Sleeps on the loop's thread, so no other client is served meanwhile and the caller
            // of damage() waits too.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        for (int y = 0; y < grid.height; ++y) {
            for (int x = 0; x < grid.width; ++x) {
                std::uint32_t rgb = grid.at(x, y);
                // Swaps the outer two channels and keeps green: 0x112233 becomes 0x332211.
                if (bgr)
                    rgb = (rgb & 0xff) << 16 | (rgb & 0xff00) | (rgb >> 16 & 0xff);
                // The spare byte is only ORed in, so the picture must return its colours with the
                // top byte zero for the value to arrive unchanged.
                const std::uint32_t word = spare | rgb;
                std::memcpy(data + std::size_t(y) * stride + std::size_t(x) * 4, &word, 4);
            }
        }
        // Drawn after the picture, which would otherwise cover it. Only without a transform do the
        // buffer's coordinates match those of the upright image that drawSprite() puts down.
        if (output.shape.drawsCursor && output.pointerIn && output.shape.transform == 0)
            drawSprite(output, data, stride, bgr);
        wl_shm_buffer_end_access(shm);
        // The ready event must come last: it tells the client that the buffer is complete and that
        // no more events follow for this frame.
        ext_image_copy_capture_frame_v1_send_transform(frame->resource, output.shape.transform);
        ext_image_copy_capture_frame_v1_send_damage(
            frame->resource, 0, 0, output.shape.width, output.shape.height);
        ext_image_copy_capture_frame_v1_send_presentation_time(frame->resource, 0, 0, 0);
        ext_image_copy_capture_frame_v1_send_ready(frame->resource);
        frame->finished = true;
        // From here the next capture waits until damage() or resize() makes a frame due again.
        session->owed = false;
    }

    // True between a capture request that could not be answered at once and its answer. Only such
    // a frame may be passed to sendFrame() or finish() from the public methods.
    static bool pending(const Session *session)
    {
        return session->frame && session->frame->captured && !session->frame->finished;
    }

    // wl_seat
    static void setCursor(
        wl_client *, wl_resource *, std::uint32_t, wl_resource *, std::int32_t, std::int32_t)
    {
    }
    // The pointer object gets no events and nothing keeps track of it, hence no destroy function.
    // A client needs it to have something to name when it asks for a cursor session.
    static void getPointer(wl_client *client, wl_resource *seat, std::uint32_t id)
    {
        wl_resource *pointer = wl_resource_create(client, &wl_pointer_interface, 1, id);
        static const struct wl_pointer_interface implementation = { setCursor, destroyResource };
        wl_resource_set_implementation(
            pointer, &implementation, wl_resource_get_user_data(seat), nullptr);
    }
    // The seat never announces a keyboard or touch, so asking for one is the client's mistake and
    // ends its connection.
    static void getNothing(wl_client *client, wl_resource *, std::uint32_t id)
    {
        wl_client_post_implementation_error(client, "no keyboard or touch here (%u)", id);
    }
    static void bindSeat(wl_client *client, void *data, std::uint32_t version, std::uint32_t id)
    {
        auto *state = static_cast<State *>(data);
        static const struct wl_seat_interface implementation
            = { getPointer, getNothing, getNothing, destroyResource };
        wl_resource *seat
            = wl_resource_create(client, &wl_seat_interface, int(std::min(version, 5u)), id);
        // Takes the seat off the list when the client releases it or disconnects; setPointer()
        // would otherwise send to a destroyed resource.
        wl_resource_set_implementation(seat, &implementation, state, [](wl_resource *resource) {
            auto *owner = static_cast<State *>(wl_resource_get_user_data(resource));
            owner->seats.erase(std::find(owner->seats.begin(), owner->seats.end(), resource));
        });
        state->seats.push_back(seat);
        wl_seat_send_capabilities(seat, state->pointer ? WL_SEAT_CAPABILITY_POINTER : 0);
    }

    // wl_output
    static void bindOutput(wl_client *client, void *data, std::uint32_t version, std::uint32_t id)
    {
        auto *output = static_cast<Output *>(data);
        static const struct wl_output_interface implementation = { destroyResource };
        wl_resource *resource
            = wl_resource_create(client, &wl_output_interface, int(std::min(version, 3u)), id);
        wl_resource_set_implementation(resource, &implementation, output, nullptr);
        wl_output_send_geometry(resource, 0, 0, 0, 0, WL_OUTPUT_SUBPIXEL_UNKNOWN, "Vantil",
            "Played", std::int32_t(output->shape.transform));
        wl_output_send_mode(
            resource, WL_OUTPUT_MODE_CURRENT, output->shape.width, output->shape.height, 60000);
        // The scale and done events exist from version 2 of wl_output on, and a client bound to
        // version 1 must not be sent them.
        if (version >= 2) {
            wl_output_send_scale(resource, output->shape.scale);
            wl_output_send_done(resource);
        }
    }

    // zxdg_output_manager_v1
    static void getXdgOutput(
        wl_client *client, wl_resource *manager, std::uint32_t id, wl_resource *outputResource)
    {
        const auto *output = static_cast<const Output *>(wl_resource_get_user_data(outputResource));
        static const struct zxdg_output_v1_interface implementation = { destroyResource };
        wl_resource *resource = wl_resource_create(
            client, &zxdg_output_v1_interface, wl_resource_get_version(manager), id);
        wl_resource_set_implementation(resource, &implementation, nullptr, nullptr);
        zxdg_output_v1_send_logical_position(
            resource, output->shape.logicalX, output->shape.logicalY);
        zxdg_output_v1_send_logical_size(
            resource, output->shape.logicalWidth, output->shape.logicalHeight);
        zxdg_output_v1_send_done(resource);
    }

    // Reached in Hyprland mode only, as the constructor creates this global in no other.
    static void bindOutputManager(
        wl_client *client, void *data, std::uint32_t version, std::uint32_t id)
    {
        static const struct zxdg_output_manager_v1_interface implementation
            = { destroyResource, getXdgOutput };
        wl_resource *manager
            = wl_resource_create(client, &zxdg_output_manager_v1_interface, int(version), id);
        wl_resource_set_implementation(manager, &implementation, data, nullptr);
    }

    // One of Hyprland's own globals, which names it; the reader binds none of them.
    static void bindNothing(wl_client *, void *, std::uint32_t, std::uint32_t) { }

    // ext_output_image_capture_source_manager_v1
    static void createSource(
        wl_client *client, wl_resource *manager, std::uint32_t id, wl_resource *output)
    {
        static const struct ext_image_capture_source_v1_interface implementation
            = { destroyResource };
        wl_resource *source = wl_resource_create(
            client, &ext_image_capture_source_v1_interface, wl_resource_get_version(manager), id);
        // The source is nothing but a handle on the output. Sessions copy the pointer out of it,
        // so a client may destroy the source while they go on.
        wl_resource_set_implementation(
            source, &implementation, wl_resource_get_user_data(output), nullptr);
    }
    static void bindSourceManager(
        wl_client *client, void *data, std::uint32_t version, std::uint32_t id)
    {
        static const struct ext_output_image_capture_source_manager_v1_interface implementation
            = { createSource, destroyResource };
        wl_resource *manager = wl_resource_create(
            client, &ext_output_image_capture_source_manager_v1_interface, int(version), id);
        wl_resource_set_implementation(manager, &implementation, data, nullptr);
    }

    // ext_image_copy_capture_frame_v1
    static Frame *frameOf(wl_resource *resource)
    {
        return static_cast<Frame *>(wl_resource_get_user_data(resource));
    }
    static void attachBuffer(wl_client *, wl_resource *resource, wl_resource *buffer)
    {
        Frame *frame = frameOf(resource);
        // A buffer attached earlier has to be let go first: adding a listener that is still linked
        // would damage the list of the old buffer.
        if (frame->buffer)
            wl_list_remove(&frame->bufferGone.link);
        frame->buffer = buffer;
        frame->bufferGone.notify = [](wl_listener *listener, void *) {
            // Finds the Frame from the address of the listener inside it, so bufferGone must
            // remain a direct member of Frame.
            Frame *owner = wl_container_of(listener, owner, bufferGone);
            owner->buffer = nullptr;
            wl_list_remove(&owner->bufferGone.link);
        };
        wl_resource_add_destroy_listener(buffer, &frame->bufferGone);
    }
    // Only checks the rectangle. The damage is not stored, since sendFrame() writes the whole
    // buffer every time.
    static void damageBuffer(wl_client *, wl_resource *resource, std::int32_t x, std::int32_t y,
        std::int32_t width, std::int32_t height)
    {
        if (x < 0 || y < 0 || width <= 0 || height <= 0)
            wl_resource_post_error(resource,
                EXT_IMAGE_COPY_CAPTURE_FRAME_V1_ERROR_INVALID_BUFFER_DAMAGE, "invalid damage");
    }
    // Asks for the frame to be filled. Asking twice or without a buffer is a protocol error, which
    // ends the client's connection; a session that is stopped or gone only fails the frame.
    static void capture(wl_client *, wl_resource *resource)
    {
        Frame *frame = frameOf(resource);
        if (frame->captured) {
            wl_resource_post_error(
                resource, EXT_IMAGE_COPY_CAPTURE_FRAME_V1_ERROR_ALREADY_CAPTURED, "captured twice");
            return;
        }
        if (!frame->buffer) {
            wl_resource_post_error(
                resource, EXT_IMAGE_COPY_CAPTURE_FRAME_V1_ERROR_NO_BUFFER, "no buffer");
            return;
        }
        // Set before anything is sent, and kept also when the frame stays unanswered, as this is
        // what makes pending() true.
        frame->captured = true;
        Session *session = frame->session;
        if (!session || session->stopped) {
            frame->state->finish(
                frame, true, EXT_IMAGE_COPY_CAPTURE_FRAME_V1_FAILURE_REASON_STOPPED);
            return;
        }
        // When nothing is owed, or the pointer's image is held back, no event goes out. The frame
        // is left pending and a later call of damage() or setSprite() picks it up.
        if (session->owed && !(session->sprite && frame->state->spritesHeld))
            frame->state->sendFrame(frame, false);
    }
    static void frameDestroyed(wl_resource *resource)
    {
        Frame *frame = frameOf(resource);
        if (frame->session)
            frame->session->frame = nullptr;
        // The buffer lives on without the frame, and its destroy signal would otherwise call into
        // deleted memory.
        if (frame->buffer)
            wl_list_remove(&frame->bufferGone.link);
        delete frame;
    }

    // ext_image_copy_capture_session_v1
    static void createFrame(wl_client *client, wl_resource *resource, std::uint32_t id)
    {
        auto *session = static_cast<Session *>(wl_resource_get_user_data(resource));
        // The earlier frame must have been destroyed, not merely finished, since only
        // frameDestroyed() clears this pointer.
        if (session->frame) {
            wl_resource_post_error(resource,
                EXT_IMAGE_COPY_CAPTURE_SESSION_V1_ERROR_DUPLICATE_FRAME, "a frame is there");
            return;
        }
        static const struct ext_image_copy_capture_frame_v1_interface implementation
            = { destroyResource, attachBuffer, damageBuffer, capture };
        auto *frame = new Frame;
        frame->state = session->output->state;
        frame->session = session;
        frame->resource = wl_resource_create(client, &ext_image_copy_capture_frame_v1_interface,
            wl_resource_get_version(resource), id);
        wl_resource_set_implementation(frame->resource, &implementation, frame, frameDestroyed);
        session->frame = frame;
        ++session->made;
    }
    static void sessionDestroyed(wl_resource *resource)
    {
        auto *session = static_cast<Session *>(wl_resource_get_user_data(resource));
        if (session->frame)
            session->frame->session = nullptr;
        // Must choose the same list as the function that made the session, because the result of
        // find() is erased without a check.
        auto &sessions
            = session->sprite ? session->output->state->spriteSessions : session->output->sessions;
        sessions.erase(std::find(sessions.begin(), sessions.end(), session));
        if (session->cursor)
            session->cursor->image = nullptr;
        delete session;
    }
    // Makes a session on an output's picture and enters it in the output's list. The caller still
    // has to send the first event, either the constraints or stopped.
    static Session *makeSession(wl_client *client, int version, std::uint32_t id, Output *output)
    {
        static const struct ext_image_copy_capture_session_v1_interface implementation
            = { createFrame, destroyResource };
        auto *session = new Session;
        session->output = output;
        session->resource
            = wl_resource_create(client, &ext_image_copy_capture_session_v1_interface, version, id);
        wl_resource_set_implementation(
            session->resource, &implementation, session, sessionDestroyed);
        output->sessions.push_back(session);
        return session;
    }

    // ext_image_copy_capture_cursor_session_v1: the cursor's own image, as a session of its
    // own whose frames hold the sprite.
    static void getCursorCapture(wl_client *client, wl_resource *resource, std::uint32_t id)
    {
        auto *cursor = static_cast<Cursor *>(wl_resource_get_user_data(resource));
        static const struct ext_image_copy_capture_session_v1_interface implementation
            = { createFrame, destroyResource };
        auto *session = new Session;
        session->output = cursor->output;
        // Steers the requests from here on: sendConstraints(), sendFrame() and sessionDestroyed()
        // each branch on it.
        session->sprite = true;
        session->cursor = cursor;
        session->resource = wl_resource_create(client, &ext_image_copy_capture_session_v1_interface,
            wl_resource_get_version(resource), id);
        wl_resource_set_implementation(
            session->resource, &implementation, session, sessionDestroyed);
        cursor->image = session;
        State *state = cursor->output->state;
        state->spriteSessions.push_back(session);
        state->sendConstraints(session);
    }
    static void cursorDestroyed(wl_resource *resource)
    {
        auto *cursor = static_cast<Cursor *>(wl_resource_get_user_data(resource));
        // The session of the image may outlive its cursor session and go on giving frames, but
        // must not write to the deleted cursor when it ends.
        if (cursor->image)
            cursor->image->cursor = nullptr;
        auto &cursors = cursor->output->cursors;
        cursors.erase(std::find(cursors.begin(), cursors.end(), cursor));
        delete cursor;
    }

    // ext_image_copy_capture_manager_v1
    static void createSession(wl_client *client, wl_resource *manager, std::uint32_t id,
        wl_resource *source, std::uint32_t options)
    {
        auto *output = static_cast<Output *>(wl_resource_get_user_data(source));
        // The reader draws no cursor: one painted in would be the pointer's own pixel.
        if (options != 0) {
            wl_resource_post_error(manager, EXT_IMAGE_COPY_CAPTURE_MANAGER_V1_ERROR_INVALID_OPTION,
                "this compositor paints no cursors");
            return;
        }
        Session *session = makeSession(client, wl_resource_get_version(manager), id, output);
        // The client has already given the new object an id, so the session is created in any case
        // and then stopped. An output that was only stopped, not removed, takes new sessions as
        // usual.
        if (output->gone) {
            session->stopped = true;
            ext_image_copy_capture_session_v1_send_stopped(session->resource);
            return;
        }
        output->state->sendConstraints(session);
    }
    static void createCursorSession(wl_client *client, wl_resource *manager, std::uint32_t id,
        wl_resource *source, wl_resource *)
    {
        static const struct ext_image_copy_capture_cursor_session_v1_interface implementation
            = { destroyResource, getCursorCapture };
        auto *cursor = new Cursor;
        cursor->output = static_cast<Output *>(wl_resource_get_user_data(source));
        cursor->resource
            = wl_resource_create(client, &ext_image_copy_capture_cursor_session_v1_interface,
                wl_resource_get_version(manager), id);
        wl_resource_set_implementation(cursor->resource, &implementation, cursor, cursorDestroyed);
        cursor->output->cursors.push_back(cursor);
        const Sprite &sprite = cursor->output->state->sprite;
        // Until setSprite() has supplied an image there is no hotspot to tell; the call that
        // supplies it tells the sessions already there.
        if (!sprite.argb.empty())
            ext_image_copy_capture_cursor_session_v1_send_hotspot(
                cursor->resource, sprite.hotspotX, sprite.hotspotY);
    }
    static void bindCaptureManager(
        wl_client *client, void *data, std::uint32_t version, std::uint32_t id)
    {
        static const struct ext_image_copy_capture_manager_v1_interface implementation
            = { createSession, createCursorSession, destroyResource };
        wl_resource *manager = wl_resource_create(
            client, &ext_image_copy_capture_manager_v1_interface, int(version), id);
        wl_resource_set_implementation(manager, &implementation, data, nullptr);
    }
};

// Sets up the display, its globals and the wake-up, but no thread or socket, so no client can
// connect before start(). Without capture, the two capture globals are absent and a client finds a
// compositor that lacks the protocol.
CaptureCompositor::CaptureCompositor(bool capture, bool hyprland)
    : state(std::make_unique<State>())
{
    display = wl_display_create();
    state->display = display;
    state->hyprland = hyprland;
    if (hyprland) {
        // Has a name but no requests or events; it is there only to be seen in the registry.
        static const wl_interface surfaceManager
            = { "hyprland_surface_manager_v1", 1, 0, nullptr, 0, nullptr };
        wl_global_create(display, &surfaceManager, 1, nullptr, State::bindNothing);
        wl_global_create(
            display, &zxdg_output_manager_v1_interface, 1, state.get(), State::bindOutputManager);
    }
    wl_display_init_shm(display);
    // libwayland offers ARGB8888 and XRGB8888 by itself. A client that makes a buffer in another
    // format not added here gets a protocol error from wl_shm.
    wl_display_add_shm_format(display, WL_SHM_FORMAT_XBGR8888);
    wl_display_add_shm_format(display, WL_SHM_FORMAT_ABGR8888);
    wl_display_add_shm_format(display, WL_SHM_FORMAT_RGB888);
    wl_global_create(display, &wl_seat_interface, 5, state.get(), State::bindSeat);
    if (capture) {
        wl_global_create(display, &ext_image_copy_capture_manager_v1_interface, 1, state.get(),
            State::bindCaptureManager);
        wl_global_create(display, &ext_output_image_capture_source_manager_v1_interface, 1,
            state.get(), State::bindSourceManager);
    }
    // Non-blocking, so that a read with nothing to take returns at once and cannot hold up the
    // loop.
    wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    wakeSource = wl_event_loop_add_fd(
        wl_display_get_event_loop(display), wake, WL_EVENT_READABLE, onWake, this);
}

// Stops the loop before taking anything down, since the display may not be used from two threads.
// Also works when start() was never called or failed, as there is then no thread to join.
CaptureCompositor::~CaptureCompositor()
{
    if (thread.joinable()) {
        // Cleared in a task: this wakes the loop from its endless wait, and the flag is written on
        // the thread that reads it.
        run([this] { running = false; });
        thread.join();
    }
    // Destroys the clients' resources while State is still there, because their destroy functions
    // work on its lists. The wake source goes before the display that owns its event loop, and the
    // descriptor after the source that watches it.
    wl_display_destroy_clients(display);
    wl_event_source_remove(wakeSource);
    wl_display_destroy(display);
    close(wake);
}

// Opens the socket and starts the loop. The socket is added before the thread exists, so a client
// can connect as soon as this returns true; on false no thread was started.
bool CaptureCompositor::start(const std::string &socket)
{
    if (wl_display_add_socket(display, socket.c_str()) != 0)
        return false;
    thread = std::thread([this] {
        wl_event_loop *loop = wl_display_get_event_loop(display);
        while (running) {
            // The dispatch below waits without a time limit, so events queued in the last round
            // have to be written out first or a client might wait for them indefinitely.
            wl_display_flush_clients(display);
            wl_event_loop_dispatch(loop, -1);
        }
    });
    return true;
}

// Runs on the loop's thread when run() has written to the eventfd. One read takes the whole count,
// so several writes may lead to a single call; for that reason it runs every task in the list and
// not just one.
int CaptureCompositor::onWake(int fd, std::uint32_t, void *data)
{
    auto *compositor = static_cast<CaptureCompositor *>(data);
    std::uint64_t count = 0;
    if (read(fd, &count, sizeof count) < 0) {
        // Woken by a task that another wake-up already took: nothing to read.
    }
    std::vector<std::pair<std::function<void()>, std::promise<void>>> due;
    {
        std::lock_guard<std::mutex> lock(compositor->tasksMutex);
        // Takes the tasks out under the lock but runs them without it, so other threads can queue
        // more meanwhile. Those bring their own wake-up.
        due.swap(compositor->tasks);
    }
    for (auto &[task, done] : due) {
        task();
        // Releases the caller in run() only after its task is done. From then on, the local
        // variables that the task refers to may be gone.
        done.set_value();
    }
    return 0;
}

// Runs the task on the loop's thread and returns when it has finished, which is why callers can
// capture their locals by reference. Events sent by the task are queued by then, but may not have
// reached the client. Must not be called from a task or a request handler: the loop would wait for
// itself.
void CaptureCompositor::run(std::function<void()> task)
{
    std::future<void> done;
    {
        std::lock_guard<std::mutex> lock(tasksMutex);
        tasks.emplace_back(std::move(task), std::promise<void>());
        // Fetched under the lock, since once it is released the loop may swap the list away and
        // the task would no longer be at its back.
        done = tasks.back().second.get_future();
    }
    const std::uint64_t one = 1;
    if (write(wake, &one, sizeof one) < 0) {
        // An eventfd's counter does not fill up with these few: this cannot fail.
    }
    done.wait();
}

// Announces a new output, also to clients already connected, and returns the index by which the
// other methods know it. Indexes count up from 0 and are not reused.
int CaptureCompositor::addOutput(const CapturedOutput &shape, Picture picture)
{
    int index = 0;
    run([&] {
        auto output = std::make_unique<State::Output>();
        output->state = state.get();
        output->shape = shape;
        output->picture = std::move(picture);
        output->global
            = wl_global_create(display, &wl_output_interface, 3, output.get(), State::bindOutput);
        state->outputs.push_back(std::move(output));
        index = int(state->outputs.size()) - 1;
    });
    return index;
}

// Stops the sessions first, so that clients hear of the end through their sessions as well as
// through the loss of the global.
void CaptureCompositor::removeOutput(int index)
{
    stop(index);
    run([&] {
        State::Output &output = *state->outputs[std::size_t(index)];
        output.gone = true;
        wl_global_destroy(output.global);
        output.global = nullptr;
    });
}

void CaptureCompositor::setPointer(bool present)
{
    run([&] {
        state->pointer = present;
        for (wl_resource *seat : state->seats)
            wl_seat_send_capabilities(seat, present ? WL_SEAT_CAPABILITY_POINTER : 0);
    });
}

// Only changes what later frames show. A capture already waiting is not answered until damage() is
// called.
void CaptureCompositor::paint(int index, Picture picture)
{
    run([&] { state->outputs[std::size_t(index)]->picture = std::move(picture); });
}

// Sends nothing by itself; the next frame is drawn with the new transform and carries it in its
// transform event. The buffer keeps its size, so a quarter turn changes the shape of the picture
// asked for instead.
void CaptureCompositor::turn(int index, std::uint32_t transform)
{
    run([&] { state->outputs[std::size_t(index)]->shape.transform = transform; });
}

void CaptureCompositor::drawCursor(int index, bool draws)
{
    run([&] { state->outputs[std::size_t(index)]->shape.drawsCursor = draws; });
}

// Answers each waiting capture with a new frame, and notes for the other sessions that their next
// capture is to be answered at once. Scribbling applies only to the captures waiting now, since
// capture() sends an owed frame without it.
void CaptureCompositor::damage(int index, bool scribble)
{
    run([&] {
        for (State::Session *session : state->outputs[std::size_t(index)]->sessions) {
            if (State::pending(session))
                state->sendFrame(session->frame, scribble);
            else
                session->owed = true;
        }
    });
}

// A waiting capture has a buffer of the old size and is failed before the new constraints go out.
// The session is then owed a frame, so a capture with a buffer of the new size needs no damage
// first.
void CaptureCompositor::resize(int index, int width, int height)
{
    run([&] {
        State::Output &output = *state->outputs[std::size_t(index)];
        output.shape.width = width;
        output.shape.height = height;
        for (State::Session *session : output.sessions) {
            if (State::pending(session))
                state->finish(session->frame, true,
                    EXT_IMAGE_COPY_CAPTURE_FRAME_V1_FAILURE_REASON_BUFFER_CONSTRAINTS);
            session->owed = true;
            state->sendConstraints(session);
        }
    });
}

// Fails the waiting captures only; the sessions go on. Nothing becomes owed, so a client that
// tries again waits until the next damage().
void CaptureCompositor::fail(int index, std::uint32_t reason)
{
    run([&] {
        for (State::Session *session : state->outputs[std::size_t(index)]->sessions) {
            if (State::pending(session))
                state->finish(session->frame, true, reason);
        }
    });
}

// Fails what is waiting, then ends the sessions. A session hears of it once, however often this is
// called, and its later captures fail in capture().
void CaptureCompositor::stop(int index)
{
    run([&] {
        for (State::Session *session : state->outputs[std::size_t(index)]->sessions) {
            if (State::pending(session))
                state->finish(
                    session->frame, true, EXT_IMAGE_COPY_CAPTURE_FRAME_V1_FAILURE_REASON_STOPPED);
            if (!session->stopped)
                ext_image_copy_capture_session_v1_send_stopped(session->resource);
            session->stopped = true;
        }
    });
}

// Marks the pointer as present even when no cursor session is there, since drawSprite() depends on
// the mark too. cursorEvents counts one for each session told.
void CaptureCompositor::enter(int index)
{
    run([&] {
        state->outputs[std::size_t(index)]->pointerIn = true;
        for (State::Cursor *cursor : state->outputs[std::size_t(index)]->cursors) {
            ext_image_copy_capture_cursor_session_v1_send_enter(cursor->resource);
            ++cursorEvents;
        }
    });
}

void CaptureCompositor::leave(int index)
{
    run([&] {
        state->outputs[std::size_t(index)]->pointerIn = false;
        for (State::Cursor *cursor : state->outputs[std::size_t(index)]->cursors) {
            ext_image_copy_capture_cursor_session_v1_send_leave(cursor->resource);
            ++cursorEvents;
        }
    });
}

// Stores the place before telling the sessions, so that a cursor drawn into the picture is where
// they were told it is.
void CaptureCompositor::position(int index, int x, int y)
{
    run([&] {
        state->outputs[std::size_t(index)]->pointerX = x;
        state->outputs[std::size_t(index)]->pointerY = y;
        for (State::Cursor *cursor : state->outputs[std::size_t(index)]->cursors) {
            ext_image_copy_capture_cursor_session_v1_send_position(cursor->resource, x, y);
            ++cursorEvents;
        }
    });
}

// Enter and position go out in one task, so the loop handles no client request between them, as it
// might between a call of enter() and one of position().
void CaptureCompositor::enterAt(int index, int x, int y)
{
    run([&] {
        State::Output &output = *state->outputs[std::size_t(index)];
        output.pointerIn = true;
        output.pointerX = x;
        output.pointerY = y;
        for (State::Cursor *cursor : state->outputs[std::size_t(index)]->cursors) {
            ext_image_copy_capture_cursor_session_v1_send_enter(cursor->resource);
            ext_image_copy_capture_cursor_session_v1_send_position(cursor->resource, x, y);
            cursorEvents += 2;
        }
    });
}

// Leaves captures of the pointer's image pending, even the first one of a session, until
// setSprite() lifts the hold.
void CaptureCompositor::holdSprites()
{
    // Before start() there is no thread to run it on, and nothing else touches the state.
    if (!thread.joinable()) {
        state->spritesHeld = true;
        return;
    }
    run([&] { state->spritesHeld = true; });
}

// Replaces the pointer's image and ends the hold of holdSprites(). Unless empty, argb must have
// width times height words, as the drawing code reads it unchecked.
void CaptureCompositor::setSprite(
    int width, int height, int hotspotX, int hotspotY, std::vector<std::uint32_t> argb)
{
    run([&] {
        state->spritesHeld = false;
        State::Sprite &sprite = state->sprite;
        // Compared before the assignment below overwrites the old size.
        const bool resized = width != sprite.width || height != sprite.height;
        sprite = State::Sprite { width, height, hotspotX, hotspotY, std::move(argb) };
        for (const auto &output : state->outputs) {
            for (State::Cursor *cursor : output->cursors)
                ext_image_copy_capture_cursor_session_v1_send_hotspot(
                    cursor->resource, hotspotX, hotspotY);
        }
        for (State::Session *session : state->spriteSessions) {
            // With a new size, a waiting buffer no longer fits: its frame fails and new
            // constraints follow, as in resize(). With the same size, a waiting frame is filled at
            // once and the other sessions are owed one.
            if (resized) {
                if (State::pending(session))
                    state->finish(session->frame, true,
                        EXT_IMAGE_COPY_CAPTURE_FRAME_V1_FAILURE_REASON_BUFFER_CONSTRAINTS);
                session->owed = true;
                state->sendConstraints(session);
            } else if (State::pending(session)) {
                state->sendFrame(session->frame, false);
            } else {
                session->owed = true;
            }
        }
    });
}

// Adds up the sessions that exist now; the count of a session goes with it when the client
// destroys it.
int CaptureCompositor::spriteFramesMade()
{
    int made = 0;
    run([&] {
        for (const State::Session *session : state->spriteSessions)
            made += session->made;
    });
    return made;
}

// Drops every client. The destroy functions empty the lists of seats, sessions and cursors, while
// the outputs, globals and socket stay, so a client can connect again.
void CaptureCompositor::disconnect()
{
    run([&] { wl_display_destroy_clients(display); });
}

// Read in a task because the loop's thread does the counting; the result covers the calls that
// returned before this one.
int CaptureCompositor::cursorEventsSent()
{
    int count = 0;
    run([&] { count = cursorEvents; });
    return count;
}

// Counts the captures that wait for an answer, so a caller can tell whether damage() would send a
// frame now or only make one due.
int CaptureCompositor::pendingCaptures(int index)
{
    int count = 0;
    run([&] {
        for (const State::Session *session : state->outputs[std::size_t(index)]->sessions)
            count += State::pending(session) ? 1 : 0;
    });
    return count;
}

// Covers the output's living sessions only, and not those of the pointer's image, which
// spriteFramesMade() counts.
int CaptureCompositor::framesMade(int index)
{
    int count = 0;
    run([&] {
        for (const State::Session *session : state->outputs[std::size_t(index)]->sessions)
            count += session->made;
    });
    return count;
}

// The number of cursor sessions now open on the output, whether or not their image was asked for.
int CaptureCompositor::cursorSessions(int index)
{
    int count = 0;
    run([&] { count = int(state->outputs[std::size_t(index)]->cursors.size()); });
    return count;
}
