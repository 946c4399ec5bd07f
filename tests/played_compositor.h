// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// A Wayland compositor's screen cast as the screen cast reader meets it, played by a test
// without any desktop: a PipeWire daemon of the test's own (in a runtime folder of its own),
// one video stream per monitor produced as GNOME's mutter and KDE's kwin produce theirs
// (pw_stream as a driving producer, shared memory buffers with Header, Cursor and, where
// asked, VideoCrop metadata), and the links that a session manager would make from each
// stream to the reader's. The reader gets a connected socket and the nodes, as the portal
// hands them over.
//
// A monitor's picture is known to the pixel (expectedColor()); the pointer is moved on the
// desktop, and each monitor's stream then says where it is as the desktop's compositor says
// it, in that monitor's own pixels.
#ifndef VANTIL_TESTS_PLAYED_COMPOSITOR_H
#define VANTIL_TESTS_PLAYED_COMPOSITOR_H

#include "platform/screencast.h"

#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct pw_context;
struct pw_core;
struct pw_registry;
struct pw_thread_loop;

// Whose cursor metadata the compositor sends. mutter marks the cursor valid on every
// monitor its sprite overlaps, also where the pointer itself is outside (a place outside the
// stream then), reports on every monitor at every move, and marks a report invalid (id 0)
// without touching its place, which is left as the buffer last held it; kwin reports only
// on the monitor the pointer is on, and once more, as id 0 at (-1, -1), on the one it
// leaves. Quiet tells only the monitor the pointer is on, never the one it has left, whose
// buffers go on saying the place it last had: the shape that a lost report leaves (a stream
// connected anew, a compositor without a free buffer), repeated. kwin 6.3 (Kde6) marks the cursor
// valid where its sprite overlaps a monitor, as mutter does, but reports only to those monitors
// and, once, as id 0 with the place left as it was, to the one the sprite has left; it puts the
// hotspot in every report, where mutter sends it only with a new bitmap.
enum class Desktop { Gnome, Kde, Kde6, Quiet };

// The pointer's image that the cursor metadata carries (sent when it changes, as both
// compositors send it): none; an arrow whose tip, the hotspot, is opaque (Breeze's and
// Adwaita's are); a cross-hair whose middle, the hotspot, is clear.
enum class Pointer { None, Arrow, CrossHair };

struct PlayedMonitor
{
    // On the desktop, in logical units; the stream's pixels are these times scale.
    QRect logical;
    double scale = 1.0;
    // Whether the portal gives the stream's position (KDE Plasma 5.27's does not).
    bool positioned = true;
    // The video formats offered, the first preferred (spa_video_format).
    std::vector<std::uint32_t> formats;
    int padding = 0; // bytes at the end of each row beyond the picture
    int buffers = 16;
    int cursorBitmap = 256; // the side of the cursor metadata's bitmap
    // The part of each frame that holds the picture (SPA_META_VideoCrop), in the stream's
    // pixels; empty: no crop metadata.
    QRect crop;
    bool sendsPicture = true; // false: only cursor buffers, never a frame
    // How many times it starts streaming without recording a frame (a first frame missed).
    int missedStarts = 0;
    // How it marks a buffer with no video: chunk size 0, the corrupted flag, or both (as
    // mutter and kwin do).
    bool cursorOnlySizeZero = true;
    bool cursorOnlyCorrupted = true;
    // Whether its frames have the pointer's image drawn into them, under the pointer (kwin
    // rendering in software, a compositor without a hardware cursor plane).
    bool drawsPointer = false;
};

class PlayedCompositor
{
public:
    explicit PlayedCompositor(Desktop desktop);
    ~PlayedCompositor();

    PlayedCompositor(const PlayedCompositor &) = delete;
    PlayedCompositor &operator=(const PlayedCompositor &) = delete;

