#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace platform::cfnet {

using HttpFields = std::vector<std::pair<std::string, std::string>>;

// The head of an HTTP response, heard line by line as the connection delivers it. Every status
// line starts a new head, so interim (1xx) and redirect answers are not kept: the head that
// completes is the one of the final answer.
class HttpResponseHead
{
public:
    // Takes one header line as received, line break included; true when the line completed a head.
    bool takeLine(const char* text, size_t length);

    bool complete() const { return complete_; }
    // The status code of the latest status line; 0 when it had none readable.
    int32_t status() const { return status_; }
    const HttpFields& fields() const { return fields_; }
    // The announced body length, -1 when none (or none readable) was announced.
    int64_t expectedLength() const { return expectedLength_; }

private:
    HttpFields fields_;
    int32_t status_ = 0;
    int64_t expectedLength_ = -1;
    bool complete_ = false;
};

} // namespace platform::cfnet
