#include "platform/host/av/MediaReader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <mutex>

namespace platform::av {

namespace {

constexpr int kIoBufferBytes = 32 * 1024;

// The opaque of each of our AVIO contexts. It starts with an empty class pointer because
// libavformat searches an AVIO context's opaque for options as if it were a class object.
struct IoHandle
{
    const AVClass* avClass = nullptr;
    std::unique_ptr<ByteSource> source;
};

bool endsWithNoCase(const std::string& text, const char* suffix)
{
    const size_t length = std::strlen(suffix);
    return text.size() >= length && strncasecmp(text.c_str() + text.size() - length, suffix, length) == 0;
}

std::string pathOf(const std::string& url)
{
    return url.substr(0, url.find_first_of("?#"));
}

// The local path of a "file:" URL ("file:///a/b" or "file:/a/b"), empty when it has none.
std::string filePath(const std::string& url)
{
    std::string rest = pathOf(url).substr(5);
    if (rest.rfind("//", 0) == 0) {
        rest = rest.substr(2);
        if (!rest.empty() && rest[0] != '/') {
            // Only the local host may be named.
            const size_t slash = rest.find('/');
            if (slash == std::string::npos || rest.compare(0, slash, "localhost") != 0)
                return {};
            rest = rest.substr(slash);
        }
    }
    std::string path;
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '%' && i + 2 < rest.size() && std::isxdigit(static_cast<unsigned char>(rest[i + 1]))
            && std::isxdigit(static_cast<unsigned char>(rest[i + 2]))) {
            path.push_back(char(std::stoi(rest.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            path.push_back(rest[i]);
        }
    }
    return path.empty() || path[0] != '/' || path.find('\0') != std::string::npos ? std::string() : path;
}

bool hasDotDotSegment(const std::string& path)
{
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = std::min(path.find('/', start), path.size());
        if (path.compare(start, end - start, "..") == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// Reads a resource through and, when it is a playlist, checks every location it names as it
// passes: libavformat silently skips a segment it will not open, but a playlist naming a
// location of another kind fails the item.
class PlaylistScan final : public ByteSource
{
public:
    static constexpr size_t kMaxText = 1 << 20;

    PlaylistScan(std::unique_ptr<ByteSource> source, std::function<bool(const std::string&)> allowed, bool& refused)
        : source_(std::move(source)), allowed_(std::move(allowed)), refused_(refused)
    {
    }

    int32_t read(uint8_t* buffer, int32_t capacity) override
    {
        const int32_t count = source_->read(buffer, capacity);
        if (count > 0 && playlist_ && position_ == scanned_) {
            text_.append(reinterpret_cast<const char*>(buffer), size_t(count));
            scanned_ += count;
            // A playlist too long to check is not played.
            if (text_.size() > kMaxText)
                refused_ = true;
            scanLines(false);
        } else if (count == 0 && playlist_ && position_ == scanned_) {
            scanLines(true);
        }
        if (count > 0)
            position_ += count;
        return count;
    }
    int64_t seek(int64_t position) override
    {
        const int64_t reached = source_->seek(position);
        if (reached >= 0)
            position_ = reached;
        return reached;
    }
    int64_t size() override { return source_->size(); }

private:
    void scanLines(bool atEnd)
    {
        if (checked_ == 0 && text_.size() >= 7 && text_.compare(0, 7, "#EXTM3U") != 0)
            playlist_ = false;
        if (!playlist_) {
            text_.clear();
            return;
        }
        for (;;) {
            size_t end = text_.find_first_of("\r\n", checked_);
            if (end == std::string::npos) {
                if (!atEnd)
                    return;
                end = text_.size();
            }
            checkLine(text_.substr(checked_, end - checked_));
            if (end >= text_.size())
                return;
            checked_ = end + 1;
        }
    }
    void checkLine(const std::string& line)
    {
        std::string location;
        if (line.rfind("#", 0) == 0) {
            const size_t uri = line.find("URI=\"");
            if (uri == std::string::npos)
                return;
            const size_t close = line.find('"', uri + 5);
            location = line.substr(uri + 5, close == std::string::npos ? std::string::npos : close - uri - 5);
        } else {
            const size_t first = line.find_first_not_of(" \t");
            if (first == std::string::npos)
                return;
            location = line.substr(first);
        }
        // A relative location resolves against the playlist's own, which was admitted.
        if (!urlScheme(location).empty() && !allowed_(location))
            refused_ = true;
    }

    std::unique_ptr<ByteSource> source_;
    std::function<bool(const std::string&)> allowed_;
    bool& refused_;
    std::string text_;
    int64_t position_ = 0;
    int64_t scanned_ = 0;
    size_t checked_ = 0;
    bool playlist_ = true;
};

} // namespace

MediaReader::MediaReader(std::string url, FileOpener opener, ReadInterrupt& interrupt)
    : url_(std::move(url)), scheme_(urlScheme(url_)), opener_(std::move(opener)), interrupt_(interrupt)
{
}

MediaReader::~MediaReader()
{
    sws_freeContext(scaler_);
    avcodec_free_context(&video_);
    avcodec_free_context(&audio_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    if (format_) {
        AVIOContext* io = format_->pb;
        avformat_close_input(&format_);
        if (io)
            closeSegment(nullptr, io);
    }
}

std::unique_ptr<ByteSource> MediaReader::openSource(const std::string& url)
{
    const std::string scheme = urlScheme(url);
    std::unique_ptr<ByteSource> source;
    if (scheme == "http" || scheme == "https") {
        source = openHttpSource(url, interrupt_);
    } else if (scheme == "file" && opener_) {
        const std::string path = filePath(url);
        if (!path.empty())
            source = opener_(path);
    }
    if (!source)
        return nullptr;
    return std::make_unique<PlaylistScan>(std::move(source), [this](const std::string& location) { return segmentAllowed(location); },
                                          refused_);
}

bool MediaReader::segmentAllowed(const std::string& url) const
{
    const std::string scheme = urlScheme(url);
    if (scheme_ == "http" || scheme_ == "https")
        return scheme == "http" || scheme == "https";
    if (scheme_ != "file" || scheme != "file")
        return false;
    // A local playlist names files of its own folder or below it.
    const std::string root = filePath(url_);
    const std::string path = filePath(url);
    const std::string folder = root.substr(0, root.rfind('/') + 1);
    return !path.empty() && path.compare(0, folder.size(), folder) == 0 && !hasDotDotSegment(path);
}

AVIOContext* MediaReader::makeIo(std::unique_ptr<ByteSource> source)
{
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferBytes));
    if (!buffer)
        return nullptr;
    auto* handle = new IoHandle;
    handle->source = std::move(source);
    AVIOContext* io = avio_alloc_context(buffer, kIoBufferBytes, 0, handle, readPacket, nullptr, seekPacket);
    if (!io) {
        av_free(buffer);
        delete handle;
    }
    return io;
}

int MediaReader::readPacket(void* opaque, uint8_t* buffer, int size)
{
    const int32_t count = static_cast<IoHandle*>(opaque)->source->read(buffer, size);
    return count > 0 ? count : (count == 0 ? AVERROR_EOF : AVERROR(EIO));
}

int64_t MediaReader::seekPacket(void* opaque, int64_t offset, int whence)
{
    ByteSource& source = *static_cast<IoHandle*>(opaque)->source;
    if (whence & AVSEEK_SIZE)
        return source.size();
    int64_t base = 0;
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
        break;
    case SEEK_END:
        base = source.size();
        if (base < 0)
            return AVERROR(ENOSYS);
        break;
    default:
        return AVERROR(EINVAL);
    }
    const int64_t position = source.seek(base + offset);
    return position < 0 ? AVERROR(EIO) : position;
}

int MediaReader::interruptCallback(void* opaque)
{
    return static_cast<MediaReader*>(opaque)->interrupt_.fired() ? 1 : 0;
}

int MediaReader::openSegment(AVFormatContext* context, AVIOContext** pb, const char* url, int flags, AVDictionary**)
{
    auto* self = static_cast<MediaReader*>(context->opaque);
    if (!self)
        return AVERROR(EPERM);
    if ((flags & AVIO_FLAG_WRITE) || !self->segmentAllowed(url)) {
        // libavformat skips a segment it cannot open; a forbidden one fails the whole item.
        self->refused_ = true;
        return AVERROR(EPERM);
    }
    std::unique_ptr<ByteSource> source = self->openSource(url);
    if (!source)
        return AVERROR(ENOENT);
    *pb = self->makeIo(std::move(source));
    return *pb ? 0 : AVERROR(ENOMEM);
}

int MediaReader::closeSegment(AVFormatContext*, AVIOContext* pb)
{
    if (!pb)
        return 0;
    delete static_cast<IoHandle*>(pb->opaque);
    av_freep(&pb->buffer);
    avio_context_free(&pb);
    return 0;
}

bool MediaReader::open()
{
    static std::once_flag quiet;
    // Failures reach the item's status; the library's own log lines would only reach stderr.
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_FATAL); });
    const bool playlist = endsWithNoCase(pathOf(url_), ".m3u8");
    std::unique_ptr<ByteSource> source = openSource(url_);
    if (!source)
        return false;
    format_ = avformat_alloc_context();
    if (!format_)
        return false;
    format_->pb = makeIo(std::move(source));
    if (!format_->pb)
        return false;
    format_->opaque = this;
    format_->io_open = openSegment;
    format_->io_close2 = closeSegment;
    format_->interrupt_callback = {interruptCallback, this};
    AVDictionary* options = nullptr;
    // libavformat opens no location itself, and reads only the two containers.
    av_dict_set(&options, "protocol_whitelist", "none", 0);
    av_dict_set(&options, "format_whitelist", "mov,hls", 0);
    if (playlist) {
        // Segments come one by one through openSegment; kept-alive requests would need
        // libavformat's own HTTP.
        av_dict_set(&options, "http_persistent", "0", 0);
        av_dict_set(&options, "http_multiple", "0", 0);
    }
    const AVInputFormat* format = av_find_input_format(playlist ? "hls" : "mov");
    AVIOContext* io = format_->pb;
    const int opened = avformat_open_input(&format_, url_.c_str(), format, &options);
    av_dict_free(&options);
    if (opened < 0) {
        // A failed open frees the context but leaves our I/O to us.
        format_ = nullptr;
        closeSegment(nullptr, io);
        return false;
    }
    if (refused_ || avformat_find_stream_info(format_, nullptr) < 0 || refused_)
        return false;
    origin_ = format_->start_time == AV_NOPTS_VALUE ? 0 : double(format_->start_time) / AV_TIME_BASE;
    info_.duration = format_->duration == AV_NOPTS_VALUE ? 0 : double(format_->duration) / AV_TIME_BASE;
    for (uint32_t i = 0; i < format_->nb_streams; ++i) {
        AVStream* stream = format_->streams[i];
        const AVCodecParameters* parameters = stream->codecpar;
        TrackInfo track;
        if (parameters->codec_type == AVMEDIA_TYPE_VIDEO) {
            track.mediaType = kMediaTypeVideo;
            track.naturalWidth = parameters->width;
            track.naturalHeight = parameters->height;
            if (videoStream_ < 0 && parameters->codec_id == AV_CODEC_ID_H264)
                videoStream_ = int32_t(i);
        } else if (parameters->codec_type == AVMEDIA_TYPE_AUDIO) {
            track.mediaType = kMediaTypeAudio;
            if (audioStream_ < 0 && parameters->codec_id == AV_CODEC_ID_AAC)
                audioStream_ = int32_t(i);
        } else if (parameters->codec_type == AVMEDIA_TYPE_SUBTITLE || parameters->codec_type == AVMEDIA_TYPE_DATA) {
            track.mediaType = kMediaTypeText;
        } else {
            continue;
        }
        const int entries = avformat_index_get_entries_count(stream);
        for (int e = 0; e < entries; ++e)
            track.totalSampleDataLength += avformat_index_get_entry(stream, e)->size;
        info_.tracks.push_back(track);
        if (int32_t(i) != videoStream_ && int32_t(i) != audioStream_)
            stream->discard = AVDISCARD_ALL;
    }
    if (videoStream_ < 0 && audioStream_ < 0)
        return false;
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!frame_ || !packet_)
        return false;
    if (videoStream_ >= 0 && !openDecoder(videoStream_, video_))
        return false;
    return audioStream_ < 0 || openDecoder(audioStream_, audio_);
}

