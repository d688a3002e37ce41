#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace net {

// The body of one file upload as a multipart form post: the head (the file name, the form's
// fields and the file part's header), the file's bytes read from the file piece by piece, and
// the tail. The whole file is never held in memory, nor read more than once: whether it holds the
// boundary is seen as its bytes go out.
class MultipartUploadBody
{
public:
    static constexpr size_t kChunkBytes = 32768;

    // Fills count bytes with randomness; false when there is none to be had.
    using RandomSource = bool (*)(uint8_t* bytes, size_t count);
    static bool systemRandom(uint8_t* bytes, size_t count);

    MultipartUploadBody() = default;
    MultipartUploadBody(const MultipartUploadBody&) = delete;
    MultipartUploadBody& operator=(const MultipartUploadBody&) = delete;

    // Opens the file; false when it cannot be read or is larger than 32 bits can count.
    bool setFile(const std::string& path);
    uint64_t fileSize() const { return fileSize_; }

    // Ten '-' and 30 random characters.
    bool makeBoundary(RandomSource random = systemRandom);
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
    // The next piece of the body; 0 at its end, -1 when the file cannot be read or its bytes
    // turn out to hold the boundary, which would end the form early.
    int64_t read(uint8_t* buffer, size_t capacity);
    // The last read failed because the file holds the boundary: a body with a new one can go.
    bool holdsBoundary() const { return holdsBoundary_.load(std::memory_order_acquire); }

private:
    bool boundaryIn(const uint8_t* bytes, size_t count);

    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_ {nullptr, &std::fclose};
    uint64_t fileSize_ = 0;
    std::string boundary_;
    std::string prefix_;
    std::string suffix_;
    uint64_t position_ = 0;
    // The last file bytes read, one short of the boundary, and the seam they make with the next.
    std::string tail_;
    std::string seam_;
    std::atomic<bool> holdsBoundary_ {false};
};

} // namespace net
