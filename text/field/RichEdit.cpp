#include "text/field/RichEdit.h"

#include "text/device/ECharFormat.h"
#include "text/device/EDevice.h"
#include "text/device/GlyphSettings.h"
#include "text/field/FieldHost.h"
#include "text/field/HtmlTextReader.h"
#include "text/field/HtmlTextWriter.h"
#include "text/field/Utf16Text.h"

#include <algorithm>
#include <cmath>

namespace text {

namespace {

constexpr char16_t kCR = u'\r';
constexpr char16_t kLF = u'\n';

bool isBreakSpace(char16_t code)
{
    return code == u' ' || code == u'\t';
}

bool isAsciiLetter(char16_t code)
{
    return (code >= u'a' && code <= u'z') || (code >= u'A' && code <= u'Z');
}

} // namespace

RichEdit::DevicePass::DevicePass(EDevice* device, DeviceBitmap* target)
    : opened_(device && device->mode() == EDevice::kIdle ? device : nullptr)
{
    if (opened_)
        opened_->beginDraw(target, nullptr);
}

RichEdit::DevicePass::~DevicePass()
{
    if (opened_) {
        opened_->endDraw();
        opened_->resetPass();
    }
}

RichEdit::RichEdit(int32_t swfVersion) : swfVersion_(swfVersion)
{
    auto format = std::make_unique<ECharFormat>();
    format->set("Times Roman", -240, 0, 0xff000000, swfVersion_);
    charFormats_.push_back(std::move(format));
    metrics_.push_back({-1, -1});
    paraFormats_.emplace_back();
    bounds_ = {0, 2000, 0, 2000};
}

RichEdit::~RichEdit()
{
    if (device_)
        device_->release();
}

void RichEdit::setDevice(EDevice* device)
{
    if (device_)
        device_->release();
    device_ = device;
    std::fill(metrics_.begin(), metrics_.end(), Metrics{-1, -1});
    layoutValid_ = false;
}

void RichEdit::setFlag(uint32_t flag, bool on)
{
    const uint32_t old = flags_;
    flags_ = on ? flags_ | flag : flags_ & ~flag;
    if ((old ^ flags_) & (kWordWrap | kPassword | kEmbedFonts))
        layoutValid_ = false;
}

void RichEdit::setBounds(const display::SRECT& bounds)
{
    bounds_ = bounds;
    layoutValid_ = false;
}

void RichEdit::setDefaultCharFormat(const ECharFormat& format)
{
    *charFormats_[0] = format;
    metrics_[0] = {-1, -1};
}

void RichEdit::setDefaultParaFormat(const EParaFormat& format)
{
    paraFormats_[0] = format;
    layoutValid_ = false;
}

void RichEdit::setTextColor(uint32_t rgb)
{
    for (auto& format : charFormats_)
        format->color = 0xff000000 | rgb;
}

bool RichEdit::setText(std::string_view utf8, bool html)
{
    const std::u16string units = Utf16Text::fromUtf8(utf8);
    return html ? setHtmlText(units) : setPlainText(units);
}

bool RichEdit::setPlainText(std::u16string_view text)
{
    const std::u16string before = this->text();
    clearContent();
    const ECharFormat format = defaultCharFormat();
    appendText(text, format, defaultParaFormat());
    textChanged();
    return this->text() != before;
}

bool RichEdit::setHtmlText(std::u16string_view html)
{
    const std::u16string before = text();
    const std::vector<TextRun> runsBefore = textRuns(0, length());
    clearContent();
    HtmlTextReader(*this).read(html);
    textChanged();
    if (text() != before)
        return true;
    const std::vector<TextRun> runsAfter = textRuns(0, length());
    return runsAfter.size() != runsBefore.size() ||
           !std::equal(runsAfter.begin(), runsAfter.end(), runsBefore.begin(),
                       [](const TextRun& a, const TextRun& b) { return a.end == b.end && a.format == b.format; });
}

std::u16string RichEdit::textRange(int32_t begin, int32_t end) const
{
    begin = clampPosition(begin);
    end = std::max(begin, clampPosition(end));
    std::u16string text;
    text.reserve(size_t(end - begin));
    for (int32_t i = begin; i < end; ++i)
        text += char16_t(chars_[size_t(i)].code);
    return text;
}

std::string RichEdit::htmlText() const
{
    return HtmlTextWriter(*this).write();
}

void RichEdit::appendText(std::u16string_view text, const ECharFormat& charFormat, const EParaFormat& paraFormat)
{
    const uint16_t charIndex = uint16_t(internCharFormat(charFormat));
    const uint16_t paraIndex = uint16_t(internParaFormat(paraFormat));
    chars_.reserve(chars_.size() + text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t code = text[i];
        if (code == kCR && i + 1 < text.size() && text[i + 1] == kLF)
            ++i;
        if (code == kLF)
            code = kCR;
        chars_.push_back({code, {charIndex, paraIndex}});
    }
    layoutValid_ = false;
}

void RichEdit::replaceText(int32_t begin, int32_t end, std::u16string_view text)
{
    begin = clampPosition(begin);
    end = std::max(begin, clampPosition(end));
    const ECharFormat charFormat = chars_.empty() ? defaultCharFormat() : charFormatAt(begin);
    const int32_t paraIndex = paraFormatIndexAt(begin);
    std::vector<EChar> tail(chars_.begin() + end, chars_.end());
    chars_.resize(size_t(begin));
    appendText(text, charFormat, paraFormats_[size_t(paraIndex)]);
    const int32_t inserted = length() - begin;
    chars_.insert(chars_.end(), tail.begin(), tail.end());
    textChanged();
    setSelection(begin + inserted, begin + inserted);
}

void RichEdit::replaceSelection(std::u16string_view text)
{
    replaceText(selectionBegin_, selectionEnd_, text);
}

void RichEdit::clear()
{
    clearContent();
    textChanged();
}

void RichEdit::clearContent()
{
    chars_.clear();
    if (host_)
        host_->clearImages();
}

bool RichEdit::typeText(std::u16string_view text)
{
    std::u16string taken;
    for (char16_t code : text) {
        const bool lineBreak = code == kCR || code == kLF;
        if (lineBreak && !(flags_ & kMultiline))
            continue;
        if (!acceptsCharacters(&code, 1, true))
            continue;
        taken += code;
    }
    if (maxChars_ > 0) {
        const int32_t room = maxChars_ - (length() - (selectionEnd_ - selectionBegin_));
        taken.resize(size_t(std::clamp(room, 0, int32_t(taken.size()))));
    }
    if (taken.empty())
        return false;
    replaceSelection(taken);
    return true;
}

bool RichEdit::updateComposition(std::u16string_view text, int32_t selectionStart, int32_t selectionEnd)
{
    if (flags_ & kReadOnly)
        return false;
    const bool open = compositionBegin_ < compositionEnd_;
    const int32_t begin = open ? compositionBegin_ : selectionBegin_;
    replaceText(begin, open ? compositionEnd_ : selectionEnd_, text);
    compositionBegin_ = begin;
    compositionEnd_ = begin + int32_t(text.size());
    const int32_t size = int32_t(text.size());
    setSelection(begin + std::clamp(selectionStart, 0, size), begin + std::clamp(selectionEnd, 0, size));
    return true;
}

bool RichEdit::confirmComposition(std::u16string_view text)
{
    if ((flags_ & kReadOnly) || compositionBegin_ >= compositionEnd_)
        return false;
    setSelection(compositionBegin_, compositionEnd_);
    compositionBegin_ = compositionEnd_ = 0;
    // A text that cannot be typed at all still takes the composition out.
    if (!typeText(text))
        replaceSelection(u"");
    return true;
}

void RichEdit::cancelComposition()
{
    if (compositionBegin_ < compositionEnd_)
        replaceText(compositionBegin_, compositionEnd_, u"");
    compositionBegin_ = compositionEnd_ = 0;
}

bool RichEdit::acceptsCharacters(const char16_t* chars, int32_t count, bool check) const
{
    if (!check || !hasRestrict_ || count <= 0)
        return true;
    for (int32_t i = 0; i < count; ++i) {
        const char16_t code = chars[i];
        if (code == kLF || code == kCR || restrictAllows(code))
            continue;
        if (isAsciiLetter(code) && restrictAllows(char16_t(code ^ 0x20)))
            continue;
        return false;
    }
    return true;
}

void RichEdit::setRestrict(const std::u16string* set)
{
    hasRestrict_ = set && !set->empty();
    restrict_ = hasRestrict_ ? *set : std::u16string();
}

bool RichEdit::restrictAllows(char16_t code) const
{
    // A set that begins with "^" starts as everything; each "^" flips between adding and removing.
    bool including = true;
    bool allowed = false;
    size_t i = 0;
    if (!restrict_.empty() && restrict_[0] == u'^')
        allowed = true;
    while (i < restrict_.size()) {
        char16_t first = restrict_[i];
        if (first == u'^') {
            including = !including;
            ++i;
            continue;
        }
        if (first == u'\\' && i + 1 < restrict_.size())
            first = restrict_[++i];
        ++i;
        char16_t last = first;
        if (i + 1 < restrict_.size() && restrict_[i] == u'-') {
            last = restrict_[i + 1];
            if (last == u'\\' && i + 2 < restrict_.size())
                last = restrict_[++i + 1];
            i += 2;
        }
        if (code >= first && code <= last)
            allowed = including;
    }
    return allowed;
}

const ECharFormat& RichEdit::charFormatAt(int32_t position) const
{
    if (chars_.empty())
        return defaultCharFormat();
    const int32_t index = std::clamp(position, 0, length() - 1);
    return *charFormats_[chars_[size_t(index)].engineData[0]];
}

int32_t RichEdit::paraFormatIndexAt(int32_t position) const
{
    if (chars_.empty())
        return 0;
    const int32_t first = firstCharInParagraph(position);
    return chars_[size_t(std::min(first, length() - 1))].engineData[1];
}

const EParaFormat& RichEdit::paraFormatAt(int32_t position) const
{
    return paraFormats_[size_t(paraFormatIndexAt(position))];
}

int32_t RichEdit::internCharFormat(const ECharFormat& format)
{
    for (size_t i = 0; i < charFormats_.size(); ++i) {
        // The equality folds the face's case; an exact face keeps its own entry.
        if (*charFormats_[i] == format && std::string_view(charFormats_[i]->face) == format.face &&
            charFormats_[i]->url.equals(format.url) && charFormats_[i]->target.equals(format.target))
            return int32_t(i);
    }
    if (charFormats_.size() > 0xFFFF)
        return 0;
    charFormats_.push_back(std::make_unique<ECharFormat>(format));
    charFormats_.back()->invalidateMetrics();
    metrics_.push_back({-1, -1});
    return int32_t(charFormats_.size() - 1);
}

int32_t RichEdit::internParaFormat(const EParaFormat& format)
{
    for (size_t i = 0; i < paraFormats_.size(); ++i) {
        if (paraFormats_[i] == format)
            return int32_t(i);
    }
    if (paraFormats_.size() > 0xFFFF)
        return 0;
    paraFormats_.push_back(format);
    return int32_t(paraFormats_.size() - 1);
}

void RichEdit::setCharFormat(int32_t begin, int32_t end, const ECharFormat& format)
{
    begin = clampPosition(begin);
    end = std::max(begin, clampPosition(end));
    const uint16_t index = uint16_t(internCharFormat(format));
    for (int32_t i = begin; i < end; ++i)
        chars_[size_t(i)].engineData[0] = index;
    layoutValid_ = false;
}

void RichEdit::setFormatIndices(int32_t position, int32_t charIndex, int32_t paraIndex)
{
    EChar& character = chars_[size_t(position)];
    character.engineData[0] = uint16_t(charIndex);
    character.engineData[1] = uint16_t(paraIndex);
    layoutValid_ = false;
}

void RichEdit::setParaFormat(int32_t begin, int32_t end, const EParaFormat& format)
{
    begin = firstCharInParagraph(begin);
    const int32_t last = std::max(begin, clampPosition(end));
    const int32_t stop = std::min(length(), firstCharInParagraph(last) + paragraphLength(last));
    const uint16_t index = uint16_t(internParaFormat(format));
    for (int32_t i = begin; i < stop; ++i)
        chars_[size_t(i)].engineData[1] = index;
    if (chars_.empty())
        paraFormats_[0] = format;
    layoutValid_ = false;
}

std::vector<RichEdit::TextRun> RichEdit::textRuns(int32_t begin, int32_t end) const
{
    begin = clampPosition(begin);
    end = std::max(begin, clampPosition(end));
    std::vector<TextRun> runs;
    for (int32_t i = begin; i < end; ++i) {
        const int32_t format = chars_[size_t(i)].engineData[0];
        if (!runs.empty() && runs.back().format == format)
            runs.back().end = i + 1;
        else
            runs.push_back({i, i + 1, format});
    }
    return runs;
}

void RichEdit::setAutoSize(int32_t mode)
{
    if (mode == autoSize_)
        return;
    autoSize_ = mode;
    layoutValid_ = false;
}

void RichEdit::update()
{
    ensureLayout();
}

void RichEdit::ensureLayout()
{
    // The engine comes and goes with the display list showing the field, and its fitting with the
    // field's settings: the lines follow.
    if (!layoutValid_ || runMeasure() != layoutMeasure_)
        layout();
}

display::GlyphCoverageEngine* RichEdit::antiAliasedRuns(GlyphSettings& settings)
{
    return antiAliasedRuns_ && usesEmbeddedFonts() && swfVersion_ >= 8 ? antiAliasedRuns_(settings) : nullptr;
}

int32_t RichEdit::runMeasure()
{
    GlyphSettings settings;
    return antiAliasedRuns(settings) ? 1 + int32_t(settings.fitting) : 0;
}

int32_t RichEdit::lineCount()
{
    ensureLayout();
    return int32_t(lines_.size());
}

const RichEdit::Line& RichEdit::line(int32_t index)
{
    ensureLayout();
    return lines_[size_t(std::clamp(index, 0, int32_t(lines_.size()) - 1))];
}

int32_t RichEdit::lineIndexOfChar(int32_t position)
{
    ensureLayout();
    position = clampPosition(position);
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (position < lines_[i].start + lines_[i].length)
            return int32_t(i);
    }
    return int32_t(lines_.size()) - 1;
}