    // The daemon and the compositor's connection to it; false, with *error, if either fails.
    bool start(QString *error);
    // A monitor's stream, producing as soon as the reader links to it.
    void addMonitor(const PlayedMonitor &monitor);
    // Every monitor's node is known.
    bool nodesKnown();
    // As the portal's Start and OpenPipeWireRemote give them.
    std::vector<screencast::Stream> portalStreams();
    int openRemote();

    // How many of the monitors stream to a reader now; whether this one does.
    int streaming();
    bool isStreaming(int monitor);
    // Buffers that could not be sent because the reader held every one: a reader that never
    // gives its buffers back.
    int starved();

    // The pointer's image from now on; each stream sends it with its next report.
    void setPointer(Pointer image);
    // The image that frames are drawn with, where they carry the pointer, while it is not
    // yet the one the reports send (kwin's frame still shows the old one as the new one is
    // sent); none: the reports' own.
    void setDrawnPointer(std::optional<Pointer> image);
    // The place of the desktop that frames are drawn with the pointer at, while the reports
    // give a later one (kwin's frame drawn before the latest moves); none: the reports' own.
    void setDrawnPlace(std::optional<QPointF> place);

    // The pointer to this place of the desktop, in logical units (perhaps between pixels, as
    // fractional scaling places it); each monitor's stream says so as the compositor would
    // (in a buffer of its own, without video), rounding to its own pixels, the monitor that
    // has the pointer first and its neighbours after. Returns how many reports were sent.
    int movePointer(QPointF to);
    // The pointer to this place with no report yet; report() then sends one monitor's, so
    // that a test orders them (the monitor the pointer leaves first, say).
    void placePointer(QPointF to);
    bool report(int monitor);
    // A new frame on every monitor that sends pictures, of the picture of this generation,
    // each with the pointer's report. Returns how many reports were sent.
    int sendFrames(int generation);
    // A new frame on one monitor only.
    int sendFrame(int monitor, int generation);
    // Buffers marked corrupted in their header (as newer mutter and kwin mark one they could
    // not fill), each with a frame of generation 999 that must never be shown and the
    // pointer's report; how many went out (none where no buffer is free).
    int sendCorrupted(int monitor, int count);
    // The monitor's video anew, at this scale and in these formats: the stream is
    // negotiated again, and its buffers made anew, as when a monitor's mode changes. Without
    // frameOnStart no frame is recorded when the stream runs again (until one is sent).
    void reformat(
        int monitor, double scale, const std::vector<std::uint32_t> &formats, bool frameOnStart);
    // How many times the monitor's stream has taken a format.
    int negotiations(int monitor);
    // The monitor's stream paused (as when the compositor stops it for a while) or running.
    void setActive(int monitor, bool active);

    // The COLORREF that monitor shows at x, y of its own pixels in frames of generation.
    static std::uint32_t expectedColor(int monitor, int generation, int x, int y);
    // Where on its stream (its own pixels) the pointer at desktop lies, and on which
    // monitor; false if on none.
    bool pixelUnder(QPointF at, int *monitor, QPoint *place) const;

private:
    struct Stream;
    friend struct ProducerEvents;

    bool sendBuffer(Stream *stream, bool video, int generation, bool corrupted = false);
    void drawPointer(Stream *stream, std::uint8_t *bytes) const;

    Desktop style;
    QTemporaryDir runtime;
    QProcess daemon;
    pw_thread_loop *loop = nullptr;
    pw_context *context = nullptr;
    pw_core *core = nullptr;
    pw_registry *registry = nullptr;
    struct Hooks;
    std::unique_ptr<Hooks> hooks;
    std::vector<std::unique_ptr<Stream>> streams;
    QPointF pointer { -1000, -1000 };
    std::optional<QPointF> drawnPlace;
    Pointer pointerImage = Pointer::None;
    std::optional<Pointer> drawnImage;
    int pointerSerial = 0; // counts the changes of the image
    int generationShown = 0;
    int starvedBuffers = 0;
};

#endif
