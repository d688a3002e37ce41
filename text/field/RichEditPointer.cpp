#include "text/device/ECharFormat.h"
#include "text/field/RichEdit.h"

#include <algorithm>

namespace text {

namespace {

constexpr char16_t kParagraphEnd = u'\r';

enum EditKey : int32_t { kLeft = 1, kRight = 2, kHome = 3, kEnd = 4, kDelete = 6, kBackspace = 8, kEnter = 13, kSpace = 32 };

// Word selection groups letters and digits (any script), runs of spaces, and takes any other mark
// alone.
int32_t wordClass(char16_t code)
{
    if (code == u' ' || code == u'\t')
        return 1;
    const bool asciiMark = code < 0x80 && !((code >= u'0' && code <= u'9') || (code >= u'a' && code <= u'z') ||
                                             (code >= u'A' && code <= u'Z') || code == u'_');
    return asciiMark || code == 0x3000 || (code >= 0x2000 && code <= 0x206f) ? 2 : 0;
}

} // namespace

int32_t RichEdit::caretIndexAtPoint(int32_t x, int32_t y)
{
    if (chars_.empty())
        return 0;
    int32_t index = lineIndexAtPoint(x, y);
    if (index < 0)
        index = y < 0 ? scrollV() - 1 : lineCount() - 1;
    const Line& found = line(index);
    const EParaFormat& para = paraFormatAt(found.start);
    const int32_t origin = found.x - scrollH_;
    int32_t left = origin;
    int32_t end = found.start + found.length;
    if (end > found.start && chars_[size_t(end - 1)].code == kParagraphEnd)
        --end;
    for (int32_t i = found.start; i < end; ++i) {
        const int32_t right = origin + measure(found.start, i + 1, para);
        if (x < (left + right) / 2)
            return i;
        left = right;
    }
    return end;
}

bool RichEdit::trackPointerSelection(int32_t x, int32_t y, bool start)
{
    const int32_t caret = caretIndexAtPoint(x, y);
    if (start)
        anchor_ = caret;
    const int32_t begin = std::min(anchor_, caret), end = std::max(anchor_, caret);
    if (begin == selectionBegin_ && end == selectionEnd_)
        return false;
    setSelection(begin, end);
    return true;
}

bool RichEdit::selectWordAtPoint(int32_t x, int32_t y)
{
    const int32_t at = charIndexNearestPoint(x, y);
    if (at < 0 || chars_[size_t(at)].code == kParagraphEnd)
        return false;
    const int32_t kind = wordClass(chars_[size_t(at)].code);
    int32_t begin = at, end = at + 1;
    if (kind != 2) {
        while (begin > 0 && chars_[size_t(begin - 1)].code != kParagraphEnd && wordClass(chars_[size_t(begin - 1)].code) == kind)
            --begin;
        while (end < length() && chars_[size_t(end)].code != kParagraphEnd && wordClass(chars_[size_t(end)].code) == kind)
            ++end;
    }
    anchor_ = begin;
    setSelection(begin, end);
    return true;
}

bool RichEdit::linkAtPoint(int32_t x, int32_t y, std::string& url, std::string& target)
{
    const int32_t at = charIndexAtPoint(x, y);
    if (at < 0)
        return false;
    const ECharFormat& format = charFormatAt(at);
    if (format.url.isEmpty())
        return false;
    url.assign(format.url.text(), size_t(format.url.length()));
    target.assign(format.target.isEmpty() ? "" : format.target.text(), size_t(format.target.length()));
    return true;
}

bool RichEdit::hasLinks() const
{
    return std::any_of(charFormats_.begin(), charFormats_.end(), [](const auto& format) { return !format->url.isEmpty(); });
}

bool RichEdit::keyInput(int32_t key, bool special, bool shift)
{
    if (flags_ & kReadOnly)
        return false;
    const bool collapsed = selectionBegin_ == selectionEnd_;
    // The end that moves: a pointer selection's caret, else the end the key points to.
    const int32_t caret = anchor_ == selectionBegin_ ? selectionEnd_ : selectionBegin_;
    auto moveCaret = [&](int32_t to) {
        to = clampPosition(to);
        const int32_t fixed = shift ? (collapsed ? caret : anchor_) : to;
        setSelection(fixed, to);
        anchor_ = fixed;
        return true;
    };
    if (!special) {
        if (key <= 0 || key > 0xffff)
            return false;
        const char16_t code = char16_t(key);
        return typeText(std::u16string_view(&code, 1));
    }
    switch (key) {
    case kLeft:
        return moveCaret(!collapsed && !shift ? selectionBegin_ : caret - 1);
    case kRight:
        return moveCaret(!collapsed && !shift ? selectionEnd_ : caret + 1);
    case kHome:
        return moveCaret(line(lineIndexOfChar(caret)).start);
    case kEnd: {
        const Line& found = line(lineIndexOfChar(caret));
        int32_t end = found.start + found.length;
        if (end > found.start && chars_[size_t(end - 1)].code == kParagraphEnd)
            --end;
        return moveCaret(end);
    }
    case kBackspace:
    case kDelete:
        if (collapsed) {
            const int32_t from = key == kBackspace ? selectionBegin_ - 1 : selectionBegin_;
            if (from < 0 || from >= length())
                return false;
            replaceText(from, from + 1, std::u16string_view());
        } else {
            replaceSelection(std::u16string_view());
        }
        anchor_ = selectionBegin_;
        return true;
    case kEnter:
        return (flags_ & kMultiline) && typeText(u"\r");
    case kSpace:
        return typeText(u" ");
    default:
        return false;
    }
}

bool RichEdit::caretBounds(display::SRECT& out)
{
    if (chars_.empty() && lineCount() == 0)
        return false;
    const int32_t caret = anchor_ == selectionBegin_ ? selectionEnd_ : selectionBegin_;
    const int32_t index = lineIndexOfChar(caret);
    if (index < 0)
        return false;
    const Line& found = line(index);
    const int32_t scrolledBy = line(scrollV() - 1).y - kGutter;
    const int32_t x = found.x - scrollH_ + measure(found.start, std::max(found.start, caret), paraFormatAt(found.start));
    out = {x, x + 1, found.y - scrolledBy, found.y - scrolledBy + found.height()};
    return true;
}

} // namespace text