bool MediaReader::openDecoder(int32_t stream, AVCodecContext*& decoder)
{
    const AVCodecParameters* parameters = format_->streams[stream]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    if (!codec || !(decoder = avcodec_alloc_context3(codec)))
        return false;
    if (avcodec_parameters_to_context(decoder, parameters) < 0)
        return false;
    decoder->thread_count = 1;
    decoder->pkt_timebase = format_->streams[stream]->time_base;
    return avcodec_open2(decoder, codec, nullptr) >= 0;
}

double MediaReader::frameTime(const AVFrame& frame, int32_t stream) const
{
    const int64_t stamp = frame.best_effort_timestamp != AV_NOPTS_VALUE ? frame.best_effort_timestamp : frame.pts;
    if (stamp == AV_NOPTS_VALUE)
        return -1;
    return double(stamp) * av_q2d(format_->streams[stream]->time_base) - origin_;
}

void MediaReader::emitPicture(const AVFrame& frame, const PictureSink& pictures)
{
    if (frame.width <= 0 || frame.height <= 0)
        return;
    scaler_ = sws_getCachedContext(scaler_, frame.width, frame.height, AVPixelFormat(frame.format), frame.width, frame.height,
                                   AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!scaler_)
        return;
    auto buffer = std::make_shared<PixelBuffer>(frame.width, frame.height);
    uint8_t* planes[4] = {buffer->baseAddress(), nullptr, nullptr, nullptr};
    int strides[4] = {int(buffer->bytesPerRow()), 0, 0, 0};
    sws_scale(scaler_, frame.data, frame.linesize, 0, frame.height, planes, strides);
    pictures({frameTime(frame, videoStream_), std::move(buffer)});
}

