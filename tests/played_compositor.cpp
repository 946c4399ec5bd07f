// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

#include "played_compositor.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTest>

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace {

// Only what streams of video between two clients need: no devices, no D-Bus, no real-time.
// Without the access module a client is given no permission at all, not even on the core.
const char daemonConfig[] = R"(context.properties = {
    core.daemon = true
    core.name = pipewire-0
    support.dbus = false
    link.max-buffers = 16
}
context.spa-libs = {
    support.* = support/libspa-support
}
context.modules = [
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-link-factory }
    { name = libpipewire-module-access }
]
)";

// mutter's cursor sprite as its screen cast measures it: 24 pixels square, the hot spot near
// the top left corner.
constexpr double spriteSize = 24;
constexpr double spriteHotspot = 2;

// What fills the bytes of a pixel that no channel uses, and every byte of a buffer that
// carries no video: a reader that reads either shows it.
constexpr std::uint8_t padByte = 0x5a;
constexpr std::uint8_t junkByte = 0xa5;

// Where red, green, blue and the unused byte (-1: none) lie in a pixel of each format, and
// its size.
struct Bytes
{
    int red;
    int green;
    int blue;
    int unused;
    int size = 4;
};

// The offsets are places in memory, in the order SPA's names give, not shifts within a word. Alpha
// counts as the unused byte, so it is filled with padByte and not with an opaque value. A format
// not listed, the unknown one before negotiation included, is taken as BGRx.
Bytes bytesOf(std::uint32_t format)
{
    switch (format) {
    case SPA_VIDEO_FORMAT_RGBx:
    case SPA_VIDEO_FORMAT_RGBA:
        return Bytes { 0, 1, 2, 3 };
    case SPA_VIDEO_FORMAT_xRGB:
    case SPA_VIDEO_FORMAT_ARGB:
        return Bytes { 1, 2, 3, 0 };
    case SPA_VIDEO_FORMAT_xBGR:
    case SPA_VIDEO_FORMAT_ABGR:
        return Bytes { 3, 2, 1, 0 };
    // kwin's RGB888 and BGR888: three bytes a pixel.
    case SPA_VIDEO_FORMAT_RGB:
        return Bytes { 0, 1, 2, -1, 3 };
    case SPA_VIDEO_FORMAT_BGR:
        return Bytes { 2, 1, 0, -1, 3 };
    default: // BGRx, BGRA
        return Bytes { 2, 1, 0, 3 };
    }
}

// The pointer's image, straight RGBA, and its hotspot.
struct PointerImage
{
    int width = 0;
    int height = 0;
    QPoint hotspot;
    std::vector<std::uint8_t> rgba;

    // Sets one grey pixel. The place is not checked, so x and y must lie within the image: in the
    // arrow, 14 wide, x 2 and y 3 give byte (3 * 14 + 2) * 4 = 176.
    void set(int x, int y, std::uint8_t value, std::uint8_t alpha)
    {
        std::uint8_t *pixel = &rgba[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
        pixel[0] = pixel[1] = pixel[2] = value;
        pixel[3] = alpha;
    }
};

// An arrow: black edges, a white body and a soft shadow, its tip (the hotspot) black and
// opaque, not at the image's corner; or a cross-hair of black lines with a white rim whose
// middle, the hotspot, is clear.
PointerImage imageOf(Pointer kind)
{
    PointerImage image;
    // No pointer is an image of size 0 by 0: drawPointer() then draws nothing, and sendBuffer()
    // sends an empty bitmap.
    if (kind == Pointer::None)
        return image;
    image.width = kind == Pointer::Arrow ? 14 : 15;
    image.height = kind == Pointer::Arrow ? 20 : 15;
    image.hotspot = kind == Pointer::Arrow ? QPoint(2, 3) : QPoint(7, 7);
    // All zero is fully transparent, so the loops below set only the pixels that show.
    image.rgba.assign(std::size_t(image.width * image.height) * 4, 0);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const int u = x - image.hotspot.x();
            const int v = y - image.hotspot.y();
            if (kind == Pointer::Arrow) {
                // The right edge moves three pixels out for every five rows down. In row v = 5 it
                // is at 3: u = 0 and 3 are black, 1 and 2 white, and 4 is the shadow. The last
                // row, v = 13, is black from 0 to 7, with its shadow at 8, which is still inside
                // the 14 columns.
                const int edge = v * 3 / 5;
                if (v < 0 || v > 13 || u < 0 || u > edge + 1)
                    continue;
                if (u == edge + 1)
                    image.set(x, y, 0, 80);
                else
                    image.set(x, y, u == 0 || u == edge || v == 13 ? 0 : 255, 255);
            } else if ((u == 0 || v == 0) && std::abs(u + v) > 2) {
                // One of u and v is 0 here, so |u + v| is the distance from the middle: the lines
                // run from 3 to 7 and leave the hotspot and two pixels each way clear.
                image.set(x, y, 0, 255);
            } else if ((std::abs(u) == 1 || std::abs(v) == 1) && std::abs(u) + std::abs(v) > 4) {
                // The rim runs beside the lines, one pixel off. At u = 1 it needs |v| of 4 or
                // more, so it begins one pixel farther out than the line it borders.
                image.set(x, y, 255, 255);
            }
        }
    }
    return image;
}

// Room for the two headers and a square bitmap of that side, four bytes a pixel. paramChanged()
// asks for this size and sendBuffer() works it out again to see whether an image fits. Bytes
// count, not the shape: a side of 16 gives 1024 bytes, enough for the cross-hair's 900 but not for
// the arrow's 1120.
int cursorMetaSize(int side)
{
    return int(sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap)) + side * side * 4;
}

} // namespace