int32_t RichEdit::lineIndexAtPoint(int32_t, int32_t y)
{
    ensureLayout();
    // The top visible line stands where the first one would unscrolled, below the gutter.
    const int32_t scrolledBy = lines_[size_t(scrollV_ - 1)].y - kGutter;
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (y + scrolledBy < lines_[i].y + lines_[i].height())
            return int32_t(i);
    }
    return -1;
}

bool RichEdit::charBounds(int32_t position, display::SRECT& out)
{
    if (position < 0 || position >= length())
        return false;
    const Line& found = lines_[size_t(lineIndexOfChar(position))];
    const EParaFormat& para = paraFormatAt(found.start);
    out = {found.x + measure(found.start, position, para), found.x + measure(found.start, position + 1, para), found.y,
           found.y + found.height()};
    return true;
}

int32_t RichEdit::charIndexAtPoint(int32_t x, int32_t y)
{
    const int32_t index = lineIndexAtPoint(x, y);
    return index < 0 ? -1 : charInLine(index, x, false);
}

int32_t RichEdit::charIndexNearestPoint(int32_t x, int32_t y)
{
    const int32_t index = lineIndexAtPoint(x, y);
    if (chars_.empty())
        return -1;
    return charInLine(index < 0 ? int32_t(lines_.size()) - 1 : index, x, true);
}

