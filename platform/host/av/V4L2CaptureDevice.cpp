#include "platform/host/av/V4L2CaptureDevice.h"

#include "platform/host/av/FrameConversion.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform::host {

namespace {

constexpr int kMaxDevices = 64;
constexpr uint32_t kBufferCount = 4;

int control(int fd, unsigned long request, void* argument)
{
    int result;
    do
        result = ioctl(fd, request, argument);
    while (result == -1 && errno == EINTR);
    return result;
}

double modeRate(int fd, uint32_t format, uint32_t width, uint32_t height)
{
    v4l2_frmivalenum interval {};
    interval.pixel_format = format;
    interval.width = width;
    interval.height = height;
    if (control(fd, VIDIOC_ENUM_FRAMEINTERVALS, &interval) == 0 && interval.type == V4L2_FRMIVAL_TYPE_DISCRETE && interval.discrete.numerator)
        return double(interval.discrete.denominator) / interval.discrete.numerator;
    return 30;
}

// YUYV first: it needs no decoding, so a size offered in both formats takes it.
std::vector<CaptureMode> listModes(int fd)
{
    std::vector<CaptureMode> modes;
    for (const uint32_t format : {uint32_t(V4L2_PIX_FMT_YUYV), uint32_t(V4L2_PIX_FMT_MJPEG)}) {
        bool listed = false;
        v4l2_fmtdesc description {};
        description.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        for (; control(fd, VIDIOC_ENUM_FMT, &description) == 0; ++description.index)
            listed = listed || description.pixelformat == format;
        if (!listed)
            continue;
        v4l2_frmsizeenum size {};
        size.pixel_format = format;
        for (; control(fd, VIDIOC_ENUM_FRAMESIZES, &size) == 0; ++size.index) {
            std::vector<std::pair<uint32_t, uint32_t>> sizes;
            if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE)
                sizes.emplace_back(size.discrete.width, size.discrete.height);
            else
                sizes = V4L2CaptureDevice::rangeSizes(size.stepwise.min_width, size.stepwise.max_width, size.stepwise.step_width,
                                                      size.stepwise.min_height, size.stepwise.max_height, size.stepwise.step_height);
            for (const std::pair<uint32_t, uint32_t>& extent : sizes) {
                const uint32_t width = extent.first, height = extent.second;
                const bool known = std::any_of(modes.begin(), modes.end(), [width, height](const CaptureMode& mode) {
                    return mode.width == int32_t(width) && mode.height == int32_t(height);
                });
                if (!known && width > 0 && height > 0 && width % 2 == 0)
                    modes.push_back({int32_t(width), int32_t(height), modeRate(fd, format, width, height), format});
            }
            if (size.type != V4L2_FRMSIZE_TYPE_DISCRETE)
                break;
        }
    }
    return modes;
}

} // namespace

V4L2CaptureDevice::V4L2CaptureDevice(std::string path, std::string name, std::vector<CaptureMode> modes)
    : CaptureDevice(std::move(name), "unknown", std::move(modes)), path_(std::move(path))
{
}

V4L2CaptureDevice::~V4L2CaptureDevice()
{
    stop();
}

std::vector<std::unique_ptr<CaptureDevice>> V4L2CaptureDevice::enumerate()
{
    std::vector<std::unique_ptr<CaptureDevice>> devices;
    for (int i = 0; i < kMaxDevices; ++i) {
        if (std::unique_ptr<V4L2CaptureDevice> device = open("/dev/video" + std::to_string(i)))
            devices.push_back(std::move(device));
    }
    return devices;
}

std::unique_ptr<V4L2CaptureDevice> V4L2CaptureDevice::open(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    v4l2_capability capability {};
    std::unique_ptr<V4L2CaptureDevice> device;
    if (control(fd, VIDIOC_QUERYCAP, &capability) == 0) {
        const uint32_t caps = (capability.capabilities & V4L2_CAP_DEVICE_CAPS) ? capability.device_caps : capability.capabilities;
        if ((caps & V4L2_CAP_VIDEO_CAPTURE) && (caps & V4L2_CAP_STREAMING)) {
            std::vector<CaptureMode> modes = listModes(fd);
            const auto* card = reinterpret_cast<const char*>(capability.card);
            if (!modes.empty())
                device.reset(new V4L2CaptureDevice(path, std::string(card, strnlen(card, sizeof capability.card)), std::move(modes)));
        }
    }
    ::close(fd);
    return device;
}

std::vector<std::pair<uint32_t, uint32_t>> V4L2CaptureDevice::rangeSizes(uint32_t minWidth, uint32_t maxWidth, uint32_t widthStep, uint32_t minHeight,
                                                                        uint32_t maxHeight, uint32_t heightStep)
{
    const auto onSteps = [](uint32_t value, uint32_t least, uint32_t greatest, uint32_t step) {
        return value >= least && value <= greatest && (value - least) % std::max(step, 1u) == 0;
    };
    std::vector<std::pair<uint32_t, uint32_t>> sizes {{minWidth, minHeight}};
    for (const auto& preset : {std::pair {640u, 480u}, {1280u, 720u}}) {
        if (onSteps(preset.first, minWidth, maxWidth, widthStep) && onSteps(preset.second, minHeight, maxHeight, heightStep) && preset != sizes.front())
            sizes.push_back(preset);
    }
    if (std::pair {maxWidth, maxHeight} != sizes.back())
        sizes.emplace_back(maxWidth, maxHeight);
    return sizes;
}