// One monitor as a PipeWire producer. Its state is touched both by the callbacks on the PipeWire
// thread and by the test's calls, which take Locked first. The address is handed to PipeWire as
// the listener's data, so a Stream lives behind a unique_ptr and stays put when the list of
// streams grows.
struct PlayedCompositor::Stream
{
    PlayedCompositor *compositor = nullptr;
    int index = 0;
    PlayedMonitor monitor;
    pw_stream *stream = nullptr;
    spa_hook listener {};
    // Invalid until the daemon has given the stream a node; stateChanged() or nodesKnown() fills
    // it in, whichever comes first.
    std::uint32_t node = SPA_ID_INVALID;

    int frameWidth = 0; // the whole frame, in the stream's pixels
    int frameHeight = 0;
    QRect picture; // the part that shows the monitor
    // The format and stride come from the last negotiation, in paramChanged(), and not from the
    // monitor's list of formats.
    std::uint32_t format = SPA_VIDEO_FORMAT_UNKNOWN;
    int stride = 0;

    bool streaming = false;
    // Counts the changes into streaming; compared with the monitor's missedStarts to hold back the
    // first frames.
    int starts = 0;
    bool framesOnStart = true;
    int negotiations = 0; // formats taken
    bool pointerWasHere = false; // kwin: its last report had the pointer
    bool lastValid = false; // kwin 6: its last report was valid
    // sendBuffer() compares this with pointerSerial, so that each stream sends a new image once,
    // whenever its own next valid report comes.
    int pointerSent = 0; // the serial of the pointer's image it last sent
    spa_point lastPlace { -1, -1 }; // where its last valid report put the pointer

    // Its frames' size and the part that shows the monitor, for the monitor as it is now.
    void sizeFrames();
    // The video it offers, as mutter and kwin offer theirs.
    const spa_pod *formatOffer(spa_pod_builder *builder) const;
};

void PlayedCompositor::Stream::sizeFrames()
{
    // From units of the layout to the stream's pixels: 1280 by 720 at a scale of 1.5 gives 1920 by
    // 1080.
    const int width = int(std::lround(monitor.logical.width() * monitor.scale));
    const int height = int(std::lround(monitor.logical.height() * monitor.scale));
    if (monitor.crop.isEmpty()) {
        frameWidth = width;
        frameHeight = height;
        picture = QRect(0, 0, width, height);
    } else {
        // A frame larger than the monitor, with the monitor in the part the crop names.
        frameWidth = monitor.crop.right() + 1 + 30;
        // QRect's right() and bottom() name the last pixel inside, hence the + 1. A crop that
        // starts at row 20 and is 50 high has its bottom() at 69, so the frame is 80 rows high, 10
        // of them below the picture. The rows above it come from the crop's own offset.
        frameHeight = monitor.crop.bottom() + 1 + 10;
        picture = monitor.crop;
    }
}

// Raw video of the frames' size, in the monitor's formats, of a variable rate up to 60 a
// second.
const spa_pod *PlayedCompositor::Stream::formatOffer(spa_pod_builder *builder) const
{
    // The list must name at least one format, since front() is read in either branch below. The
    // sizes must already be set by sizeFrames().
    const std::vector<std::uint32_t> &formats = monitor.formats;
    spa_pod_frame frame {};
    spa_pod_builder_push_object(builder, &frame, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat);
    spa_pod_builder_add(builder, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
        SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), 0);
    spa_pod_builder_prop(builder, SPA_FORMAT_VIDEO_format, 0);
    if (formats.size() == 1) {
        spa_pod_builder_id(builder, formats.front());
    } else {
        spa_pod_frame choice {};
        spa_pod_builder_push_choice(builder, &choice, SPA_CHOICE_Enum, 0);
        // In an enumerated choice the first value is the default and the alternatives follow it,
        // so the first format is written twice: once as the preference and once as a member of the
        // list.
        spa_pod_builder_id(builder, formats.front());
        for (std::uint32_t offered : formats)
            spa_pod_builder_id(builder, offered);
        spa_pod_builder_pop(builder, &choice);
    }
    spa_rectangle size { std::uint32_t(frameWidth), std::uint32_t(frameHeight) };
    // A rate of 0/1 is how SPA names a variable one; the bounds are then given by the separate
    // maximum rate, as default, lowest and highest.
    spa_fraction variable { 0, 1 };
    spa_fraction minRate { 1, 1 };
    spa_fraction maxRate { 60, 1 };
    spa_pod_builder_add(builder, SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size),
        SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&variable), SPA_FORMAT_VIDEO_maxFramerate,
        SPA_POD_CHOICE_RANGE_Fraction(&maxRate, &minRate, &maxRate), 0);
    // The pod lies in the builder's buffer, which the caller owns and must keep until the offer
    // has been handed to PipeWire.
    return static_cast<const spa_pod *>(spa_pod_builder_pop(builder, &frame));
}

// What the compositor holds in its part as a session manager: the registry's listener, the
// reader's nodes and the links made for them. The proxies are not freed by this struct; the
// destructor of PlayedCompositor destroys them while the connection still stands.
struct PlayedCompositor::Hooks
{
    // A stream of the reader's, watched for the node it asks to be linked to.
    struct Node
    {
        PlayedCompositor *compositor = nullptr;
        std::uint32_t id = 0;
        pw_proxy *proxy = nullptr;
        spa_hook listener {};
        // A node's info arrives again whenever something about it changes; this keeps it to one
        // link.
        bool linked = false;
    };

    spa_hook registry {};
    std::vector<std::unique_ptr<Node>> nodes;
    std::vector<pw_proxy *> links;
};