int32_t RichEdit::charInLine(int32_t index, int32_t x, bool nearest)
{
    const Line& found = lines_[size_t(index)];
    const EParaFormat& para = paraFormatAt(found.start);
    int32_t left = found.x - scrollH_;
    int32_t last = -1;
    for (int32_t i = found.start; i < found.start + found.length; ++i) {
        if (chars_[size_t(i)].code == kCR)
            break;
        const int32_t right = found.x - scrollH_ + measure(found.start, i + 1, para);
        if (x < right && (nearest || x >= left))
            return i;
        left = right;
        last = i;
    }
    if (!nearest)
        return -1;
    return last >= 0 ? last : std::min(found.start, length() - 1);
}

int32_t RichEdit::firstCharInParagraph(int32_t position) const
{
    position = clampPosition(position);
    while (position > 0 && chars_[size_t(position - 1)].code != kCR)
        --position;
    return position;
}

int32_t RichEdit::paragraphLength(int32_t position) const
{
    const int32_t first = firstCharInParagraph(position);
    int32_t end = first;
    while (end < length() && chars_[size_t(end)].code != kCR)
        ++end;
    return end - first + (end < length() ? 1 : 0);
}

int32_t RichEdit::textWidth()
{
    ensureLayout();
    return textWidth_;
}

