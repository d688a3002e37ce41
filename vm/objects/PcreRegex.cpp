#include "vm/objects/PcreRegex.h"

#include "vm/core/String.h"

#include <pcre.h>

namespace vm {

PcreRegex* PcreRegex::compile(gc::GC* collector, const char* pattern, int32_t options)
{
    // The core's cache holds a pattern weakly, so its destructor (which frees the library's memory
    // and drops its key strings) may run after the collection's pause.
    PcreRegex* regex =
        new (collector, gc::GC::kZero | gc::GC::kContainsPointers | gc::GC::kFinalizeLazily) PcreRegex();
    regex->options = options;
    const char* error = nullptr;
    int errorOffset = 0;
    regex->code_ = pcre_compile(pattern, options | PCRE_UTF8, &error, &errorOffset, nullptr);
    if (regex->code_) {
        int count = 0;
        if (pcre_fullinfo(regex->code_, nullptr, PCRE_INFO_CAPTURECOUNT, &count) == 0)
            regex->captureCount_ = count;
    }
    return regex;
}

PcreRegex::~PcreRegex()
{
    if (code_)
        pcre_free(code_);
    code_ = nullptr;
    gc::RCObject::clearSlot(&pattern_);
    gc::RCObject::clearSlot(&flags_);
}

void PcreRegex::keepKey(String* pattern, String* flags)
{
    gc::GC::writeBarrierRC(gc::GC::collectorOf(this), this, &pattern_, pattern);
    gc::GC::writeBarrierRC(gc::GC::collectorOf(this), this, &flags_, flags);
}

int32_t PcreRegex::exec(const char* subject, int32_t length, int32_t start, int32_t* ovector) const
{
    if (!code_ || start < 0 || start > length)
        return -1;
    int32_t result = pcre_exec(code_, nullptr, subject ? subject : "", length, start, PCRE_NO_UTF8_CHECK, ovector,
                               offsetVectorSize());
    // The vector holds every capture, so 0 (too small) cannot happen; treat it as no match all the same.
    return result > 0 ? result : -1;
}

int32_t PcreRegex::namedGroupCount() const
{
    int count = 0;
    if (!code_ || pcre_fullinfo(code_, nullptr, PCRE_INFO_NAMECOUNT, &count) != 0)
        return 0;
    return count;
}

int32_t PcreRegex::namedGroup(int32_t i, const char*& name) const
{
    int entrySize = 0;
    const unsigned char* table = nullptr;
    pcre_fullinfo(code_, nullptr, PCRE_INFO_NAMEENTRYSIZE, &entrySize);
    pcre_fullinfo(code_, nullptr, PCRE_INFO_NAMETABLE, &table);
    const unsigned char* entry = table + i * entrySize;
    name = reinterpret_cast<const char*>(entry + 2);
    return (entry[0] << 8) | entry[1];
}

} // namespace vm
