#include "vm/types/MethodFilter.h"

#include "vm/abc/PoolObject.h"
#include "vm/core/TextWriter.h"
#include "vm/core/VMCore.h"
#include "vm/types/MethodInfo.h"

#include <pcre.h>

#include <cctype>

namespace vm {

namespace {

bool readNumber(const char*& p, const char* end, int64_t& value)
{
    if (p == end || !std::isdigit(static_cast<unsigned char>(*p)))
        return false;
    value = 0;
    while (p != end && std::isdigit(static_cast<unsigned char>(*p))) {
        if (value < (int64_t(1) << 40))
            value = value * 10 + (*p - '0');
        ++p;
    }
    return true;
}

} // namespace

MethodFilter* MethodFilter::parse(const char*& cursor, char separator)
{
    const char* start = cursor;
    const char* end = start;
    while (*end && *end != separator)
        ++end;
    cursor = *end ? end + 1 : end;
    auto* filter = new MethodFilter();
    std::string rule(start, end);
    if (rule.size() >= 2 && rule.front() == '%' && rule.back() == '%') {
        filter->kind_ = kPattern;
        filter->text_ = rule.substr(1, rule.size() - 2);
        const char* message = nullptr;
        int offset = 0;
        filter->compiled_ = pcre_compile(filter->text_.c_str(), PCRE_UTF8, &message, &offset, nullptr);
        if (!filter->compiled_)
            filter->error_ = message ? message : "";
        return filter;
    }
    // Ranges: "-m", "n", "n-m" and "n-".
    const char* p = start;
    int64_t low = 0;
    int64_t high = 0;
    bool haveLow = readNumber(p, end, low);
    bool dash = p != end && *p == '-';
    if (dash)
        ++p;
    bool haveHigh = dash && readNumber(p, end, high);
    if (p == end && (haveLow || haveHigh)) {
        filter->kind_ = kRange;
        filter->hasLow_ = haveLow;
        filter->low_ = low;
        filter->hasHigh_ = haveHigh || !dash;
        filter->high_ = haveHigh ? high : low;
        return filter;
    }
    filter->kind_ = kExactName;
    filter->text_ = rule;
    return filter;
}

MethodFilter::~MethodFilter()
{
    if (compiled_)
        pcre_free(compiled_);
}

bool MethodFilter::matchesNumber(int64_t number) const
{
    if (kind_ != kRange)
        return false;
    return (!hasLow_ || number >= low_) && (!hasHigh_ || number <= high_);
}

bool MethodFilter::matchesName(const std::string& name) const
{
    if (kind_ == kExactName)
        return name == text_;
    if (kind_ != kPattern || !compiled_)
        return false;
    int vector[30];
    return pcre_exec(static_cast<const pcre*>(compiled_), nullptr, name.data(), int(name.size()), 0,
                     PCRE_NO_UTF8_CHECK, vector, 30) >= 0;
}

bool MethodFilter::matches(const MethodInfo* method) const
{
    if (kind_ == kRange) {
        int32_t first = method->pool()->firstGlobalMethodNumber;
        return matchesNumber(int64_t(first > 0 ? first : 0) + method->methodId());
    }
    TextWriter writer(method->pool()->core());
    MethodInfo::writeNameOf(writer, method);
    return matchesName(writer.bufferedText());
}

void MethodFilter::describe(TextWriter& writer) const
{
    switch (kind_) {
    case kRange:
        writer.writeCString("methods processed in the range ");
        if (hasLow_)
            writer.writeInt64(low_);
        writer.writeChar('-');
        if (hasHigh_)
            writer.writeInt64(high_);
        break;
    case kPattern:
        if (!compiled_) {
            writer.writeCString("*** REGULAR EXPRESSION PARSE ERROR *** ").writeCString(error_.c_str());
            writer.writeCString(" in ").writeCString(text_.c_str());
            break;
        }
        writer.writeCString("methods with names matching '").writeCString(text_.c_str()).writeChar('\'');
        break;
    case kExactName:
        writer.writeCString("methods with a name that exactly matches '").writeCString(text_.c_str()).writeChar('\'');
        break;
    }
}

} // namespace vm