int32_t RichEdit::textHeight()
{
    ensureLayout();
    return textHeight_;
}

int32_t RichEdit::scrollV()
{
    ensureLayout();
    return scrollV_;
}

void RichEdit::setScrollV(int32_t line)
{
    const int32_t old = scrollV_;
    scrollV_ = std::clamp(line, 1, maxScrollV());
    if (scrollV_ != old && host_)
        host_->scrolled();
}

int32_t RichEdit::maxScrollV()
{
    ensureLayout();
    const int32_t view = bounds_.ymax - bounds_.ymin - 2 * kGutter;
    int32_t used = 0;
    int32_t top = int32_t(lines_.size());
    while (top > 0) {
        const Line& above = lines_[size_t(top - 1)];
        const int32_t height = above.ascent + above.descent + (top == int32_t(lines_.size()) ? 0 : above.leading);
        if (used + height > view && top < int32_t(lines_.size()))
            break;
        used += height;
        --top;
    }
    return std::max(1, top + 1);
}

int32_t RichEdit::bottomScrollV()
{
    ensureLayout();
    const int32_t view = bounds_.ymax - bounds_.ymin - 2 * kGutter;
    const int32_t top = lines_[size_t(scrollV_ - 1)].y;
    int32_t bottom = scrollV_;
    while (bottom < int32_t(lines_.size())) {
        const Line& next = lines_[size_t(bottom)];
        if (next.y + next.ascent + next.descent - top > view)
            break;
        ++bottom;
    }
    return std::max(bottom, scrollV_);
}