namespace {
// Declared ahead because ProducerEvents::global() needs the table, while the table itself is built
// from ProducerEvents.
extern const pw_node_events theNodeEvents;
}

// The producer's callbacks, on the compositor's PipeWire thread.
struct ProducerEvents
{
    using Stream = PlayedCompositor::Stream;

    static void stateChanged(void *data, pw_stream_state, pw_stream_state state, const char *)
    {
        auto *stream = static_cast<Stream *>(data);
        // By the first change of state the id may not be known yet; then the field stays invalid
        // and a later change asks again.
        if (stream->node == SPA_ID_INVALID)
            stream->node = pw_stream_get_node_id(stream->stream);
        // Only the step into streaming counts as a start, not a repeated report of the same state.
        // The flag is stored before the frame is sent, since sendBuffer() refuses a stream that is
        // not streaming. With missedStarts at 1, the first start counts 1 and sends nothing, and
        // the second counts 2 and sends.
        const bool was = stream->streaming;
        stream->streaming = state == PW_STREAM_STATE_STREAMING;
        // A compositor records a frame when a stream starts (kwin, after a change of mode,
        // only at the next change on the screen).
        if (stream->streaming && !was && ++stream->starts > stream->monitor.missedStarts
            && stream->monitor.sendsPicture && stream->framesOnStart)
            stream->compositor->sendBuffer(stream, true, stream->compositor->generationShown);
    }

    static void paramChanged(void *data, std::uint32_t id, const spa_pod *param)
    {
        auto *stream = static_cast<Stream *>(data);
        spa_video_info_raw info {};
        // Other parameters come through here too, and a format of null when the old one is
        // withdrawn; neither is a negotiation.
        if (id != SPA_PARAM_Format || !param || spa_format_video_raw_parse(param, &info) < 0)
            return;
        stream->format = info.format;
        ++stream->negotiations;
        // Must be known before the buffers are asked for and allocated, as both take their size
        // from it. A frame 1920 wide in a four-byte format with a padding of 64 has a stride of
        // 7744; in a three-byte one, 5824.
        stream->stride = stream->frameWidth * bytesOf(info.format).size + stream->monitor.padding;
        std::uint8_t buffer[1024];
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
        const int count = stream->monitor.buffers;
        // Room for the most there can be: buffers, header, cursor and crop.
        const spa_pod *params[4];
        std::uint32_t n = 0;
        // One block of shared memory per buffer, holding a whole frame with its padding. The
        // monitor's number of buffers is preferred, and fewer are accepted down to two.
        params[n++] = static_cast<const spa_pod *>(
            spa_pod_builder_add_object(&builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers,
                SPA_PARAM_BUFFERS_buffers, SPA_POD_CHOICE_RANGE_Int(count, 2, count),
                SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1), SPA_PARAM_BUFFERS_size,
                SPA_POD_Int(stream->stride * stream->frameHeight), SPA_PARAM_BUFFERS_stride,
                SPA_POD_Int(stream->stride), SPA_PARAM_BUFFERS_align, SPA_POD_Int(16),
                SPA_PARAM_BUFFERS_dataType, SPA_POD_CHOICE_FLAGS_Int(1 << SPA_DATA_MemFd)));
        params[n++] = static_cast<const spa_pod *>(
            spa_pod_builder_add_object(&builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta,
                SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header), SPA_PARAM_META_size,
                SPA_POD_Int(int(sizeof(spa_meta_header)))));
        // The size is fixed and follows cursorBitmap, so a monitor can offer too little room for
        // the pointer's image; sendBuffer() then reports the place without it.
        params[n++] = static_cast<const spa_pod *>(
            spa_pod_builder_add_object(&builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta,
                SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Cursor), SPA_PARAM_META_size,
                SPA_POD_Int(cursorMetaSize(stream->monitor.cursorBitmap))));
        // Offered only where the frame is larger than the monitor. sendBuffer() looks for this
        // metadata and fills it in where the buffer has it.
        if (!stream->monitor.crop.isEmpty()) {
            params[n++] = static_cast<const spa_pod *>(
                spa_pod_builder_add_object(&builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta,
                    SPA_PARAM_META_type, SPA_POD_Id(SPA_META_VideoCrop), SPA_PARAM_META_size,
                    SPA_POD_Int(int(sizeof(spa_meta_region)))));
        }
        pw_stream_update_params(stream->stream, params, n);
    }

    // Shared memory of the compositor's own, as kwin allocates it.
    static void addBuffer(void *data, pw_buffer *buffer)
    {
        auto *stream = static_cast<Stream *>(data);
        spa_data &memory = buffer->buffer->datas[0];
        // The type comes in as a mask of the kinds of memory both ends accept, and leaves as the
        // one kind chosen.
        if (!(memory.type & (1 << SPA_DATA_MemFd)))
            return;
        memory.type = SPA_DATA_MemFd;
        memory.flags = SPA_DATA_FLAG_READWRITE;
        memory.mapoffset = 0;
        memory.maxsize = std::uint32_t(stream->stride * stream->frameHeight);
        memory.fd = memfd_create("played-compositor", MFD_CLOEXEC);
        if (memory.fd < 0 || ftruncate(memory.fd, memory.maxsize) < 0)
            return;
        void *mapped
            = mmap(nullptr, memory.maxsize, PROT_READ | PROT_WRITE, MAP_SHARED, memory.fd, 0);
        // Where the mapping fails the pointer stays null, which sendBuffer() takes as a buffer it
        // cannot fill.
        memory.data = mapped == MAP_FAILED ? nullptr : mapped;
    }

    // Undoes addBuffer(). The length comes from the buffer itself and not from the stream, because
    // reformat() may have changed the frame's size since the memory was mapped.
    static void removeBuffer(void *, pw_buffer *buffer)
    {
        spa_data &memory = buffer->buffer->datas[0];
        if (memory.data)
            munmap(memory.data, memory.maxsize);
        if (memory.fd >= 0)
            close(int(memory.fd));
        memory.data = nullptr;
        memory.fd = -1;
    }

    // As a session manager does: each stream of the reader is linked to the node it asks for.
    // Which one that is, only the node's own properties say, not its global's.
    static void global(void *data, std::uint32_t id, std::uint32_t, const char *type, std::uint32_t,
        const spa_dict *props)
    {
        auto *compositor = static_cast<PlayedCompositor *>(data);
        const char *mediaClass = props ? spa_dict_lookup(props, PW_KEY_MEDIA_CLASS) : nullptr;
        // Only streams that take video in are of interest; the played monitors themselves are
        // announced here as well and are passed over.
        if (std::strcmp(type, PW_TYPE_INTERFACE_Node) != 0 || !mediaClass
            || std::strcmp(mediaClass, "Stream/Input/Video") != 0)
            return;
        auto node = std::make_unique<PlayedCompositor::Hooks::Node>();
        node->compositor = compositor;
        node->id = id;
        node->proxy = static_cast<pw_proxy *>(
            pw_registry_bind(compositor->registry, id, type, PW_VERSION_NODE, 0));
        if (!node->proxy)
            return;
        // The listener keeps the Node's address, which moving the unique_ptr into the list does
        // not change.
        pw_proxy_add_object_listener(node->proxy, &node->listener, &theNodeEvents, node.get());
        compositor->hooks->nodes.push_back(std::move(node));
    }

    static void nodeInfo(void *data, const pw_node_info *info)
    {
        auto *node = static_cast<PlayedCompositor::Hooks::Node *>(data);
        // The newer property is tried first and the older node.target after it. A node that names
        // neither is left alone, but not marked, so that a later info with a target still links
        // it.
        const char *target
            = info->props ? spa_dict_lookup(info->props, PW_KEY_TARGET_OBJECT) : nullptr;
        if (!target && info->props)
            target = spa_dict_lookup(info->props, "node.target");
        if (node->linked || !target)
            return;
        node->linked = true;
        pw_properties *link = pw_properties_new(PW_KEY_LINK_OUTPUT_NODE, target, nullptr);
        // The monitor is the link's output, named as the reader named it; the reader's node is the
        // input, by its id. The factory picks the ports.
        pw_properties_setf(link, PW_KEY_LINK_INPUT_NODE, "%u", node->id);
        auto *proxy = static_cast<pw_proxy *>(pw_core_create_object(node->compositor->core,
            "link-factory", PW_TYPE_INTERFACE_Link, PW_VERSION_LINK, &link->dict, 0));
        pw_properties_free(link);
        if (proxy)
            node->compositor->hooks->links.push_back(proxy);
    }

    // The three tables start out zeroed, so that the callbacks not set here stay null and PipeWire
    // passes over them. Setting the fields by name keeps them right if the structs grow.
    static pw_stream_events streamEvents()
    {
        pw_stream_events events {};
        events.version = PW_VERSION_STREAM_EVENTS;
        events.state_changed = stateChanged;
        events.param_changed = paramChanged;
        events.add_buffer = addBuffer;
        events.remove_buffer = removeBuffer;
        return events;
    }

    static pw_node_events nodeEvents()
    {
        pw_node_events events {};
        events.version = PW_VERSION_NODE_EVENTS;
        events.info = nodeInfo;
        return events;
    }

    static pw_registry_events registryEvents()
    {
        pw_registry_events events {};
        events.version = PW_VERSION_REGISTRY_EVENTS;
        events.global = global;
        return events;
    }
};

