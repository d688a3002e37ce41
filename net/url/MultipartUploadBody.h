#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace net {

// The body of one file upload as a multipart form post: the head (the file name, the form's
// fields and the file part's header), the file's bytes read from the file piece by piece, and
// the tail. The whole file is never held in memory.
class MultipartUploadBody
{
public:
    static constexpr size_t kChunkBytes = 32768;

    MultipartUploadBody() = default;
    MultipartUploadBody(const MultipartUploadBody&) = delete;
    MultipartUploadBody& operator=(const MultipartUploadBody&) = delete;

    // Opens the file; false when it cannot be read or is larger than 32 bits can count.
    bool setFile(const std::string& path);
    uint64_t fileSize() const { return fileSize_; }

    // Ten '-' and 30 random characters, drawn again while the file's bytes hold them.
    bool makeBoundary();
    const std::string& boundary() const { return boundary_; }
    // "multipart/form-data; boundary=..." and the request's own header lines after it.
    std::string contentType(const std::string& extraHeaders) const;
    // The fields of postData ('&'-separated, URL-encoded name=value pairs) with both a name and a
    // value become parts of their own.
    void makePrefix(const std::string& fileName, const std::string& fieldName, const std::string& postData);
    void makeSuffix();
    // Raw uploads send the file's bytes alone.
    void makeUnencoded();

    uint64_t totalLength() const { return prefix_.size() + fileSize_ + suffix_.size(); }
    // The next piece of the body; 0 at its end, -1 when the file cannot be read.
    int64_t read(uint8_t* buffer, size_t capacity);

private:
    bool fileHolds(const std::string& text);

    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_ {nullptr, &std::fclose};
    uint64_t fileSize_ = 0;
    std::string boundary_;
    std::string prefix_;
    std::string suffix_;
    uint64_t position_ = 0;
};

} // namespace net
