#include "net/url/MultipartUploadBody.h"

#include "player/core/URLPolicy.h"

#include <sys/random.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace net {

namespace {

// A form value: '+' is a space, then escapes are decoded.
std::string formDecoded(std::string text)
{
    std::replace(text.begin(), text.end(), '+', ' ');
    return player::percentDecoded(text);
}

// A name inside the quotes of a part's disposition: a quote or a line break from a field or a
// file's name would end the parameter or the header, so they go percent-encoded as forms do.
std::string quotedParameter(const std::string& name)
{
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        if (c == '"')
            out += "%22";
        else if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else
            out += c;
    }
    return out;
}

} // namespace

bool MultipartUploadBody::setFile(const std::string& path)
{
    file_.reset(std::fopen(path.c_str(), "rb"));
    struct stat info {};
    if (!file_ || ::fstat(fileno(file_.get()), &info) != 0 || !S_ISREG(info.st_mode) || uint64_t(info.st_size) > UINT32_MAX) {
        file_.reset();
        return false;
    }
    fileSize_ = uint64_t(info.st_size);
    return true;
}

bool MultipartUploadBody::systemRandom(uint8_t* bytes, size_t count)
{
    return ::getrandom(bytes, count, 0) == ssize_t(count);
}

bool MultipartUploadBody::makeBoundary(RandomSource random)
{
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    uint8_t drawn[30];
    if (!random(drawn, sizeof drawn))
        return false;
    boundary_.assign(10, '-');
    for (uint8_t byte : drawn)
        boundary_ += kAlphabet[byte % (sizeof kAlphabet - 1)];
    return true;
}

bool MultipartUploadBody::boundaryIn(const uint8_t* bytes, size_t count)
{
    if (boundary_.empty())
        return false;
    const size_t kept = boundary_.size() - 1;
    // A match may straddle two reads.
    seam_.assign(tail_);
    seam_.append(reinterpret_cast<const char*>(bytes), std::min(count, kept));
    if (::memmem(seam_.data(), seam_.size(), boundary_.data(), boundary_.size())
        || ::memmem(bytes, count, boundary_.data(), boundary_.size()))
        return true;
    if (count >= kept)
        tail_.assign(reinterpret_cast<const char*>(bytes) + count - kept, kept);
    else
        tail_.assign(seam_, seam_.size() - std::min(seam_.size(), kept));
    return false;
}

std::string MultipartUploadBody::contentType(const std::string& extraHeaders) const
{
    return "multipart/form-data; boundary=" + boundary_ + extraHeaders;
}

void MultipartUploadBody::makePrefix(const std::string& fileName, const std::string& fieldName, const std::string& postData)
{
    const std::string separator = "--" + boundary_ + "\r\n";
    prefix_ = separator + "Content-Disposition: form-data; name=\"Filename\"\r\n\r\n" + fileName + "\r\n";
    size_t start = 0;
    while (start <= postData.size()) {
        size_t end = std::min(postData.find('&', start), postData.size());
        const std::string pair = postData.substr(start, end - start);
        const size_t equals = pair.find('=');
        if (equals != std::string::npos) {
            const std::string name = formDecoded(pair.substr(0, equals));
            const std::string value = formDecoded(pair.substr(equals + 1));
            if (!name.empty() && !value.empty())
                prefix_ += separator + "Content-Disposition: form-data; name=\"" + quotedParameter(name) + "\"\r\n\r\n" + value + "\r\n";
        }
        start = end + 1;
    }
    prefix_ += separator + "Content-Disposition: form-data; name=\"" + quotedParameter(fieldName) + "\"; filename=\"" + quotedParameter(fileName) + "\"\r\n"
               + "Content-Type: application/octet-stream\r\n\r\n";
}

void MultipartUploadBody::makeSuffix()
{
    suffix_ = "\r\n--" + boundary_ + "\r\nContent-Disposition: form-data; name=\"Upload\"\r\n\r\nSubmit Query\r\n--" + boundary_ + "--";
}

void MultipartUploadBody::makeUnencoded()
{
    prefix_.clear();
    suffix_.clear();
}

int64_t MultipartUploadBody::read(uint8_t* buffer, size_t capacity)
{
    size_t written = 0;
    auto copyFrom = [&](const std::string& part, uint64_t partStart) {
        if (position_ < partStart || position_ >= partStart + part.size() || written == capacity)
            return;
        const size_t offset = size_t(position_ - partStart);
        const size_t count = std::min(part.size() - offset, capacity - written);
        std::memcpy(buffer + written, part.data() + offset, count);
        written += count;
        position_ += count;
    };
    copyFrom(prefix_, 0);
    const uint64_t fileStart = prefix_.size();
    if (written < capacity && position_ >= fileStart && position_ < fileStart + fileSize_) {
        const size_t wanted = size_t(std::min<uint64_t>(std::min(capacity - written, kChunkBytes), fileStart + fileSize_ - position_));
        const size_t count = file_ ? std::fread(buffer + written, 1, wanted, file_.get()) : 0;
        // The file shrank or failed under the upload: the announced length can no longer be kept.
        if (count == 0)
            return -1;
        if (boundaryIn(buffer + written, count)) {
            holdsBoundary_.store(true, std::memory_order_release);
            return -1;
        }
        written += count;
        position_ += count;
    }
    copyFrom(suffix_, fileStart + fileSize_);
    return int64_t(written);
}

} // namespace net
