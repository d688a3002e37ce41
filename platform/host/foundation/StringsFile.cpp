#include "platform/host/foundation/StringsFile.h"

#include "platform/host/core/Utf8.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform::ns {

bool StringsFile::decodeText(const std::vector<uint8_t>& bytes, std::string& utf8)
{
    utf8.clear();
    bool bigEndian = bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF;
    bool littleEndian = bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE;
    if (!bigEndian && !littleEndian) {
        size_t start = bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
        utf8.assign(bytes.begin() + long(start), bytes.end());
        return true;
    }
    if (bytes.size() % 2 != 0)
        return false;
    auto unit = [&](size_t i) {
        return bigEndian ? uint32_t(bytes[i] << 8 | bytes[i + 1]) : uint32_t(bytes[i + 1] << 8 | bytes[i]);
    };
    for (size_t i = 2; i < bytes.size(); i += 2) {
        uint32_t c = unit(i);
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes.size()) {
            uint32_t low = unit(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                host::appendUtf8(utf8, 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        host::appendUtf8(utf8, c >= 0xD800 && c < 0xE000 ? 0xFFFD : c);
    }
    return true;
}

namespace {

class StringsReader
{
public:
    explicit StringsReader(const std::string& text) : text_(text) {}

    bool read(std::map<std::string, std::string>& table, std::string& error)
    {
        for (;;) {
            skipBlanks();
            if (failed_)
                break;
            if (at_ == text_.size())
                return true;
            std::string key;
            if (!token(key))
                break;
            skipBlanks();
            std::string value = key;
            if (peek() == '=') {
                ++at_;
                skipBlanks();
                if (!token(value))
                    break;
                skipBlanks();
            }
            if (peek() != ';') {
                fail("expected ';'");
                break;
            }
            ++at_;
            table[key] = value;
        }
        error = "line " + std::to_string(line_) + ": " + reason_;
        return false;
    }

private:
    char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }

    void fail(const char* reason)
    {
        if (!failed_)
            reason_ = reason;
        failed_ = true;
    }

    void skipBlanks()
    {
        while (at_ < text_.size()) {
            char c = text_[at_];
            if (c == '\n') {
                ++line_;
                ++at_;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                ++at_;
            } else if (text_.compare(at_, 2, "//") == 0) {
                while (at_ < text_.size() && text_[at_] != '\n')
                    ++at_;
            } else if (text_.compare(at_, 2, "/*") == 0) {
                size_t end = text_.find("*/", at_ + 2);
                if (end == std::string::npos)
                    return fail("unterminated comment");
                for (size_t i = at_; i < end; ++i)
                    line_ += text_[i] == '\n';
                at_ = end + 2;
            } else {
                return;
            }
        }
    }

    static bool isBareChar(char c)
    {
        return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("_$.:/-", c);
    }

    bool token(std::string& out)
    {
        out.clear();
        if (peek() != '"') {
            while (at_ < text_.size() && isBareChar(text_[at_]))
                out += text_[at_++];
            if (out.empty())
                fail("expected a quoted string");
            return !out.empty();
        }
        ++at_;
        while (at_ < text_.size() && text_[at_] != '"') {
            char c = text_[at_++];
            if (c == '\n')
                ++line_;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ == text_.size())
                break;
            char e = text_[at_++];
            switch (e) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case 'a': out += '\a'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'v': out += '\v'; break;
            case 'U':
            case 'u': {
                uint32_t code = 0;
                int digits = 0;
                while (digits < 4 && at_ < text_.size() && std::isxdigit(static_cast<unsigned char>(text_[at_]))) {
                    char h = text_[at_++];
                    code = code * 16 + uint32_t(std::isdigit(static_cast<unsigned char>(h)) ? h - '0' : (h | 0x20) - 'a' + 10);
                    ++digits;
                }
                if (digits == 0) {
                    fail("bad \\U escape");
                    return false;
                }
                host::appendUtf8(out, code >= 0xD800 && code < 0xE000 ? 0xFFFD : code);
                break;
            }
            default:
                if (e >= '0' && e <= '7') {
                    uint32_t code = uint32_t(e - '0');
                    for (int k = 0; k < 2 && at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '7'; ++k)
                        code = code * 8 + uint32_t(text_[at_++] - '0');
                    host::appendUtf8(out, code);
                } else {
                    out += e;
                }
            }
        }
        if (at_ == text_.size()) {
            fail("unterminated string");
            return false;
        }
        ++at_;
        return true;
    }

    const std::string& text_;
    size_t at_ = 0;
    int line_ = 1;
    bool failed_ = false;
    std::string reason_;
};

} // namespace

bool StringsFile::parse(const std::string& text, std::map<std::string, std::string>& table, std::string& error)
{
    std::map<std::string, std::string> read;
    if (!StringsReader(text).read(read, error))
        return false;
    table = std::move(read);
    return true;
}

bool StringsFile::readText(const std::string& path, std::string& utf8, std::string& error)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    std::vector<uint8_t> bytes;
    uint8_t chunk[8192];
    while (size_t count = std::fread(chunk, 1, sizeof chunk, file))
        bytes.insert(bytes.end(), chunk, chunk + count);
    std::fclose(file);
    if (!decodeText(bytes, utf8)) {
        error = path + ": UTF-16 text of odd length";
        return false;
    }
    return true;
}

bool StringsFile::load(const std::string& path, std::map<std::string, std::string>& table, std::string& error)
{
    std::string text;
    if (!readText(path, text, error))
        return false;
    std::string reason;
    if (!parse(text, table, reason)) {
        error = path + ":" + reason.substr(5);
        return false;
    }
    return true;
}

} // namespace platform::ns