int32_t RichEdit::scrollH()
{
    ensureLayout();
    return scrollH_;
}

void RichEdit::setScrollH(int32_t twips)
{
    const int32_t old = scrollH_;
    scrollH_ = std::clamp(twips, 0, maxScrollH());
    if (scrollH_ != old && host_)
        host_->scrolled();
}

int32_t RichEdit::maxScrollH()
{
    ensureLayout();
    if (flags_ & kWordWrap)
        return 0;
    return std::max(0, textWidth_ - (bounds_.xmax - bounds_.xmin - 2 * kGutter));
}

void RichEdit::setSelection(int32_t begin, int32_t end)
{
    selectionBegin_ = clampPosition(begin);
    selectionEnd_ = clampPosition(end);
    if (selectionBegin_ > selectionEnd_)
        std::swap(selectionBegin_, selectionEnd_);
    if (selectionBegin_ != selectionEnd_) {
        rememberedBegin_ = selectionBegin_;
        rememberedEnd_ = selectionEnd_;
    }
}

void RichEdit::textChanged()
{
    layoutValid_ = false;
    selectionBegin_ = clampPosition(selectionBegin_);
    selectionEnd_ = clampPosition(selectionEnd_);
    rememberedBegin_ = clampPosition(rememberedBegin_);
    rememberedEnd_ = clampPosition(rememberedEnd_);
    compositionBegin_ = clampPosition(compositionBegin_);
    compositionEnd_ = clampPosition(compositionEnd_);
}

void RichEdit::setInteractionMode(int32_t mode)
{
    if (mode == interactionMode_)
        return;
    interactionMode_ = mode;
    if (host_)
        host_->interactionModeChanged();
}

int32_t RichEdit::clampPosition(int32_t position) const
{
    return std::clamp(position, 0, length());
}

void RichEdit::layout()
{
    layoutValid_ = true;
    layoutMeasure_ = runMeasure();
    ++layoutCount_;
    lines_.clear();
    {
        const DevicePass pass(device_);
        int32_t begin = 0;
        for (int32_t i = 0; i <= length(); ++i) {
            if (i == length() || chars_[size_t(i)].code == kCR) {
                layoutParagraph(begin, i, i < length());
                begin = i + 1;
            }
        }
    }
    int32_t y = kGutter;
    textWidth_ = 0;
    for (Line& each : lines_) {
        each.y = y;
        y += each.height();
    }
    textHeight_ = y - kGutter - (lines_.empty() ? 0 : lines_.back().leading);
    applyAutoSize();
    placeLines();
    scrollV_ = std::clamp(scrollV_, 1, maxScrollV());
    scrollH_ = std::clamp(scrollH_, 0, maxScrollH());
}