namespace {

// PipeWire keeps a pointer to the table it is given and not a copy, so the tables have to last as
// long as the listeners do.
const pw_stream_events theProducerEvents = ProducerEvents::streamEvents();
const pw_node_events theNodeEvents = ProducerEvents::nodeEvents();
const pw_registry_events theRegistryEvents = ProducerEvents::registryEvents();

// Holds the compositor's PipeWire thread while the test works on its streams.
class Locked
{
public:
    // Holds the lock for the object's lifetime. Methods that return a value read under it are
    // covered too, since the return value is made before the lock is let go.
    explicit Locked(pw_thread_loop *threadLoop)
        : held(threadLoop)
    {
        pw_thread_loop_lock(held);
    }
    ~Locked() { pw_thread_loop_unlock(held); }
    Locked(const Locked &) = delete;
    Locked &operator=(const Locked &) = delete;

private:
    pw_thread_loop *held;
};

} // namespace

PlayedCompositor::PlayedCompositor(Desktop desktop)
    : style(desktop)
    , hooks(std::make_unique<Hooks>())
{
}

// With no loop, start() was not called or stopped early, and there is only the daemon to end.
// Otherwise the streams and proxies go first, with the thread held so that no callback runs
// meanwhile, and then the connection they belong to. The lock must be released before the loop is
// stopped, because stopping waits for the thread to finish. The daemon ends last, after its
// clients have left.
PlayedCompositor::~PlayedCompositor()
{
    if (loop) {
        pw_thread_loop_lock(loop);
        for (const std::unique_ptr<Stream> &stream : streams)
            pw_stream_destroy(stream->stream);
        for (pw_proxy *link : hooks->links)
            pw_proxy_destroy(link);
        for (const std::unique_ptr<Hooks::Node> &node : hooks->nodes)
            pw_proxy_destroy(node->proxy);
        if (registry)
            pw_proxy_destroy(reinterpret_cast<pw_proxy *>(registry));
        if (core)
            pw_core_disconnect(core);
        pw_thread_loop_unlock(loop);
        pw_thread_loop_stop(loop);
        if (context)
            pw_context_destroy(context);
        pw_thread_loop_destroy(loop);
    }
    daemon.terminate();
    daemon.waitForFinished(10000);
}

