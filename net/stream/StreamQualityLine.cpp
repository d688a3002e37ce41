#include "net/stream/StreamQualityLine.h"

#include "player/SkellanString.h"

#include <cmath>

namespace net::stream {

namespace {

double twoDecimals(double value)
{
    return std::floor((value + 0.005) * 100) / 100;
}

const char* codecName(int32_t codec)
{
    switch (codec) {
    case 2:
        return "sorenson";
    case 3:
        return "homebrew";
    case 4:
        return "vp6";
    case 7:
        return "h264";
    default:
        return "???";
    }
}

} // namespace

double DecodeWindow::rate() const
{
    if (first + 1000 >= last)
        return 0;
    return twoDecimals(double(count) * 1000 / (last - first));
}

uint32_t DecodeWindow::kilobits() const
{
    if (first + 1000 >= last)
        return 0;
    return uint32_t(bytes * 1000 / (last - first)) / 128;
}

std::string streamQualityLine(const StreamQualityFigures& figures)
{
    if (figures.fpsSamples == 0)
        return {};
    player::SkellanString line;
    line.assignCString("");
    if (figures.decodedVideo) {
        line.appendFormat("videoStartTime=%d", figures.videoStartTime);
        line.appendFormat(",encodedFPS=%f,renderingFPS=%f,droppedFrames=%d,", figures.video.rate(),
                          twoDecimals(figures.fpsSum / figures.fpsSamples), int32_t(figures.droppedFrames));
        line.appendFormat("codec=%s", codecName(figures.videoCodec));
        if (const uint32_t bitrate = figures.video.kilobits())
            line.appendFormat(",encodedVideoBitrate=%dk", int32_t(bitrate));
        if (const uint32_t bitrate = figures.rendered.kilobits())
            line.appendFormat(",renderingVideoBitrate=%dk", int32_t(bitrate));
        if (figures.usageSamples != 0) {
            if (figures.cpuSum / figures.usageSamples > 0)
                line.appendFormat(",averageCPUUsage=%f", figures.cpuSum / figures.usageSamples);
            if (figures.memorySum / figures.usageSamples > 0)
                line.appendFormat(",averageMemoryUsage=%f", figures.memorySum / figures.usageSamples);
        }
        line.appendFormat(",width=%d,height=%d", figures.width, figures.height);
    } else {
        line.appendFormat("encodedFPS=%f,droppedFrames=%d", figures.audio.rate(), int32_t(figures.droppedFrames));
    }
    if (const uint32_t bitrate = figures.audio.kilobits())
        line.appendFormat(",encodedAudioBitrate=%dk", int32_t(bitrate));
    line.appendFormat(",hardwareDecode=%s", figures.renderPath == 2 || figures.renderPath == 3 ? "yes" : "no");
    line.appendFormat(",render=%s", figures.renderThroughGpu ? "StageVideo" : "Video");
    line.appendFormat(",url=%s", figures.url.c_str());
    line.appendCString("\r\n");
    return line.text() ? std::string(line.text(), size_t(line.length())) : std::string();
}

} // namespace net::stream
