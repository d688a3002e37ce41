#pragma once

#include <string>

namespace storage {

// The runtime's file-system path. On Linux the file system's own form is UTF-8, so the path is
// held as UTF-8 alone and the other forms are made from it on request; the type does no
// normalisation, resolution or validation.
class SkellanFileString
{
public:
    SkellanFileString() = default;
    explicit SkellanFileString(const char* utf8) : text_(utf8 ? utf8 : "") {}
    explicit SkellanFileString(std::string utf8) : text_(std::move(utf8)) {}

    void setUtf8(const char* utf8) { text_ = utf8 ? utf8 : ""; }
    // UTF-16 text up to its terminating zero; false (and an empty path) when it holds a lone
    // surrogate, which no file name can carry.
    bool setUtf16(const char16_t* utf16);
    void setEmpty() { text_.clear(); }
    void clear() { text_.clear(); }

    const char* utf8() const { return text_.c_str(); }
    const std::string& text() const { return text_; }
    // The form handed to the file system.
    const char* fileSystemPath() const { return text_.c_str(); }
    // UTF-16 code units of the path; bytes that are not UTF-8 become U+FFFD.
    std::u16string utf16() const;
    bool isEmpty() const { return text_.empty(); }
    // Byte for byte, letter case included.
    bool equals(const SkellanFileString& other) const { return text_ == other.text_; }
    bool operator==(const SkellanFileString& other) const = default;

    static SkellanFileString concat(const SkellanFileString& first, const SkellanFileString& second)
    {
        return SkellanFileString(first.text_ + second.text_);
    }
    void appendRaw(const SkellanFileString& other) { text_ += other.text_; }
    void prepend(const SkellanFileString& other) { text_.insert(0, other.text_); }
    // Appends c unless it is not positive or the path already ends with it; answers whether it did.
    bool ensureTrailingChar(char c);
    // One '/' after the path, then the component as it stands (a leading '/' stays).
    void appendComponent(const SkellanFileString& component);
    // The path keeps what precedes its last '/' and lastComponent (when given) receives the rest.
    // Without a '/' the answer is false, the path stays and lastComponent receives all of it.
    bool splitLastComponent(SkellanFileString* lastComponent = nullptr);

private:
    std::string text_;
};

} // namespace storage