void RichEdit::layoutParagraph(int32_t begin, int32_t end, bool hasBreak)
{
    const EParaFormat& para = paraFormatAt(begin);
    const int32_t fieldWidth = bounds_.xmax - bounds_.xmin - 2 * kGutter;
    const int32_t margins = para.leftMargin + para.rightMargin + para.blockIndent;
    int32_t position = begin;
    do {
        const bool first = position == begin;
        const int32_t available = fieldWidth - margins - (first ? para.indent : 0);
        const int32_t lineEnd = (flags_ & kWordWrap) ? breakLine(position, end, available) : end;
        Line added;
        added.start = position;
        added.length = lineEnd - position + (lineEnd == end && hasBreak ? 1 : 0);
        int32_t visibleEnd = lineEnd;
        while (visibleEnd > position && chars_[size_t(visibleEnd - 1)].code == u' ')
            --visibleEnd;
        added.width = measure(position, visibleEnd, para);
        added.leading = para.leading;
        const auto runs = textRuns(position, std::max(lineEnd, position + (added.length > 0 ? 1 : 0)));
        if (runs.empty()) {
            const int32_t format = chars_.empty() ? 0 : chars_[size_t(std::min(position, length() - 1))].engineData[0];
            const Metrics metrics = metricsOf(format);
            added.ascent = metrics.ascent;
            added.descent = metrics.descent;
        }
        for (const TextRun& run : runs) {
            const Metrics metrics = metricsOf(run.format);
            added.ascent = std::max(added.ascent, metrics.ascent);
            added.descent = std::max(added.descent, metrics.descent);
        }
        lines_.push_back(added);
        position = lineEnd;
    } while (position < end);
}

int32_t RichEdit::breakLine(int32_t begin, int32_t end, int32_t available)
{
    const EParaFormat& para = paraFormatAt(begin);
    const DevicePass pass(device_);
    // Each word is measured with its spaces from where the line has got to, not from the line's
    // start (the device ends a piece after a space on a whole point). Only when that passes the
    // width is the line measured whole up to the word's end, as spaces at the end of a line do
    // not count. A device that rounds every piece otherwise can make the sum differ from the line
    // measured whole: the words kept are checked once more that way.
    struct Word
    {
        int32_t end;
        int32_t next;
    };
    std::vector<Word> fitted;
    int32_t x = 0;
    int32_t position = begin;
    int32_t firstWordEnd = end;
    while (position < end) {
        int32_t wordEnd = position;
        while (wordEnd < end && !isBreakSpace(char16_t(chars_[size_t(wordEnd)].code)))
            ++wordEnd;
        if (fitted.empty())
            firstWordEnd = wordEnd;
        int32_t next = wordEnd;
        while (next < end && isBreakSpace(char16_t(chars_[size_t(next)].code)))
            ++next;
        const int32_t reached = measureFrom(x, position, next, para);
        if (reached > available && measure(begin, wordEnd, para) > available)
            break;
        fitted.push_back({wordEnd, next});
        x = reached;
        position = next;
    }
    while (!fitted.empty() && measure(begin, fitted.back().end, para) > available)
        fitted.pop_back();
    if (!fitted.empty())
        return fitted.back().next;
    // A word wider than the line breaks between characters, keeping at least one: the longest
    // part that fits, found by halves.
    int32_t fits = begin + 1;
    int32_t over = firstWordEnd + 1;
    while (over - fits > 1) {
        const int32_t middle = fits + (over - fits) / 2;
        if (measure(begin, middle, para) <= available)
            fits = middle;
        else
            over = middle;
    }
    return std::min(fits, end);
}

int32_t RichEdit::measure(int32_t begin, int32_t end, const EParaFormat& para)
{
    return measureFrom(0, begin, end, para);
}