void MediaReader::emitSound(const AVFrame& frame, const SoundSink& sound)
{
    int32_t frames = 0;
    if (const int16_t* samples = resampler_.convert(frame, frames))
        sound(samples, frames, frameTime(frame, audioStream_));
}

void MediaReader::receive(AVCodecContext* decoder, const PictureSink& pictures, const SoundSink& sound)
{
    while (avcodec_receive_frame(decoder, frame_) == 0) {
        if (decoder == video_)
            emitPicture(*frame_, pictures);
        else
            emitSound(*frame_, sound);
        av_frame_unref(frame_);
    }
}

MediaReader::Step MediaReader::step(const PictureSink& pictures, const SoundSink& sound)
{
    if (draining_)
        return Step::end;
    const int read = av_read_frame(format_, packet_);
    if (refused_) {
        if (read >= 0)
            av_packet_unref(packet_);
        return Step::failed;
    }
    if (read < 0) {
        if (read != AVERROR_EOF && (interrupt_.fired() || (format_->pb && format_->pb->error < 0)))
            return Step::failed;
        // The end: what the decoders hold comes out.
        draining_ = true;
        for (AVCodecContext* decoder : {video_, audio_}) {
            if (decoder && avcodec_send_packet(decoder, nullptr) >= 0)
                receive(decoder, pictures, sound);
        }
        return Step::end;
    }
    AVCodecContext* decoder = packet_->stream_index == videoStream_ ? video_ : (packet_->stream_index == audioStream_ ? audio_ : nullptr);
    // A packet the decoder refuses is corrupt data it skips, as players do.
    if (decoder && avcodec_send_packet(decoder, packet_) >= 0)
        receive(decoder, pictures, sound);
    av_packet_unref(packet_);
    return Step::decoded;
}

bool MediaReader::seek(double seconds)
{
    const int64_t target = int64_t((seconds + origin_) * AV_TIME_BASE);
    if (avformat_seek_file(format_, -1, INT64_MIN, target, target, 0) < 0)
        return false;
    for (AVCodecContext* decoder : {video_, audio_})
        if (decoder)
            avcodec_flush_buffers(decoder);
    resampler_.reset();
    draining_ = false;
    return true;
}

} // namespace platform::av
