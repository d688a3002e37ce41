#pragma once

#include "net/stream/sources/ByteStream.h"

#include <memory>
#include <string>

namespace net {

// A store over an open file: the local file a stream plays, or a temporary file that caches a
// download too large for memory. The position is kept here and reads go through a window of the
// file read ahead, so that the stream's many small reads of tag headers cost no system call each.
class FileByteStream : public ByteStream {
public:
    static constexpr int32_t kWindowSize = 65536;

    ~FileByteStream() override;

    bool isOpen() const override { return fd_ >= 0; }
    bool seek(int64_t offset, Whence whence, int64_t* position) override;
    bool read(uint8_t* destination, int32_t length, int32_t& count) override;
    bool write(const uint8_t* source, int64_t length) override;
    bool tell(int64_t& position) override;
    bool size(int64_t& size) override;

protected:
    int fd_ = -1;
    bool writable_ = false;

private:
    bool readFile(int64_t at, uint8_t* destination, int32_t length, int32_t& count);

    int64_t position_ = 0;
    std::unique_ptr<uint8_t[]> window_;
    int64_t windowStart_ = 0;
    int32_t windowLength_ = 0;
};

// The file at a path, read only.
class ReadOnlyFileByteStream final : public FileByteStream {
public:
    explicit ReadOnlyFileByteStream(std::string path) : path_(std::move(path)) {}
    bool open() override;

private:
    std::string path_;
};

// A fresh file in the folder, gone from it as soon as it is open.
class TempFileByteStream final : public FileByteStream {
public:
    explicit TempFileByteStream(std::string folder) : folder_(std::move(folder)) {}
    bool open() override;

private:
    std::string folder_;
};

} // namespace net