int32_t RichEdit::measureFrom(int32_t x, int32_t begin, int32_t end, const EParaFormat& para)
{
    const DevicePass pass(device_);
    int32_t runStart = begin;
    for (int32_t i = begin; i <= end; ++i) {
        const bool tab = i < end && chars_[size_t(i)].code == u'\t';
        const bool formatChange = i < end && chars_[size_t(i)].engineData[0] != chars_[size_t(runStart)].engineData[0];
        if (i == end || tab || formatChange) {
            if (i > runStart)
                x += measureRun(runStart, i, chars_[size_t(runStart)].engineData[0], x);
            if (tab) {
                x = para.tabStops.nextStop(x);
                runStart = i + 1;
            } else {
                runStart = i;
            }
        }
    }
    return x;
}

int32_t RichEdit::measureRun(int32_t begin, int32_t end, int32_t format, int32_t x)
{
    if (!device_)
        return 0;
    device_->setFormat(*charFormats_[size_t(format)], swfVersion_);
    std::vector<EChar> masked;
    if (flags_ & kPassword)
        masked.assign(size_t(end - begin), EChar{u'*', {0, 0}});
    const EChar* run = masked.empty() ? &chars_[size_t(begin)] : masked.data();
    GlyphSettings settings;
    if (display::GlyphCoverageEngine* engine = antiAliasedRuns(settings)) {
        const uint32_t next = masked.empty() && end < length() ? chars_[size_t(end)].code : 0;
        return int32_t(std::lround(device_->measureRun(run, next, end - begin, nullptr, &settings, engine, x)));
    }
    const int32_t points = device_->deviceMeasureRun(run, end - begin, swfVersion_, nullptr);
    return points * 20 + charFormats_[size_t(format)]->letterSpacing * (end - begin);
}

RichEdit::Metrics RichEdit::metricsOf(int32_t format)
{
    Metrics& metrics = metrics_[size_t(format)];
    if (metrics.ascent >= 0)
        return metrics;
    int32_t ascent = 0, descent = 0, size = 0;
    if (device_) {
        const DevicePass pass(device_);
        device_->setFormat(*charFormats_[size_t(format)], swfVersion_);
        device_->deviceFontMetrics(&ascent, &descent, &size);
    }
    if (ascent + descent <= 0) {
        // Without a font the line keeps the format's size, so empty fields still have a height.
        const int32_t points = std::max(1, -charFormats_[size_t(format)]->size / 20);
        ascent = points - points / 5;
        descent = points / 5;
    }
    metrics = {ascent * 20, descent * 20};
    return metrics;
}

void RichEdit::applyAutoSize()
{
    if (autoSize_ == kAutoSizeNone)
        return;
    int32_t widest = 0;
    for (const Line& each : lines_) {
        const EParaFormat& para = paraFormatAt(each.start);
        widest = std::max(widest, each.width + para.leftMargin + para.rightMargin + para.blockIndent +
                                      (each.start == firstCharInParagraph(each.start) ? para.indent : 0));
    }
    if (!(flags_ & kWordWrap)) {
        const int32_t width = widest + 2 * kGutter;
        const int32_t old = bounds_.xmax - bounds_.xmin;
        if (autoSize_ == kAutoSizeLeft)
            bounds_.xmax = bounds_.xmin + width;
        else if (autoSize_ == kAutoSizeRight)
            bounds_.xmin = bounds_.xmax - width;
        else {
            bounds_.xmin += (old - width) / 2;
            bounds_.xmax = bounds_.xmin + width;
        }
    }
    bounds_.ymax = bounds_.ymin + textHeight_ + 2 * kGutter;
}

void RichEdit::placeLines()
{
    const int32_t fieldWidth = bounds_.xmax - bounds_.xmin - 2 * kGutter;
    for (Line& each : lines_) {
        const EParaFormat& para = paraFormatAt(each.start);
        const bool first = each.start == firstCharInParagraph(each.start);
        const int32_t left = para.leftMargin + para.blockIndent + (first ? para.indent : 0);
        const int32_t room = fieldWidth - left - para.rightMargin;
        int32_t offset = 0;
        if (para.align == EParaFormat::kRight)
            offset = room - each.width;
        else if (para.align == EParaFormat::kCenter)
            offset = (room - each.width) / 2;
        each.x = kGutter + left + std::max(0, offset);
        textWidth_ = std::max(textWidth_, left + each.width + para.rightMargin);
    }
}

} // namespace text