// Brings things up in the order they depend on each other: the configuration, the daemon, its
// socket, this side's thread, the connection, and last the registry listener. Each failure leaves
// a reason in error and the object in a state the destructor can take down.
bool PlayedCompositor::start(QString *error)
{
    const QString config = runtime.filePath(QStringLiteral("pipewire.conf"));
    QFile file(config);
    // The array's size counts the terminating zero, which is not written to the file.
    if (!runtime.isValid() || !file.open(QIODevice::WriteOnly)
        || file.write(daemonConfig) != qint64(sizeof daemonConfig - 1)) {
        *error = QStringLiteral("cannot write %1").arg(config);
        return false;
    }
    file.close();

    // The daemon's socket, and every client of this process, in the runtime folder.
    qputenv("PIPEWIRE_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QStringLiteral("PIPEWIRE_RUNTIME_DIR"), runtime.path());
    daemon.setProcessEnvironment(environment);
    daemon.setProcessChannelMode(QProcess::MergedChannels);
    daemon.start(QStringLiteral("pipewire"), { QStringLiteral("-c"), config });
    const QString socket = runtime.filePath(QStringLiteral("pipewire-0"));
    // The wait also ends when the daemon exits, so that a bad start is reported at once and not
    // after 20 seconds. That is why the socket is looked for once more afterwards.
    if (!daemon.waitForStarted(20000)
        || !QTest::qWaitFor(
            [&] { return QFile::exists(socket) || daemon.state() != QProcess::Running; }, 20000)
        || !QFile::exists(socket)) {
        *error = QStringLiteral("the PipeWire daemon did not start: %1")
                     .arg(QString::fromLocal8Bit(daemon.readAll()));
        return false;
    }

    pw_init(nullptr, nullptr);
    loop = pw_thread_loop_new("played-compositor", nullptr);
    context = pw_context_new(pw_thread_loop_get_loop(loop), nullptr, 0);
    // The context is made before the thread starts, so no lock is needed yet. From here on every
    // use of it takes one.
    if (!context || pw_thread_loop_start(loop) != 0) {
        *error = QStringLiteral("PipeWire could not be set up");
        return false;
    }
    // The socket is there once the daemon has bound it, which may be a while before it
    // listens on a loaded machine: connecting is tried until it works or the daemon ends.
    int reason = 0;
    const bool reached = QTest::qWaitFor(
        [&] {
            // Taken anew for each try and let go in between, so that the loop's thread is not held
            // up while the test waits. errno is read at once, before another call can change it.
            Locked locked(loop);
            core = pw_context_connect(context, nullptr, 0);
            reason = errno;
            return core || daemon.state() != QProcess::Running;
        },
        20000);
    Locked locked(loop);
    // The wait counts as a success too where the daemon ended, so the connection itself has to be
    // looked at.
    if (!reached || !core) {
        *error = QStringLiteral("cannot connect to the PipeWire daemon: %1")
                     .arg(QString::fromLocal8Bit(std::strerror(reason)));
        return false;
    }
    registry = pw_core_get_registry(core, PW_VERSION_REGISTRY, 0);
    // From here on the reader's streams are found and linked by ProducerEvents. The lock is still
    // held, so no global is announced before the listener is in place.
    pw_registry_add_listener(registry, &hooks->registry, &theRegistryEvents, this);
    return true;
}

// Needs a successful start(), as the stream is made on its connection. The monitor's number is its
// place in the list, which the test passes to the other calls and which expectedColor() mixes into
// the blue.
void PlayedCompositor::addMonitor(const PlayedMonitor &monitor)
{
    auto stream = std::make_unique<Stream>();
    stream->compositor = this;
    stream->index = int(streams.size());
    stream->monitor = monitor;
    stream->sizeFrames();

    Locked locked(loop);
    stream->stream = pw_stream_new(
        core, "played-monitor", pw_properties_new(PW_KEY_MEDIA_CLASS, "Video/Source", nullptr));
    // Added before the stream is connected, so that no change of state or format goes by unseen.
    pw_stream_add_listener(stream->stream, &stream->listener, &theProducerEvents, stream.get());

    std::uint8_t buffer[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    const spa_pod *params[] = { stream->formatOffer(&builder) };
    // As the driver, the stream sets the pace itself: a frame goes out when sendBuffer() queues
    // one, not at the reader's clock. The other flag leaves the buffers' memory to addBuffer().
    pw_stream_connect(stream->stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
        pw_stream_flags(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_ALLOC_BUFFERS), params, 1);
    streams.push_back(std::move(stream));
}

// Meant to be asked repeatedly: the ids arrive from the daemon some time after addMonitor(). True
// at once where there are no monitors.
bool PlayedCompositor::nodesKnown()
{
    Locked locked(loop);
    for (const std::unique_ptr<Stream> &stream : streams) {
        if (stream->node == SPA_ID_INVALID)
            stream->node = pw_stream_get_node_id(stream->stream);
        if (stream->node == SPA_ID_INVALID)
            return false;
    }
    return true;
}

// To be called once nodesKnown() is true, or the ids in it may still be invalid. The size is in
// units of the layout, not in the stream's pixels. A monitor without a position is given as lying
// at 0, 0, wherever it really is.
std::vector<screencast::Stream> PlayedCompositor::portalStreams()
{
    Locked locked(loop);
    std::vector<screencast::Stream> shared;
    for (const std::unique_ptr<Stream> &stream : streams) {
        const PlayedMonitor &monitor = stream->monitor;
        screencast::Stream place { stream->node, 0, 0, monitor.logical.width(),
            monitor.logical.height() };
        if (monitor.positioned) {
            place.x = monitor.logical.x();
            place.y = monitor.logical.y();
        }
        shared.push_back(place);
    }
    return shared;
}

// A new connection to the daemon's socket, as a portal would hand one over. The descriptor belongs
// to the caller; -1 says there is none.
int PlayedCompositor::openRemote()
{
    const QByteArray path = QFile::encodeName(runtime.filePath(QStringLiteral("pipewire-0")));
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // Equal length is too long as well: a byte must be left for the ending zero, which the cleared
    // address already holds.
    if (std::size_t(path.size()) >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        close(fd);
    return -1;
}

// Rises each time a format is settled, so a test can wait for it to pass its old value after
// reformat(). The monitor's number is not checked, here or in the calls below.
int PlayedCompositor::negotiations(int monitor)
{
    Locked locked(loop);
    return streams[std::size_t(monitor)]->negotiations;
}

void PlayedCompositor::setActive(int monitor, bool active)
{
    Locked locked(loop);
    pw_stream_set_active(streams[std::size_t(monitor)]->stream, active);
}

bool PlayedCompositor::isStreaming(int monitor)
{
    Locked locked(loop);
    return streams[std::size_t(monitor)]->streaming;
}

int PlayedCompositor::streaming()
{
    Locked locked(loop);
    int count = 0;
    for (const std::unique_ptr<Stream> &stream : streams)
        count += stream->streaming ? 1 : 0;
    return count;
}

// Counts the times a streaming monitor had something to send but no free buffer, because the
// reader held them all. sendCorrupted() leaves the count as it found it.
int PlayedCompositor::starved()
{
    Locked locked(loop);
    return starvedBuffers;
}

// The colour is 0x00BBGGRR, at pixels counted from the picture's top left corner. Red and green
// repeat every 256 pixels; blue holds the monitor (two bits) and the 256-pixel block, so that a
// place is told apart up to 2048 each way. Monitor 1, generation 1, x 300, y 10: red is (300 ^ 73)
// & 255 = 101, green 10 ^ 151 = 157, blue (64 | 8 | 0) ^ 29 = 85, together 0x559D65.
std::uint32_t PlayedCompositor::expectedColor(int monitor, int generation, int x, int y)
{
    const std::uint32_t red = std::uint32_t(x ^ (generation * 73)) & 255;
    const std::uint32_t green = std::uint32_t(y ^ (generation * 151)) & 255;
    const std::uint32_t blue
        = std::uint32_t((monitor & 3) << 6 | ((x >> 8) & 7) << 3 | ((y >> 8) & 7))
        ^ (std::uint32_t(generation * 29) & 255);
    return red | green << 8 | blue << 16;
}

namespace {

// Whether the place, perhaps between pixels, lies on the monitor of these logical units.
bool onMonitor(const QRect &logical, QPointF at)
{
    // The right and bottom edges are left out, so a place on the border of two monitors side by
    // side is on one only: with a width of 1920 from 0, 1919.5 is on it and 1920 is not.
    return at.x() >= logical.x() && at.y() >= logical.y() && at.x() < logical.x() + logical.width()
        && at.y() < logical.y() + logical.height();
}

} // namespace

bool PlayedCompositor::pixelUnder(QPointF at, int *monitor, QPoint *place) const
{
    // The first monitor that holds the place wins, which matters where two overlap, as mirrored
    // ones do. Where none does, the two results are left untouched; movePointer() counts on that
    // for its -1.
    for (const std::unique_ptr<Stream> &stream : streams) {
        const PlayedMonitor &m = stream->monitor;
        if (!onMonitor(m.logical, at))
            continue;
        *monitor = stream->index;
        *place = QPoint(int(std::lround((at.x() - m.logical.x()) * m.scale)),
            int(std::lround((at.y() - m.logical.y()) * m.scale)));
        return true;
    }
    return false;
}

namespace {

// mutter's sprite (kwin's is measured the same here) over the pointer at this place.
QRectF spriteAt(QPointF pointer)
{
    // The square is in units of the layout, whatever the scale. At 1910, 100 it spans 1908 to
    // 1932, so it also overlaps a monitor that begins at 1920, though the pointer is not on it
    // yet.
    return QRectF(pointer.x() - spriteHotspot, pointer.y() - spriteHotspot, spriteSize, spriteSize);
}

} // namespace

void PlayedCompositor::setPointer(Pointer image)
{
    // Before start() no thread of the compositor's runs yet.
    std::optional<Locked> locked;
    if (loop)
        locked.emplace(loop);
    pointerImage = image;
    // Raised even when the same image is set again: each stream then sends it once more with its
    // next valid report.
    ++pointerSerial;
}

// Sets apart the image drawn into the frames from the one reported beside them; nothing given
// makes the two the same again. It shows from the next frame on, and only on monitors that draw
// the pointer.
void PlayedCompositor::setDrawnPointer(std::optional<Pointer> image)
{
    Locked locked(loop);
    drawnImage = image;
}

// As above for the place: the pointer is drawn there, while the reports go on telling where it is.
void PlayedCompositor::setDrawnPlace(std::optional<QPointF> place)
{
    Locked locked(loop);
    drawnPlace = place;
}

int PlayedCompositor::movePointer(QPointF to)
{
    Locked locked(loop);
    pointer = to;
    // The monitor that the pointer is on now reports first, and the others follow in their order.
    // With the pointer on no monitor, first stays -1 and only the others are considered.
    int first = -1;
    QPoint place;
    pixelUnder(to, &first, &place);
    int sent = first >= 0 && sendBuffer(streams[std::size_t(first)].get(), false, 0) ? 1 : 0;
    for (const std::unique_ptr<Stream> &stream : streams) {
        if (stream->index == first)
            continue;
        // kwin 5.27 tells only the monitor the pointer has left, kwin 6 those its sprite
        // overlaps or has just left; mutter tells every one.
        if ((style == Desktop::Kde && !stream->pointerWasHere) || style == Desktop::Quiet
            || (style == Desktop::Kde6 && !stream->lastValid
                && !spriteAt(to).intersects(QRectF(stream->monitor.logical))))
            continue;
        // sendBuffer() renews what the test above relies on. On the old kwin a monitor just left
        // reports once, which clears pointerWasHere, and is then passed over. Where no buffer was
        // free the flag stays set, and the next move tries again.
        sent += sendBuffer(stream.get(), false, 0) ? 1 : 0;
    }
    return sent;
}

// Each is a complete picture, of generation 999, marked as corrupted in its header only: a reader
// that takes one in spite of the mark shows that generation's colours.
int PlayedCompositor::sendCorrupted(int monitor, int count)
{
    Locked locked(loop);
    // Where no buffer is free, none is sent; that is no starved frame.
    const int starvedBefore = starvedBuffers;
    int sent = 0;
    for (int i = 0; i < count; ++i)
        sent += sendBuffer(streams[std::size_t(monitor)].get(), true, 999, true) ? 1 : 0;
    starvedBuffers = starvedBefore;
    return sent;
}

// Nothing is sent: the new place goes out with the next buffer, whether a frame or a report.
void PlayedCompositor::placePointer(QPointF to)
{
    Locked locked(loop);
    pointer = to;
}

bool PlayedCompositor::report(int monitor)
{
    Locked locked(loop);
    return sendBuffer(streams[std::size_t(monitor)].get(), false, 0);
}

int PlayedCompositor::sendFrames(int generation)
{
    Locked locked(loop);
    // Kept for stateChanged(), which sends this generation by itself when a stream starts.
    // sendFrame() does not change it.
    generationShown = generation;
    int sent = 0;
    for (const std::unique_ptr<Stream> &stream : streams) {
        if (stream->monitor.sendsPicture)
            sent += sendBuffer(stream.get(), true, generation) ? 1 : 0;
    }
    return sent;
}

int PlayedCompositor::sendFrame(int monitor, int generation)
{
    Locked locked(loop);
    return sendBuffer(streams[std::size_t(monitor)].get(), true, generation) ? 1 : 0;
}

// Offers new video on a stream that is already connected. The format and stride follow only when
// the reader has agreed and paramChanged() has run; negotiations() tells when. Without
// frameOnStart, this and later starts of the stream send no frame of their own.
void PlayedCompositor::reformat(
    int monitor, double scale, const std::vector<std::uint32_t> &formats, bool frameOnStart)
{
    Locked locked(loop);
    Stream *stream = streams[std::size_t(monitor)].get();
    stream->framesOnStart = frameOnStart;
    stream->monitor.scale = scale;
    stream->monitor.formats = formats;
    stream->sizeFrames();
    std::uint8_t buffer[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    const spa_pod *params[] = { stream->formatOffer(&builder) };
    pw_stream_update_params(stream->stream, params, 1);
}

// The pointer's image blended into a frame of the stream under the pointer, where its sprite
// lies on the monitor, as a compositor without a hardware cursor draws it.
void PlayedCompositor::drawPointer(Stream *stream, std::uint8_t *bytes) const
{
    const PointerImage image = imageOf(drawnImage.value_or(pointerImage));
    const PlayedMonitor &m = stream->monitor;
    const QRect &picture = stream->picture;
    const Bytes at = bytesOf(stream->format);
    const QPointF place = drawnPlace.value_or(pointer);
    // The place is turned into the stream's pixels and rounded first, and then moved back by the
    // hotspot. The image is not scaled: at a scale of 2, ten units into the monitor, the arrow's
    // left column is at 20 - 2 = 18.
    const int left = int(std::lround((place.x() - m.logical.x()) * m.scale)) - image.hotspot.x();
    const int top = int(std::lround((place.y() - m.logical.y()) * m.scale)) - image.hotspot.y();
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const QPoint on(left + x, top + y);
            // Cut off at the picture and not at the frame, so that the margin round a cropped
            // monitor keeps its junk bytes.
            if (on.x() < 0 || on.y() < 0 || on.x() >= picture.width() || on.y() >= picture.height())
                continue;
            const std::uint8_t *from
                = &image.rgba[(std::size_t(y) * std::size_t(image.width) + std::size_t(x)) * 4];
            std::uint8_t *pixel = bytes
                + std::size_t(picture.y() + on.y()) * std::size_t(stream->stride)
                + std::size_t(picture.x() + on.x()) * std::size_t(at.size);
            for (const auto &[channel, offset] :
                { std::pair { 0, at.red }, std::pair { 1, at.green }, std::pair { 2, at.blue } }) {
                // Straight alpha over what is there, with 127 added so that the division rounds to
                // the nearest. The arrow's shadow (0 at alpha 80) over 200 gives (200 * 175 + 127)
                // / 255 = 137.
                pixel[offset] = std::uint8_t(
                    (from[channel] * from[3] + pixel[offset] * (255 - from[3]) + 127) / 255);
            }
        }
    }
}

// With the compositor's PipeWire thread held (or on it): one buffer, with a frame of that
// generation or with no video, and the pointer's report as this desktop's compositor makes
// it.
bool PlayedCompositor::sendBuffer(Stream *stream, bool video, int generation, bool corrupted)
{
    if (!stream->streaming)
        return false;
    pw_buffer *buffer = pw_stream_dequeue_buffer(stream->stream);
    if (!buffer) {
        ++starvedBuffers;
        return false;
    }
    spa_buffer *spa = buffer->buffer;
    spa_data &memory = spa->datas[0];
    auto *bytes = static_cast<std::uint8_t *>(memory.data);
    if (!bytes) {
        pw_stream_queue_buffer(stream->stream, buffer);
        return false;
    }
    const QRect &picture = stream->picture;
    if (video) {
        const Bytes at = bytesOf(stream->format);
        for (int y = 0; y < stream->frameHeight; ++y) {
            std::uint8_t *row = bytes + std::size_t(y) * std::size_t(stream->stride);
            std::memset(row, junkByte, std::size_t(stream->stride));
            if (y < picture.top() || y > picture.bottom())
                continue;
            for (int x = picture.left(); x <= picture.right(); ++x) {
                const std::uint32_t color = expectedColor(
                    stream->index, generation, x - picture.left(), y - picture.top());
                std::uint8_t *pixel = row + std::size_t(x) * std::size_t(at.size);
                pixel[at.red] = std::uint8_t(color);
                pixel[at.green] = std::uint8_t(color >> 8);
                pixel[at.blue] = std::uint8_t(color >> 16);
                if (at.unused >= 0)
                    pixel[at.unused] = padByte;
            }
        }
        if (stream->monitor.drawsPointer)
            drawPointer(stream, bytes);
        memory.chunk->offset = 0;
        memory.chunk->size = memory.maxsize;
        memory.chunk->stride = stream->stride;
        memory.chunk->flags = SPA_CHUNK_FLAG_NONE;
        if (auto *crop = static_cast<spa_meta_region *>(
                spa_buffer_find_meta_data(spa, SPA_META_VideoCrop, sizeof(spa_meta_region)))) {
            crop->region = SPA_REGION(picture.x(), picture.y(), std::uint32_t(picture.width()),
                std::uint32_t(picture.height()));
        }
    } else {
        std::memset(bytes, junkByte, memory.maxsize);
        memory.chunk->offset = 0;
        memory.chunk->size = stream->monitor.cursorOnlySizeZero ? 0 : memory.maxsize;
        memory.chunk->stride = stream->stride;
        memory.chunk->flags
            = stream->monitor.cursorOnlyCorrupted ? SPA_CHUNK_FLAG_CORRUPTED : SPA_CHUNK_FLAG_NONE;
    }

    if (auto *header = static_cast<spa_meta_header *>(
            spa_buffer_find_meta_data(spa, SPA_META_Header, sizeof(spa_meta_header)))) {
        header->flags = corrupted ? SPA_META_HEADER_FLAG_CORRUPTED : 0;
        header->pts = 0;
    }
    if (auto *cursor = static_cast<spa_meta_cursor *>(
            spa_buffer_find_meta_data(spa, SPA_META_Cursor, sizeof(spa_meta_cursor)))) {
        const PlayedMonitor &m = stream->monitor;
        const double x = (pointer.x() - m.logical.x()) * m.scale;
        const double y = (pointer.y() - m.logical.y()) * m.scale;
        bool valid = onMonitor(m.logical, pointer);
        // mutter and kwin 6: valid wherever the sprite overlaps the monitor, the place then
        // perhaps outside; an invalid report's place is left as it was. kwin 5.27 moves it
        // off the monitor.
        const bool overlapping = style == Desktop::Gnome || style == Desktop::Kde6;
        if (overlapping)
            valid = spriteAt(pointer).intersects(QRectF(m.logical));
        // One that never says the pointer has left a monitor repeats there, in every buffer,
        // the place it last had.
        const bool stale = style == Desktop::Quiet && !valid && stream->lastPlace.x >= 0;
        stream->pointerWasHere = onMonitor(m.logical, pointer);
        stream->lastValid = valid;
        cursor->id = valid || stale ? 1 : 0;
        cursor->flags = 0;
        if (valid)
            stream->lastPlace
                = spa_point { std::int32_t(std::lround(x)), std::int32_t(std::lround(y)) };
        cursor->position = valid || overlapping || stale ? stream->lastPlace : spa_point { -1, -1 };
        cursor->hotspot = spa_point { 0, 0 };
        cursor->bitmap_offset = 0;
        const PointerImage image = imageOf(pointerImage);
        if (valid && image.width > 0 && style == Desktop::Kde6)
            cursor->hotspot = spa_point { image.hotspot.x(), image.hotspot.y() };
        // The image only when it has changed since this stream last sent it, and only where
        // the metadata has room for it.
        const std::size_t room = std::size_t(cursorMetaSize(m.cursorBitmap));
        if (valid && stream->pointerSent != pointerSerial
            && sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap) + image.rgba.size() <= room) {
            stream->pointerSent = pointerSerial;
            cursor->bitmap_offset = sizeof(spa_meta_cursor);
            auto *bitmap = SPA_PTROFF(cursor, cursor->bitmap_offset, spa_meta_bitmap);
            bitmap->format = SPA_VIDEO_FORMAT_RGBA;
            bitmap->size
                = spa_rectangle { std::uint32_t(image.width), std::uint32_t(image.height) };
            bitmap->stride = image.width * 4;
            bitmap->offset = sizeof(spa_meta_bitmap);
            if (!image.rgba.empty())
                std::memcpy(
                    SPA_PTROFF(bitmap, bitmap->offset, void), image.rgba.data(), image.rgba.size());
            cursor->hotspot = spa_point { image.hotspot.x(), image.hotspot.y() };
        }
    }
    pw_stream_queue_buffer(stream->stream, buffer);
    return true;
}
