#include "platform/host/cfnet/HttpResponseHead.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace platform::cfnet {

namespace {

std::string trimmedField(const char* begin, const char* end)
{
    while (begin < end && (*begin == ' ' || *begin == '\t'))
        ++begin;
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r' || end[-1] == '\n'))
        --end;
    return std::string(begin, end);
}

bool namesMatch(const std::string& a, const char* b)
{
    return a.size() == std::strlen(b) && std::equal(a.begin(), a.end(), b, [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool isDecimalDigit(char c)
{
    return c >= '0' && c <= '9';
}

// "HTTP/1.1 200 OK": the three digits after the first space, 0 when they are not there.
int32_t statusOf(const char* text, const char* end)
{
    const char* space = static_cast<const char*>(std::memchr(text, ' ', size_t(end - text)));
    if (!space || end - space < 4 || !isDecimalDigit(space[1]) || !isDecimalDigit(space[2]) || !isDecimalDigit(space[3]))
        return 0;
    if (end - space > 4 && isDecimalDigit(space[4]))
        return 0;
    return (space[1] - '0') * 100 + (space[2] - '0') * 10 + (space[3] - '0');
}

// A length is digits only; anything else (a sign, a list, a value past 2^63) announces none.
int64_t lengthOf(const std::string& value)
{
    if (value.empty() || value.size() > 18 || !std::all_of(value.begin(), value.end(), isDecimalDigit))
        return -1;
    return std::stoll(value);
}

} // namespace

bool HttpResponseHead::takeLine(const char* text, size_t length)
{
    const char* end = text + length;
    if (length >= 5 && std::strncmp(text, "HTTP/", 5) == 0) {
        status_ = statusOf(text, end);
        fields_.clear();
        expectedLength_ = -1;
        complete_ = false;
        return false;
    }
    std::string line = trimmedField(text, end);
    if (line.empty()) {
        // The blank line after an interim answer only ends that answer.
        if (status_ >= 200 || status_ == 0) {
            complete_ = true;
            for (const auto& [name, value] : fields_) {
                if (namesMatch(name, "Content-Length"))
                    expectedLength_ = lengthOf(value);
            }
            return true;
        }
        return false;
    }
    if (const char* colon = static_cast<const char*>(std::memchr(text, ':', length)))
        fields_.emplace_back(trimmedField(text, colon), trimmedField(colon + 1, end));
    return false;
}

} // namespace platform::cfnet
