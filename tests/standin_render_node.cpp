// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// A stand-in for a DRM render node, preloaded (LD_PRELOAD) into a compositor that renders
// only with OpenGL on a render node (kwin 6), on a machine without DRM. Mesa's software
// driver for KMS (kms_swrast, with llvmpipe) draws into "dumb" buffers that it creates,
// maps and shares through the node; this library answers those few requests itself, with
// each buffer in a memfd, and a memfd standing for the dma-buf that shares it.
//
// The node is a character device that no compositor otherwise asks for DRM requests or
// mappings: the one named by VANTIL_STANDIN_NODE (by default /dev/full, or a node made with
// its numbers). A descriptor is the node's when it is that character device, so that dup()
// and fcntl(F_DUPFD) copies, which Mesa makes, are the node too. libdrm's device listing is
// answered with that one node, as a platform device.
//
// Only what kms_swrast and kwin ask is answered; anything else on the node fails with EINVAL,
// and VANTIL_STANDIN_TRACE=1 names it on standard error. What the compositor starts inherits
// the library, and is none the worse: it asks nothing of that character device.
#include <drm.h>
#include <drm_mode.h>
#include <xf86drm.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace {

struct Buffer
{
    int memfd = -1;
    std::uint64_t size = 0;
    ino_t inode = 0;
};

struct Node
{
    std::mutex lock;
    char path[256] = "/dev/full";
    dev_t device = 0;
    bool trace = false;
    std::uint32_t lastHandle = 0;
    std::map<std::uint32_t, Buffer> buffers; // by GEM handle
};

Node &node()
{
    static Node *theNode = [] {
        auto *n = new Node; // lives as long as the process
        if (const char *path = std::getenv("VANTIL_STANDIN_NODE"))
            std::snprintf(n->path, sizeof n->path, "%s", path);
        struct stat st;
        if (::stat(n->path, &st) == 0 && S_ISCHR(st.st_mode))
            n->device = st.st_rdev;
        n->trace = std::getenv("VANTIL_STANDIN_TRACE") != nullptr;
        return n;
    }();
    return *theNode;
}

bool isNode(int fd)
{
    struct stat st;
    const Node &n = node();
    return fd >= 0 && n.device && ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode)
        && st.st_rdev == n.device;
}

long realIoctl(int fd, unsigned long request, void *arg)
{
    return ::syscall(SYS_ioctl, fd, request, arg);
}

int fail(int error)
{
    errno = error;
    return -1;
}

// The fake mmap offset of a buffer: its handle in the upper half, as the kernel hands out
// page-aligned offsets that mean nothing but the buffer.
std::uint64_t offsetOf(std::uint32_t handle)
{
    return std::uint64_t(handle) << 32;
}

int createDumb(Node &n, drm_mode_create_dumb *request)
{
    if (!request->width || !request->height || !request->bpp)
        return fail(EINVAL);
    // Rows 64-byte aligned, as the real drivers' pitches are.
    const std::uint64_t pitch
        = ((std::uint64_t(request->width) * request->bpp + 7) / 8 + 63) & ~63ull;
    const std::uint64_t size = pitch * request->height;
    Buffer buffer;
    buffer.memfd = memfd_create("vantil-standin-buffer", MFD_CLOEXEC);
    if (buffer.memfd < 0)
        return -1;
    struct stat st;
    if (::ftruncate(buffer.memfd, off_t(size)) != 0 || ::fstat(buffer.memfd, &st) != 0) {
        const int error = errno;
        ::close(buffer.memfd);
        return fail(error);
    }
    buffer.size = size;
    buffer.inode = st.st_ino;
    request->handle = ++n.lastHandle;
    request->pitch = std::uint32_t(pitch);
    request->size = size;
    n.buffers.emplace(request->handle, buffer);
    return 0;
}

int destroy(Node &n, std::uint32_t handle)
{
    const auto it = n.buffers.find(handle);
    if (it == n.buffers.end())
        return fail(EINVAL);
    ::close(it->second.memfd);
    n.buffers.erase(it);
    return 0;
}

int handleToFd(Node &n, drm_prime_handle *request)
{
    const auto it = n.buffers.find(request->handle);
    if (it == n.buffers.end())
        return fail(ENOENT);
    const int fd
        = ::fcntl(it->second.memfd, (request->flags & DRM_CLOEXEC) ? F_DUPFD_CLOEXEC : F_DUPFD, 0);
    if (fd < 0)
        return -1;
    request->fd = fd;
    return 0;
}

