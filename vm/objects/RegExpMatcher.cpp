#include "vm/objects/RegExpMatcher.h"

#include "vm/core/CompatibilityFlags.h"
#include "vm/core/String.h"
#include "vm/core/UnicodeUtils.h"
#include "vm/core/VMCore.h"
#include "vm/objects/PcreRegex.h"

#include <algorithm>
#include <string>

namespace vm {

struct RegExpMatcher::ByteText {
    std::string bytes;
};

namespace {

// Bytes of the UTF-8 sequence a lead byte starts.
int32_t leadSequenceLength(uint8_t lead)
{
    if (lead < 0xC0)
        return 1;
    if (lead < 0xE0)
        return 2;
    if (lead < 0xF0)
        return 3;
    return 4;
}

bool isAsciiDigit(uint32_t c)
{
    return c >= '0' && c <= '9';
}

} // namespace

RegExpMatcher::RegExpMatcher(VMCore* core, PcreRegex* regex, String* subject, Toplevel* toplevel)
    : core_(core)
    , toplevel_(toplevel)
    , regex_(regex)
    , subject_(subject)
    , buffer_(subject)
    , charCount_(subject ? subject->length() : 0)
    , ovector_(inlineVector_)
{
    int32_t size = regex && regex->isValid() ? regex->offsetVectorSize() : 3;
    if (size > int32_t(sizeof(inlineVector_) / sizeof(inlineVector_[0])))
        ovector_ = new int32_t[size_t(size)];
}

RegExpMatcher::~RegExpMatcher()
{
    if (ovector_ != inlineVector_)
        delete[] ovector_;
}

bool RegExpMatcher::matchAt(int32_t start)
{
    count_ = 0;
    if (!regex_)
        return false;
    setNativeStackToplevel(toplevel_);
    int32_t result = regex_->exec(buffer_.c_str(), buffer_.length(), start, ovector_);
    setNativeStackToplevel(nullptr);
    if (result <= 0)
        return false;
    count_ = result;
    return true;
}

bool RegExpMatcher::participated(int32_t group) const
{
    return group >= 0 && group < count_ && ovector_[2 * group] >= 0;
}

String* RegExpMatcher::subjectText(int32_t start, int32_t end)
{
    if (end <= start)
        return core_->emptyString();
    return core_->newStringUTF8(reinterpret_cast<const uint8_t*>(buffer_.c_str()) + start, end - start);
}

String* RegExpMatcher::capture(int32_t group)
{
    if (!participated(group))
        return nullptr;
    return subjectText(ovector_[2 * group], ovector_[2 * group + 1]);
}

Atom RegExpMatcher::captureAtom(int32_t group)
{
    String* text = capture(group);
    return text ? text->toAtom() : kUndefinedAtom;
}

int32_t RegExpMatcher::byteOffsetOf(int32_t charIndex)
{
    if (charIndex >= charCount_)
        return buffer_.length() + (charIndex - charCount_);
    return buffer_.charToByteOffset(charIndex);
}

int32_t RegExpMatcher::charIndexOf(int32_t byteOffset)
{
    if (byteOffset >= buffer_.length())
        return charCount_ + (byteOffset - buffer_.length());
    return buffer_.byteToCharIndex(byteOffset);
}

int32_t RegExpMatcher::characterLengthAt(int32_t pos)
{
    if (pos >= buffer_.length())
        return 1;
    CompatibilityFlags* flags = core_->currentCompatibility();
    uint32_t codePoint = 0;
    int32_t size = Utf8DecodeOne(reinterpret_cast<const uint8_t*>(buffer_.c_str()) + pos, buffer_.length() - pos,
                                 codePoint, flags && flags->longUtf8Forms());
    return size > 0 ? size : 1;
}

void RegExpMatcher::appendReplacement(ByteText& out, String* replacement)
{
    Utf8Buffer text(replacement);
    const char* r = text.c_str();
    const int32_t length = text.length();
    const int32_t captures = count_ - 1;
    const char* subject = buffer_.c_str();
    for (int32_t i = 0; i < length; ++i) {
        char c = r[i];
        if (c != '$' || i + 1 >= length) {
            out.bytes += c;
            continue;
        }
        char next = r[i + 1];
        if (next == '$') {
            out.bytes += '$';
            ++i;
            continue;
        }
        if (next == '&' || next == '`' || next == '\'') {
            int32_t from = next == '&' ? ovector_[0] : next == '`' ? 0 : ovector_[1];
            int32_t to = next == '&' ? ovector_[1] : next == '`' ? ovector_[0] : buffer_.length();
            out.bytes.append(subject + from, size_t(to - from));
            ++i;
            continue;
        }
        int32_t group = -1;
        if (isAsciiDigit(uint8_t(next))) {
            int32_t first = next - '0';
            if (i + 2 < length && isAsciiDigit(uint8_t(r[i + 2]))) {
                int32_t both = first * 10 + (r[i + 2] - '0');
                if (both >= 1 && both <= captures) {
                    group = both;
                    i += 2;
                }
            }
            if (group < 0 && first >= 1 && first <= captures) {
                group = first;
                i += 1;
            }
        }
        if (group < 0) {
            out.bytes += '$';
            continue;
        }
        if (participated(group))
            out.bytes.append(subject + ovector_[2 * group], size_t(ovector_[2 * group + 1] - ovector_[2 * group]));
    }
}

String* RegExpMatcher::replace(String* replacement, bool global)
{
    ByteText out;
    const char* subject = buffer_.c_str();
    const int32_t length = buffer_.length();
    int32_t pos = 0;
    while (pos <= length) {
        if (!matchAt(pos))
            break;
        out.bytes.append(subject + pos, size_t(ovector_[0] - pos));
        appendReplacement(out, replacement);
        bool empty = ovector_[0] == ovector_[1];
        pos = ovector_[1];
        if (!global)
            break;
        if (empty) {
            int32_t step = characterLengthAt(pos);
            if (pos < length)
                out.bytes.append(subject + pos, size_t(std::min(step, length - pos)));
            pos += step;
        }
    }
    if (pos < length)
        out.bytes.append(subject + pos, size_t(length - pos));
    return core_->newStringUTF8(reinterpret_cast<const uint8_t*>(out.bytes.data()), int32_t(out.bytes.size()));
}

String* RegExpMatcher::replace(Replacer& replacer, bool global)
{
    ByteText out;
    const char* subject = buffer_.c_str();
    const int32_t length = buffer_.length();
    int32_t pos = 0;
    while (pos < length) {
        if (!matchAt(pos))
            break;
        out.bytes.append(subject + pos, size_t(ovector_[0] - pos));
        int32_t argc = count_ + 2;
        gc::GC::ScratchMark mark;
        Atom* args = static_cast<Atom*>(core_->collector()->scratchPush(sizeof(Atom) * size_t(argc), mark));
        for (int32_t j = 0; j < count_; ++j) {
            String* text = capture(j);
            args[j] = (text ? text : core_->emptyString())->toAtom();
        }
        args[count_] = core_->intToAtom(charIndexOf(ovector_[0]));
        args[count_ + 1] = subject_->toAtom();
        int32_t matchBegin = ovector_[0];
        int32_t matchFinish = ovector_[1];
        String* text = replacer.replacementFor(args, argc);
        core_->collector()->scratchPopTo(mark);
        Utf8Buffer replacement(text);
        out.bytes.append(replacement.c_str() ? replacement.c_str() : "", size_t(replacement.length()));
        pos = matchFinish;
        if (!global)
            break;
        if (matchBegin == matchFinish) {
            int32_t step = characterLengthAt(pos);
            if (pos < length)
                out.bytes.append(subject + pos, size_t(std::min(step, length - pos)));
            pos += step;
        }
    }
    if (pos < length)
        out.bytes.append(subject + pos, size_t(length - pos));
    return core_->newStringUTF8(reinterpret_cast<const uint8_t*>(out.bytes.data()), int32_t(out.bytes.size()));
}

void RegExpMatcher::split(uint32_t limit, bool emptySource, Sink& out)
{
    const int32_t length = buffer_.length();
    int32_t pos = 0;
    uint32_t count = 0;
    for (;;) {
        if (!matchAt(pos))
            break;
        int32_t start = ovector_[0];
        int32_t end = ovector_[1];
        if (start == end) {
            if (!emptySource)
                break;
            int32_t step = pos < length ? leadSequenceLength(uint8_t(buffer_.c_str()[pos])) : 1;
            start = end = pos + step;
        }
        if (end > length) {
            pos = end;
            break;
        }
        out.append(subjectText(pos, start)->toAtom());
        if (++count >= limit)
            return;
        for (int32_t j = 1; j < count_; ++j) {
            out.append(captureAtom(j));
            if (++count >= limit)
                return;
        }
        pos = end;
    }
    if (count < limit && pos <= length)
        out.append(subjectText(pos, length)->toAtom());
}

void RegExpMatcher::matchAll(int32_t& lastIndex, Sink& out)
{
    int32_t saved = lastIndex;
    lastIndex = 0;
    for (;;) {
        int32_t previous = lastIndex;
        bool found = matchAt(byteOffsetOf(lastIndex));
        lastIndex = found ? charIndexOf(ovector_[1]) : 0;
        if (!found || lastIndex == previous)
            break;
        out.append(captureAtom(0));
    }
    if (lastIndex == saved)
        lastIndex = saved + 1;
}

int32_t RegExpMatcher::search()
{
    return matchAt(0) ? charIndexOf(ovector_[0]) : -1;
}

} // namespace vm
