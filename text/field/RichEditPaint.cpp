#include "display/EditTextView.h"
#include "text/device/ECharFormat.h"
#include "text/device/EDevice.h"
#include "text/field/RichEdit.h"

#include <algorithm>
#include <vector>

namespace text {

void RichEdit::paint(display::EditTextPicture& picture, bool showSelection)
{
    ensureLayout();
    picture.bounds = bounds_;
    picture.backgroundColor = (flags_ & kBackground) ? backgroundColor_ : 0;
    picture.borderColor = (flags_ & kBorder) ? borderColor_ : 0;
    picture.highlightColor = kHighlightColor;
    if (!device_ || lines_.empty())
        return;
    // Runs for the GPU renderer's text path go by whole pixels of the field.
    const bool gpuRuns = gpuText_ && gpuScratch_ && !usesEmbeddedFonts();
    const DevicePass pass(device_, gpuRuns ? gpuScratch_ : nullptr);
    const auto drawRun = [&](const EChar* chars, int32_t count, uint32_t color, int32_t x, int32_t y) {
        if (gpuRuns)
            device_->drawRun(chars, count, color, x / 20, y / 20);
        else
            device_->deviceDrawRun(chars, count, color, swfVersion_, x, y);
    };
    const int32_t selectedBegin = showSelection ? selectionBegin_ : 0;
    const int32_t selectedEnd = showSelection ? selectionEnd_ : 0;
    const int32_t scrolledBy = lines_[size_t(scrollV_ - 1)].y - kGutter;
    const int32_t last = bottomScrollV();
    for (int32_t index = scrollV_ - 1; index < last; ++index) {
        const Line& shown = lines_[size_t(index)];
        const EParaFormat& para = paraFormatAt(shown.start);
        const int32_t left = bounds_.xmin + shown.x - scrollH_;
        paintedLineLeft_ = left;
        const int32_t top = bounds_.ymin + shown.y - scrolledBy;
        const int32_t baseline = top + shown.ascent;
        int32_t end = shown.start + shown.length;
        while (end > shown.start && chars_[size_t(end - 1)].code == u'\r')
            --end;

        const int32_t highlightBegin = std::max(selectedBegin, shown.start);
        const int32_t highlightEnd = std::min(selectedEnd, end);
        if (highlightBegin < highlightEnd)
            picture.highlights.push_back({left + measure(shown.start, highlightBegin, para),
                                          left + measure(shown.start, highlightEnd, para), top, top + shown.height()});

        // Pieces end where the format, a tab or the selection changes.
        int32_t begin = shown.start;
        while (begin < end) {
            const bool selected = begin >= selectedBegin && begin < selectedEnd;
            int32_t pieceEnd = begin + 1;
            if (chars_[size_t(begin)].code != u'\t') {
                while (pieceEnd < end && chars_[size_t(pieceEnd)].code != u'\t' &&
                       chars_[size_t(pieceEnd)].engineData[0] == chars_[size_t(begin)].engineData[0] &&
                       (pieceEnd >= selectedBegin && pieceEnd < selectedEnd) == selected)
                    ++pieceEnd;
                // Measuring selects other formats: the piece's own comes after.
                const int32_t x = left + measure(shown.start, begin, para);
                const ECharFormat& format = *charFormats_[size_t(chars_[size_t(begin)].engineData[0])];
                device_->setFormat(format, swfVersion_);
                const uint32_t color = selected ? kSelectedTextColor : format.color;
                if (flags_ & kPassword) {
                    const std::vector<EChar> masked(size_t(pieceEnd - begin), EChar{u'*', {0, 0}});
                    drawRun(masked.data(), pieceEnd - begin, color, x, baseline);
                } else {
                    drawRun(&chars_[size_t(begin)], pieceEnd - begin, color, x, baseline);
                }
            }
            begin = pieceEnd;
        }
    }
}

} // namespace text