// An imported "dma-buf" is one of the memfds: the same buffer where it is one this node gave
// out (the kernel, too, gives one object one handle), else a new one of the file's size.
int fdToHandle(Node &n, drm_prime_handle *request)
{
    struct stat st;
    if (::fstat(request->fd, &st) != 0 || !S_ISREG(st.st_mode))
        return fail(EINVAL);
    for (const auto &[handle, buffer] : n.buffers) {
        if (buffer.inode == st.st_ino) {
            request->handle = handle;
            return 0;
        }
    }
    Buffer buffer;
    buffer.memfd = ::fcntl(request->fd, F_DUPFD_CLOEXEC, 0);
    if (buffer.memfd < 0)
        return -1;
    buffer.size = std::uint64_t(st.st_size);
    buffer.inode = st.st_ino;
    request->handle = ++n.lastHandle;
    n.buffers.emplace(request->handle, buffer);
    return 0;
}

void copyOut(const char *text, __kernel_size_t *length, char *to)
{
    const std::size_t whole = std::strlen(text);
    if (to && *length)
        std::memcpy(to, text, whole < *length ? whole : *length);
    *length = whole;
}

int getCap(drm_get_cap *request)
{
    switch (request->capability) {
    case DRM_CAP_DUMB_BUFFER:
    case DRM_CAP_TIMESTAMP_MONOTONIC:
        request->value = 1;
        return 0;
    case DRM_CAP_PRIME:
        request->value = DRM_PRIME_CAP_IMPORT | DRM_PRIME_CAP_EXPORT;
        return 0;
    default:
        // No syncobjs, no modifiers, no cursor planes: a capability it does not have.
        request->value = 0;
        return 0;
    }
}

int drmRequest(int fd, unsigned long request, void *arg)
{
    Node &n = node();
    const std::lock_guard<std::mutex> hold(n.lock);
    switch (request) {
    case DRM_IOCTL_VERSION: {
        auto *version = static_cast<drm_version *>(arg);
        version->version_major = 1;
        version->version_minor = 0;
        version->version_patchlevel = 0;
        copyOut("vantil_standin", &version->name_len, version->name);
        copyOut("20261218", &version->date_len, version->date);
        copyOut("a stand-in render node for tests", &version->desc_len, version->desc);
        return 0;
    }
    case DRM_IOCTL_GET_CAP:
        return getCap(static_cast<drm_get_cap *>(arg));
    case DRM_IOCTL_SET_CLIENT_CAP:
        return 0;
    case DRM_IOCTL_MODE_CREATE_DUMB:
        return createDumb(n, static_cast<drm_mode_create_dumb *>(arg));
    case DRM_IOCTL_MODE_MAP_DUMB: {
        auto *map = static_cast<drm_mode_map_dumb *>(arg);
        if (!n.buffers.count(map->handle))
            return fail(EINVAL);
        map->offset = offsetOf(map->handle);
        return 0;
    }
    case DRM_IOCTL_MODE_DESTROY_DUMB:
        return destroy(n, static_cast<drm_mode_destroy_dumb *>(arg)->handle);
    case DRM_IOCTL_GEM_CLOSE:
        return destroy(n, static_cast<drm_gem_close *>(arg)->handle);
    case DRM_IOCTL_PRIME_HANDLE_TO_FD:
        return handleToFd(n, static_cast<drm_prime_handle *>(arg));
    case DRM_IOCTL_PRIME_FD_TO_HANDLE:
        return fdToHandle(n, static_cast<drm_prime_handle *>(arg));
    default:
        if (n.trace)
            std::fprintf(stderr, "standin: request %#lx (nr %#x) on fd %d refused\n", request,
                unsigned(_IOC_NR(request)), fd);
        return fail(EINVAL);
    }
}

