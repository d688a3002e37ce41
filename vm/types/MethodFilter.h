#pragma once

#include <cstdint>
#include <string>

namespace vm {

class MethodInfo;
class TextWriter;

// One rule of the "verbose only for" option: a range of method numbers (the
// method id plus the methods loaded before its block), a regular expression
// over method names between percent signs, or an exact method name.
class MethodFilter {
public:
    enum Kind { kRange, kPattern, kExactName };

    // Reads one rule from cursor up to the separator (or the end) and moves cursor past it.
    static MethodFilter* parse(const char*& cursor, char separator);
    ~MethodFilter();
    MethodFilter(const MethodFilter&) = delete;
    MethodFilter& operator=(const MethodFilter&) = delete;

    Kind kind() const { return kind_; }
    bool matches(const MethodInfo* method) const;
    bool matchesNumber(int64_t number) const;
    bool matchesName(const std::string& name) const;
    void describe(TextWriter& writer) const;

private:
    MethodFilter() = default;

    Kind kind_ = kRange;
    bool hasLow_ = false;
    bool hasHigh_ = false;
    int64_t low_ = 0;
    int64_t high_ = 0;
    std::string text_;
    std::string error_;
    void* compiled_ = nullptr;
};

} // namespace vm
