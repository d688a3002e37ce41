#pragma once

#include "player/SkellanString.h"

#include <string>
#include <vector>

namespace net {

// The headers of one HTTP request or response as one block of "Name: value" lines. A request's
// header text carries its content type on the first line; mode 1 reads that line as a block and
// mode 2 the lines after it.
class HttpHeaders
{
public:
    enum Mode : int { lines = 0, contentType = 1, skipFirstLine = 2 };

    HttpHeaders(const char* text, int mode);
    HttpHeaders(const HttpHeaders& other) = default;
    HttpHeaders& operator=(const HttpHeaders&) = delete;
    virtual ~HttpHeaders() = default;

    bool hasHeaders() const { return hasText_; }
    // The block's text; null when it holds no headers.
    const char* text() const { return hasText_ ? text_.c_str() : nullptr; }

    // The header names in text order; empty when the text holds none or is malformed.
    std::vector<player::SkellanString> names() const;
    // Appends every value of the named header to out, ", " between them; true when out is not empty.
    bool getValue(const char* name, player::SkellanString& out) const;
    // Only headers a page may send anywhere; multipart, when given, tells a multipart content type.
    bool isSimple(bool* multipart = nullptr) const;

private:
    std::string text_;
    bool hasText_ = false;
};

// May a "Referer" naming refererUrl go with a request for targetUrl?
bool isRefererAllowed(const char* targetUrl, const char* refererUrl);

} // namespace net