// A device of libdrm's, allocated as drmFreeDevice() frees it: one block, but for a platform
// device's list of compatible names, which is freed name by name.
drmDevicePtr makeDevice()
{
    struct Whole
    {
        drmDevice device;
        char *nodes[DRM_NODE_MAX];
        drmPlatformBusInfo bus;
        drmPlatformDeviceInfo info;
        char path[256];
    };
    auto *whole = static_cast<Whole *>(std::calloc(1, sizeof(Whole)));
    auto **compatible = static_cast<char **>(std::calloc(2, sizeof(char *)));
    char *name = strdup("vantil,standin");
    if (!whole || !compatible || !name) {
        std::free(whole);
        std::free(compatible);
        std::free(name);
        return nullptr;
    }
    compatible[0] = name;
    std::snprintf(whole->path, sizeof whole->path, "%s", node().path);
    std::snprintf(whole->bus.fullname, sizeof whole->bus.fullname, "/vantil-standin");
    whole->nodes[DRM_NODE_RENDER] = whole->path;
    whole->info.compatible = compatible;
    whole->device.nodes = whole->nodes;
    whole->device.available_nodes = 1 << DRM_NODE_RENDER;
    whole->device.bustype = DRM_BUS_PLATFORM;
    whole->device.businfo.platform = &whole->bus;
    whole->device.deviceinfo.platform = &whole->info;
    return &whole->device;
}

template<typename F>
F next(const char *name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

// The C library's entries, for the node's descriptors.

int ioctl(int fd, unsigned long request, ...) noexcept
{
    va_list args;
    va_start(args, request);
    void *arg = va_arg(args, void *);
    va_end(args);
    if (_IOC_TYPE(request) == DRM_IOCTL_BASE && isNode(fd))
        return drmRequest(fd, request, arg);
    const long result = realIoctl(fd, request, arg);
    if (result < 0) {
        errno = int(-result);
        return -1;
    }
    return int(result);
}

void *mmap(void *address, size_t length, int protection, int flags, int fd, off_t offset) noexcept
{
    if (isNode(fd)) {
        Node &n = node();
        const std::lock_guard<std::mutex> hold(n.lock);
        const auto it = n.buffers.find(std::uint32_t(std::uint64_t(offset) >> 32));
        if (it == n.buffers.end() || length > it->second.size) {
            errno = EINVAL;
            return MAP_FAILED;
        }
        fd = it->second.memfd;
        offset = 0;
    }
    const long result = ::syscall(SYS_mmap, address, length, protection, flags, fd, offset);
    if (result < 0 && result > -4096) {
        errno = int(-result);
        return MAP_FAILED;
    }
    return reinterpret_cast<void *>(result);
}

void *mmap64(
    void *address, size_t length, int protection, int flags, int fd, off64_t offset) noexcept
{
    return mmap(address, length, protection, flags, fd, offset);
}

// libdrm's, which would look for the device in sysfs.

int drmGetDevices2(uint32_t, drmDevicePtr devices[], int max)
{
    if (!node().device)
        return 0;
    if (devices && max > 0) {
        devices[0] = makeDevice();
        if (!devices[0])
            return -ENOMEM;
    }
    return 1;
}

int drmGetDevices(drmDevicePtr devices[], int max)
{
    return drmGetDevices2(0, devices, max);
}

int drmGetDevice2(int fd, uint32_t flags, drmDevicePtr *device)
{
    if (isNode(fd)) {
        *device = makeDevice();
        return *device ? 0 : -ENOMEM;
    }
    static const auto real = next<int (*)(int, uint32_t, drmDevicePtr *)>("drmGetDevice2");
    return real ? real(fd, flags, device) : -ENODEV;
}

int drmGetDevice(int fd, drmDevicePtr *device)
{
    return drmGetDevice2(fd, 0, device);
}

int drmGetDeviceFromDevId(dev_t id, uint32_t flags, drmDevicePtr *device)
{
    if (node().device && id == node().device) {
        *device = makeDevice();
        return *device ? 0 : -ENOMEM;
    }
    static const auto real
        = next<int (*)(dev_t, uint32_t, drmDevicePtr *)>("drmGetDeviceFromDevId");
    return real ? real(id, flags, device) : -ENODEV;
}

int drmGetNodeTypeFromFd(int fd)
{
    if (isNode(fd))
        return DRM_NODE_RENDER;
    static const auto real = next<int (*)(int)>("drmGetNodeTypeFromFd");
    return real ? real(fd) : fail(EINVAL);
}

char *drmGetDeviceNameFromFd2(int fd)
{
    if (isNode(fd))
        return strdup(node().path);
    static const auto real = next<char *(*)(int)>("drmGetDeviceNameFromFd2");
    return real ? real(fd) : nullptr;
}

char *drmGetRenderDeviceNameFromFd(int fd)
{
    if (isNode(fd))
        return strdup(node().path);
    static const auto real = next<char *(*)(int)>("drmGetRenderDeviceNameFromFd");
    return real ? real(fd) : nullptr;
}

} // extern "C"
