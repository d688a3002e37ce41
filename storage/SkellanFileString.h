#pragma once

#include <string>

namespace storage {

// The file-path string of the storage layer, held as UTF-8.
class SkellanFileString
{
public:
    SkellanFileString() = default;
    explicit SkellanFileString(const char* utf8) : text_(utf8 ? utf8 : "") {}
    explicit SkellanFileString(std::string utf8) : text_(std::move(utf8)) {}

    const char* utf8() const { return text_.c_str(); }
    const std::string& text() const { return text_; }
    // UTF-16 code units of the path; invalid bytes become U+FFFD.
    std::u16string utf16() const;
    bool isEmpty() const { return text_.empty(); }
    void clear() { text_.clear(); }

    SkellanFileString operator+(const SkellanFileString& other) const { return SkellanFileString(text_ + other.text_); }
    SkellanFileString& operator+=(const SkellanFileString& other)
    {
        text_ += other.text_;
        return *this;
    }
    bool operator==(const SkellanFileString& other) const = default;

    // The path keeps its parent, lastComponent gets the rest; false without "/".
    bool splitLastComponent(SkellanFileString& lastComponent);
    // Appends with exactly one "/" between.
    void appendComponent(const SkellanFileString& component);

private:
    std::string text_;
};

} // namespace storage