bool V4L2CaptureDevice::convertFrame(const CaptureMode& mode, int32_t bytesPerLine, const uint8_t* data, size_t bytesUsed, std::vector<uint8_t>& bgra)
{
    if (mode.width <= 0 || mode.height <= 0 || int64_t(mode.width) * mode.height > (int64_t(1) << 26))
        return false;
    bgra.resize(size_t(mode.width) * size_t(mode.height) * 4);
    if (mode.format == V4L2_PIX_FMT_YUYV)
        return yuyvToBgra(data, bytesUsed, mode.width, mode.height, bytesPerLine, bgra.data(), mode.width * 4);
    if (mode.format == V4L2_PIX_FMT_MJPEG)
        return mjpegToBgra(data, bytesUsed, mode.width, mode.height, bgra.data(), mode.width * 4);
    return false;
}

bool V4L2CaptureDevice::start()
{
    const CaptureMode wanted = activeMode();
    std::lock_guard hold(lock_);
    if (running_)
        return true;
    const CaptureMode mode = nearestMode(wanted.width, wanted.height);
    fd_ = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0)
        return false;
    v4l2_format format {};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.width = uint32_t(mode.width);
    format.fmt.pix.height = uint32_t(mode.height);
    format.fmt.pix.pixelformat = mode.format;
    format.fmt.pix.field = V4L2_FIELD_NONE;
    bool ready = control(fd_, VIDIOC_S_FMT, &format) == 0 && format.fmt.pix.pixelformat == mode.format;
    streaming_ = {int32_t(format.fmt.pix.width), int32_t(format.fmt.pix.height), mode.fps, mode.format};
    // Drivers of compressed formats may leave the line length 0.
    bytesPerLine_ = format.fmt.pix.bytesperline ? int32_t(format.fmt.pix.bytesperline) : streaming_.width * 2;
    if (ready && mode.fps > 0) {
        v4l2_streamparm parameters {};
        parameters.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        parameters.parm.capture.timeperframe = {1000, uint32_t(mode.fps * 1000)};
        control(fd_, VIDIOC_S_PARM, &parameters);
    }
    v4l2_requestbuffers request {};
    request.count = kBufferCount;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    ready = ready && control(fd_, VIDIOC_REQBUFS, &request) == 0 && request.count > 0;
    for (uint32_t i = 0; ready && i < request.count; ++i) {
        v4l2_buffer buffer {};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = i;
        ready = control(fd_, VIDIOC_QUERYBUF, &buffer) == 0;
        void* start = ready ? mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, buffer.m.offset) : MAP_FAILED;
        ready = start != MAP_FAILED;
        if (ready) {
            mappings_.push_back({start, buffer.length});
            ready = control(fd_, VIDIOC_QBUF, &buffer) == 0;
        }
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (!ready || control(fd_, VIDIOC_STREAMON, &type) != 0) {
        close();
        return false;
    }
    running_ = true;
    thread_ = std::thread([this] { run(); });
    return true;
}

void V4L2CaptureDevice::stop()
{
    {
        std::lock_guard hold(lock_);
        if (!running_)
            return;
        running_ = false;
    }
    if (thread_.joinable())
        thread_.join();
    std::lock_guard hold(lock_);
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    control(fd_, VIDIOC_STREAMOFF, &type);
    close();
}

void V4L2CaptureDevice::close()
{
    for (const Mapping& mapping : mappings_)
        munmap(mapping.start, mapping.length);
    mappings_.clear();
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

void V4L2CaptureDevice::run()
{
    nameCaptureThread();
    std::vector<uint8_t> bgra;
    int64_t firstUs = -1;
    while (running_) {
        pollfd ready {fd_, POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0)
            continue;
        v4l2_buffer buffer {};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        if (control(fd_, VIDIOC_DQBUF, &buffer) != 0) {
            if (errno != EAGAIN)
                return;
            continue;
        }
        const Mapping& mapping = mappings_[buffer.index];
        const size_t used = std::min<size_t>(buffer.bytesused, mapping.length);
        const int64_t us = int64_t(buffer.timestamp.tv_sec) * 1000000 + buffer.timestamp.tv_usec;
        if (firstUs < 0)
            firstUs = us;
        if (!(buffer.flags & V4L2_BUF_FLAG_ERROR)
            && convertFrame(streaming_, bytesPerLine_, static_cast<const uint8_t*>(mapping.start), used, bgra))
            deliver(bgra.data(), streaming_.width, streaming_.height, streaming_.width * 4, int32_t((us - firstUs) / 1000));
        control(fd_, VIDIOC_QBUF, &buffer);
    }
}

} // namespace platform::host
