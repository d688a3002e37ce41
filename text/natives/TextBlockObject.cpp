#include "text/natives/TextBlockObject.h"

#include "text/natives/BlockTabStops.h"
#include "text/natives/ContentElementView.h"
#include "text/natives/FontNameList.h"
#include "text/natives/LineClientArea.h"
#include "text/natives/SoftHyphenBreaker.h"
#include "text/natives/TabStopObject.h"
#include "text/natives/TextDumpWriter.h"
#include "text/natives/TextEngineNames.h"
#include "text/natives/TextEngineContext.h"
#include "text/natives/TextEngineGlobals.h"
#include "text/natives/TextLineObject.h"
#include "text/natives/TextScriptHost.h"

#include "fonts/core/FontFace.h"
#include "fonts/core/FontKey.h"
#include "fonts/core/LocaleInfo.h"
#include "fonts/core/TextRotation.h"
#include "fonts/core/Utf16.h"
#include "fonts/layout/ElementArray.h"
#include "fonts/layout/FontCache.h"
#include "fonts/layout/GlyphMapper.h"
#include "fonts/layout/JustifierRules.h"
#include "fonts/layout/LineBreaker.h"
#include "fonts/layout/LineWalker.h"
#include "fonts/layout/ParagraphAnalyzer.h"
#include "fonts/layout/Shaper.h"
#include "fonts/layout/SpaceJustifierRules.h"
#include "text/device/DeviceFontNames.h"
#include "vm/core/UnicodeUtils.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace text {

namespace {

using Error = TextScriptHost::ErrorClass;

constexpr const char* kCreationResultNames[] = {nullptr, "success", "emergency", "complete", "insufficientWidth"};
constexpr uint32_t kNoBreakClass = 1;
constexpr uint32_t kReadyToMeasure = 1;
constexpr uint32_t kMeasured = 2;

int32_t findName(const char* name, const char* const* names, int32_t count)
{
    for (int32_t k = 0; k < count; ++k) {
        if (std::strcmp(name, names[k]) == 0)
            return k;
    }
    return -1;
}

std::string utf8Of(const std::u16string& text)
{
    const int32_t length = vm::Utf16ToUtf8(text.data(), int32_t(text.size()), nullptr, 0);
    std::string out(size_t(length), '\0');
    vm::Utf16ToUtf8(text.data(), int32_t(text.size()), reinterpret_cast<uint8_t*>(out.data()), length);
    return out;
}

fonts::FontFace* defaultFont(TextScriptHost& host)
{
    fonts::EngineError error = 0;
    TextEngineContext* context = host.engineGlobals().context(&error);
    fonts::FontFace* face = context ? context->defaultFont(&error) : nullptr;
    if (!face)
        host.throwEngineError(error);
    return face;
}

} // namespace

struct TextBlockObject::LineRequest
{
    TextBlockObject* block;
    TextLineObject* previousLine;
    bool fitSomething;
    TextLineObject* reuseLine;
    double width;
    double lineOffset;
    TextLineObject* line;
};

TextBlockObject::TextBlockObject(TextScriptHost& host) : host_(host) {}

TextBlockObject::~TextBlockObject()
{
    releaseLineCreationData();
    fonts::JustifierRules::destroy(defaultJustifier_);
    for (TextLineObject* line = firstLine_; line; line = line->nextLine()) {
        if (line->textBlock() == this)
            line->setTextBlock(nullptr);
    }
}

void TextBlockObject::setBaselineFontSize(double size)
{
    if (size < 0)
        host_.throwError(Error::argumentError, 2004);
    baselineFontSize_ = size;
}

const char* TextBlockObject::baselineZero() const
{
    return baselineZero_ < 6 ? kBaselineNames[baselineZero_] : nullptr;
}

void TextBlockObject::setBaselineZero(const char* name)
{
    if (!name)
        host_.throwError(Error::typeError, 2007, "baselineZero");
    const int32_t code = findName(name, kBaselineNames, 6);
    if (code < 0)
        host_.throwError(Error::argumentError, 2008, "baselineZero");
    baselineZero_ = uint32_t(code);
}

const char* TextBlockObject::lineRotation() const
{
    return lineRotation_ < 4 ? kRotationNames[lineRotation_] : nullptr;
}

void TextBlockObject::setLineRotation(const char* name)
{
    if (!name)
        host_.throwError(Error::typeError, 2007, "lineRotation");
    const int32_t code = findName(name, kRotationNames, 4);
    if (code < 0)
        host_.throwError(Error::argumentError, 2008, "lineRotation");
    lineRotation_ = uint32_t(code);
    invalidateAll();
}

void TextBlockObject::setBidiLevel(int32_t level)
{
    if (level < 0)
        host_.throwError(Error::argumentError, 2004);
    bidiLevel_ = level;
    invalidateAll();
}

void TextBlockObject::setContent(ContentElementView* element)
{
    if (element) {
        if (element->kind() == ContentElementView::Kind::other || element->groupElement())
            host_.throwError(Error::argumentError, 2004);
    }
    if (content_)
        content_->setTextBlock(nullptr);
    content_ = element;
    if (content_)
        content_->setTextBlock(this);
    invalidateAll();
}

void TextBlockObject::setJustifierRules(fonts::JustifierRules* rules)
{
    justifier_ = rules;
    invalidateAll();
}

void TextBlockObject::setTabStops(const std::vector<const TabStopObject*>* stops)
{
    if (stops) {
        double largest = 0;
        for (const TabStopObject* stop : *stops) {
            if (!stop || stop->position() < largest)
                host_.throwError(Error::argumentError, 2004);
            largest = stop->position();
        }
    }
    hasTabStops_ = stops != nullptr;
    tabStops_ = stops ? *stops : std::vector<const TabStopObject*>{};
    invalidateAll();
}

TextLineObject* TextBlockObject::firstInvalidLine()
{
    if (!firstInvalidStale_)
        return firstInvalidCache_;
    firstInvalidStale_ = false;
    firstInvalidCache_ = nullptr;
    for (TextLineObject* line = firstLine_; line; line = line->nextLine()) {
        if (line->validity() != TextLineValidity::valid) {
            firstInvalidCache_ = line;
            break;
        }
    }
    return firstInvalidCache_;
}

const char* TextBlockObject::textLineCreationResult() const
{
    return kCreationResultNames[uint32_t(result_)];
}

const std::u16string* TextBlockObject::contentText() const
{
    return content_ && content_->hasText() ? &content_->rawText() : nullptr;
}

int32_t TextBlockObject::contentLength() const
{
    const std::u16string* text = contentText();
    return text ? int32_t(text->size()) : 0;
}

TextLineObject* TextBlockObject::lineAtCharIndex(int32_t index, bool lenient)
{
    if (!content_)
        return nullptr;
    if (index < 0 || index >= contentLength()) {
        if (lenient)
            return nullptr;
        host_.throwError(Error::rangeError, 2006);
    }
    int32_t total = 0;
    for (TextLineObject* line = firstLine_; line; line = line->nextLine()) {
        total += line->rawTextLength();
        if (total > index)
            return line;
    }
    return lenient ? nullptr : lastLine_;
}

void TextBlockObject::invalidateLines(TextLineObject* from, TextLineObject* to, bool full)
{
    if (from && to) {
        TextLineObject* line = full && from->previousLine() ? from->previousLine() : from;
        bool pastTo = false;
        for (; line; line = line->nextLine()) {
            if (!pastTo) {
                line->applyValidity(TextLineValidity::invalid, false);
            } else if (full || (line->validity() != TextLineValidity::valid &&
                                line->validity() != TextLineValidity::possiblyInvalid)) {
                line->applyValidity(TextLineValidity::invalid, false);
            } else {
                line->applyValidity(TextLineValidity::possiblyInvalid, false);
            }
            if (line == to)
                pastTo = true;
        }
        markFirstInvalidLineDirty();
    }
    if (full) {
        lineCreationState_ = 0;
        result_ = CreationResult::none;
    }
}

void TextBlockObject::invalidateRange(int32_t index, int32_t length, bool full)
{
    TextLineObject* from = lineAtCharIndex(index, true);
    TextLineObject* to = lineAtCharIndex(index + std::max(length, 1) - 1, true);
    if (!to)
        to = lastLine_;
    invalidateLines(from, to, full);
}

void TextBlockObject::markFirstInvalidLineDirty()
{
    firstInvalidStale_ = true;
    firstInvalidCache_ = nullptr;
}

void TextBlockObject::releaseLines(TextLineObject* first, TextLineObject* last, bool silent)
{
    if (!first || !last) {
        if (silent)
            return;
        host_.throwError(Error::typeError, 2007, first ? "lastLine" : "firstLine");
    }
    TextLineObject* rangeStart = nullptr;
    TextLineObject* rangeEnd = nullptr;
    for (TextLineObject* line = firstLine_; line; line = line->nextLine()) {
        if (line == first || line == last) {
            if (!rangeStart)
                rangeStart = line;
            rangeEnd = line;
        }
    }
    const bool bothFound = rangeStart && (rangeStart == first ? rangeEnd == last : rangeEnd == first);
    if (!bothFound) {
        if (silent)
            return;
        host_.throwError(Error::argumentError, 2004);
    }
    TextLineObject* before = rangeStart->previousLine();
    TextLineObject* after = rangeEnd->nextLine();
    bool inside = true;
    for (TextLineObject* line = rangeStart; line;) {
        TextLineObject* following = line->nextLine();
        line->applyValidity(TextLineValidity::invalid, false);
        if (inside) {
            inside = line != rangeEnd;
            if (line == lastCreatedLine_)
                lastCreatedLine_ = nullptr;
            line->setTextBlock(nullptr);
            line->setNextLine(nullptr);
            line->setPreviousLine(nullptr);
        }
        line = following;
    }
    if (before)
        before->setNextLine(after);
    else
        firstLine_ = after;
    if (after)
        after->setPreviousLine(before);
    else
        lastLine_ = before;
    markFirstInvalidLineDirty();
}

void TextBlockObject::releaseLineCreationData()
{
    fonts::ElementArray::destroy(paragraph_);
    paragraph_ = nullptr;
    softHyphens_.reset();
    countsCodePoints_ = false;
    lineCreationState_ = 0;
}

fonts::JustifierRules* TextBlockObject::justifierRules()
{
    if (justifier_)
        return justifier_;
    if (!defaultJustifier_) {
        fonts::EngineError error = 0;
        TextEngineContext* context = host_.engineGlobals().context(&error);
        if (context)
            defaultJustifier_ = fonts::SpaceJustifierRules::create(context->allocator(), &error, "en");
        if (!defaultJustifier_)
            host_.throwEngineError(error);
    }
    return defaultJustifier_;
}

int32_t TextBlockObject::findBoundary(int32_t index, bool next, bool word)
{
    if (index < 0 || index >= contentLength())
        host_.throwError(Error::rangeError, 2006);
    TextLineObject* line = lineAtCharIndex(index, false);
    if (line && line->validity() != TextLineValidity::valid)
        host_.throwError(Error::illegalOperationError, 2160);
    if (lineCreationState_ == 0) {
        void* failure = nullptr;
        {
            TextEngineGuard guard(host_.engineGlobals().lock());
            failure = host_.runCatching([](void* block) { static_cast<TextBlockObject*>(block)->buildParagraph(); },
                                        this);
        }
        if (failure)
            host_.reportUncaught(failure);
        else
            lineCreationState_ = kReadyToMeasure;
    }
    const int32_t found = paragraph_ ? (next ? paragraph_->nextBoundary(uint32_t(index), word)
                                             : paragraph_->previousBoundary(uint32_t(index), word))
                                     : -1;
    if (found < 0)
        host_.throwError(Error::argumentError, 2006);
    return found;
}

TextLineObject* TextBlockObject::doCreateTextLine(TextLineObject* previousLine, bool fitSomething,
                                                  TextLineObject* reuseLine, double width, double lineOffset)
{
    if (reuseLine && reuseLine->textBlock())
        reuseLine->textBlock()->releaseLines(reuseLine, reuseLine, true);
    LineRequest request{this, previousLine, fitSomething, reuseLine, width, lineOffset, nullptr};
    void* failure = nullptr;
    {
        TextEngineGuard guard(host_.engineGlobals().lock());
        failure = host_.runCatching(createLineProtected, &request);
    }
    // Reported once the engine is given back: uncaught-error listeners may lay out text themselves.
    if (failure) {
        host_.reportUncaught(failure);
        return nullptr;
    }
    return request.line;
}

void TextBlockObject::createLineProtected(void* request)
{
    auto* r = static_cast<LineRequest*>(request);
    r->line = r->block->createLine(*r);
}

void TextBlockObject::throwIfParagraphFailed()
{
    if (paragraph_ && fonts::hasEngineError(&paragraph_->error))
        host_.throwEngineError(paragraph_->error);
}

void TextBlockObject::measureParagraph(uint32_t* paragraphEnd)
{
    const uint32_t n = paragraph_->count;
    fonts::LineBreaker::computeBreakOpportunities(paragraph_, 0, n, justifierRules());
    fonts::ParagraphAnalyzer::resolveAutoRotation(paragraph_, 0, n, lineRotation_ == 3 ? 1 : 0, 0);
    fonts::EngineError error = 0;
    TextEngineContext* context = host_.engineGlobals().context(&error);
    if (!context)
        host_.throwEngineError(error);
    // The platform player never asks for non-linear font scaling, so no reference size is used.
    *paragraphEnd = fonts::Shaper::shapeRuns(paragraph_, 0, n, context->fallbackRegistry(), 0);
    lineCreationState_ = kMeasured;
}

void TextBlockObject::prepareParagraph(uint32_t* paragraphEnd)
{
    switch (lineCreationState_) {
    case 0:
        buildParagraph();
        measureParagraph(paragraphEnd);
        break;
    case kReadyToMeasure:
        measureParagraph(paragraphEnd);
        break;
    case kMeasured:
        *paragraphEnd = paragraph_->count;
        break;
    default:
        *paragraphEnd = 0;
        break;
    }
    throwIfParagraphFailed();
}

void TextBlockObject::resetAsEmpty(TextLineObject* line)
{
    int32_t metrics[8] = {};
    baselineMetrics(paragraph_, 0, 0, false, metrics);
    const fonts::LineResult empty{};
    line->initialize(this, nullptr, nullptr, 0, 0, 0, 0, 0, paragraph_, metrics, lineRotation_, empty, false, true,
                     false);
    line->setTextBlock(nullptr);
}

TextLineObject* TextBlockObject::createLine(LineRequest& request)
{
    const uint32_t flags = host_.compatibilityFlags();
    fonts::JustifierRules* rules = justifierRules();
    uint32_t paragraphEnd = 0;
    prepareParagraph(&paragraphEnd);

    TextLineObject* reuse = request.reuseLine;
    const bool nothingWanted = request.width == 0 && !request.fitSomething;
    if (reuse && (!content_ || nothingWanted)) {
        resetAsEmpty(reuse);
        reuse->applyValidity(TextLineValidity::invalid, false);
        if (request.width == 0)
            result_ = CreationResult::insufficientWidth;
        return nullptr;
    }
    TextLineObject* previous = request.previousLine;
    const uint32_t start = previous ? previous->lineEnd() : 0;
    if (start >= paragraphEnd) {
        result_ = CreationResult::complete;
        return nullptr;
    }
    rebreakCarriedLines(previous, request.lineOffset, &paragraphEnd);

    BlockTabStops tabs(*this, request.lineOffset);
    BlockDecimalMatcher decimals(*this, tabs);
    fonts::LineResult result{};
    paragraphEnd = fonts::LineBreaker::breakLine(paragraph_, start, paragraphEnd, fonts::toFixed11(request.width),
                                                 request.fitSomething, false, rules, &tabs, &decimals,
                                                 softHyphens_.get(), &result);
    throwIfParagraphFailed();
    if (result.lineEnd == start) {
        result_ = CreationResult::insufficientWidth;
        return nullptr;
    }

    int32_t metrics[8] = {};
    baselineMetrics(paragraph_, start, result.lineEnd, lineRotation_ == 1 || lineRotation_ == 3, metrics);
    fonts::LineWalker::placeBaselines(paragraph_, start, result.lineEnd, metrics);
    throwIfParagraphFailed();

    const int32_t beginIndex = int32_t(paragraph_->textOffset(start));
    const int32_t visibleIndex = int32_t(paragraph_->textOffset(result.visibleEnd));
    const int32_t endIndex = int32_t(paragraph_->textOffset(result.lineEnd));
    TextLineObject* next = lineAtCharIndex(endIndex, true);
    if (next == reuse)
        next = nullptr;
    int32_t before = 0;
    if (next) {
        for (TextLineObject* line = firstLine_; line && line != next; line = line->nextLine())
            before += line->rawTextLength();
    }
    invalidateRange(beginIndex, endIndex - beginIndex, false);

    TextLineObject* line = reuse;
    if (line) {
        if (line->nextLine())
            line->nextLine()->setPreviousLine(nullptr);
        if (line->previousLine())
            line->previousLine()->setNextLine(nullptr);
    } else {
        line = host_.newTextLine();
    }
    lastCreatedLine_ = line;
    if (previous && previous->nextLine())
        previous->nextLine()->setPreviousLine(nullptr);
    if (next && next->previousLine())
        next->previousLine()->setNextLine(nullptr);

    line->initialize(this, previous, next, start, beginIndex, visibleIndex, endIndex, request.width, paragraph_,
                     metrics, lineRotation_, result, request.fitSomething, reuse != nullptr,
                     !(flags & TextScriptHost::kOutlineGlyphSwitch));
    if (!previous)
        firstLine_ = line;
    if (next) {
        int32_t upToNext = 0;
        bool allValid = true;
        for (TextLineObject* walk = line; walk; walk = walk->previousLine()) {
            upToNext += walk->rawTextLength();
            allValid = allValid && walk->validity() == TextLineValidity::valid;
        }
        if (upToNext != before) {
            next->setRawTextLength(next->rawTextLength() + before - upToNext);
        } else if (allValid) {
            for (TextLineObject* walk = next; walk && walk->validity() == TextLineValidity::possiblyInvalid;
                 walk = walk->nextLine())
                walk->applyValidity(TextLineValidity::valid, false);
        }
    } else {
        lastLine_ = line;
    }
    markFirstInvalidLineDirty();
    result_ = result.breakClass == kNoBreakClass ? CreationResult::emergency : CreationResult::success;
    return line;
}

void TextBlockObject::rebreakCarriedLines(TextLineObject* previousLine, double lineOffset, uint32_t* paragraphEnd)
{
    TextLineObject* last = lastCreatedLine_;
    if (!last || !previousLine || last->textBlock() != this ||
        last->textBlockBeginIndex() >= previousLine->textBlockBeginIndex())
        return;
    bool carrying = false;
    for (TextLineObject* line = last->nextLine(); line && line->validity() == TextLineValidity::valid;
         line = line->nextLine()) {
        carrying = carrying || line->carriesOver();
        if (carrying) {
            const uint32_t from = line->previousLine() ? line->previousLine()->lineEnd() : 0;
            BlockTabStops tabs(*this, lineOffset);
            BlockDecimalMatcher decimals(*this, tabs);
            fonts::LineResult result{};
            fonts::LineBreaker::breakLine(paragraph_, from, *paragraphEnd, fonts::toFixed11(line->specifiedWidth()),
                                          line->fitSomething(), false, justifierRules(), &tabs, &decimals,
                                          softHyphens_.get(), &result);
            *paragraphEnd = paragraph_->count;
        }
        if (line == previousLine)
            break;
    }
}

void TextBlockObject::buildParagraph()
{
    releaseLineCreationData();
    fonts::EngineError error = 0;
    TextEngineContext* context = host_.engineGlobals().context(&error);
    if (context)
        paragraph_ = fonts::ElementArray::create(context->allocator(), &error, bidiLevel_);
    if (!paragraph_)
        host_.throwEngineError(error);
    previousElement_ = nullptr;
    if (content_)
        appendContent(content_);
    const uint32_t n = paragraph_->count;
    if (content_ && content_->kind() == ContentElementView::Kind::group && content_->elementFormat()) {
        applyJointFormat(paragraph_, 0, 0, content_);
        applyJointFormat(paragraph_, n, n, content_);
    } else if (previousElement_) {
        applyJointFormat(paragraph_, n, n, previousElement_);
    }
    if (host_.compatibilityFlags() & TextScriptHost::kSymbolRemapSwitch)
        fonts::GlyphMapper::remapSymbolCodes(paragraph_, 0, n);
    fonts::ParagraphAnalyzer::analyze(paragraph_, 0, n);
    throwIfParagraphFailed();
}

void TextBlockObject::appendContent(ContentElementView* element)
{
    const uint32_t first = paragraph_->count;
    if (element->eventMirror())
        hasEventMirrors_ = true;
    switch (element->kind()) {
    case ContentElementView::Kind::text: {
        if (!element->hasText() || element->rawText().empty())
            return;
        if (!element->elementFormat())
            host_.throwError(Error::illegalOperationError, 2175);
        const std::u16string& text = element->rawText();
        appendTextUnits(text, 0, int32_t(text.size()), element->textBlockBeginIndex());
        if (paragraph_->count - first < text.size())
            countsCodePoints_ = true;
        applyElementFormat(paragraph_, element, first, paragraph_->count);
        if (!softHyphens_ && text.find(u'\u00AD') != std::u16string::npos)
            softHyphens_ = std::make_unique<SoftHyphenBreaker>(*this);
        break;
    }
    case ContentElementView::Kind::group:
        for (uint32_t k = 0; k < element->elementCount(); ++k) {
            if (ContentElementView* child = element->elementAt(k))
                appendContent(child);
        }
        break;
    case ContentElementView::Kind::graphic:
        appendGraphic(element);
        break;
    case ContentElementView::Kind::other:
        host_.throwError(Error::argumentError, 2005);
    }
    throwIfParagraphFailed();
    if (paragraph_->count > first && element->textRotation() != 0)
        wrapRotatedRange(element, first);
}

void TextBlockObject::wrapRotatedRange(ContentElementView* element, uint32_t first)
{
    const uint32_t end = paragraph_->count;
    int32_t metrics[8] = {};
    baselineMetrics(paragraph_, first, end, false, metrics);
    for (uint32_t i = first; i < end; ++i) {
        if (paragraph_->kind(i) != fonts::ElementArray::kGraphic || !paragraph_->graphicBox(i))
            continue;
        const fonts::Fixed11* box = paragraph_->graphicBox(i);
        int32_t x0 = box[0], x1 = box[1], y0 = box[2], y1 = box[3];
        fonts::rotateExtents(paragraph_->rotation(i), x0, x1, y0, y1);
        const uint32_t dominant = paragraph_->dominantBaseline(i);
        const uint32_t alignment = std::min<uint32_t>(paragraph_->alignmentBaseline(i), 5);
        int32_t g = dominant == 1 ? -fonts::Fixed11Mul(y0 + y1, 1024) : dominant == 0 ? -y0 : dominant <= 3 ? -y1 : 0;
        g += -paragraph_->baselineShift(i) + metrics[alignment];
        metrics[6] = std::max(metrics[6], g + std::max(y0, y1));
        metrics[7] = std::min(metrics[7], g + std::min(y0, y1));
    }
    paragraph_->wrapAsEmbeddedRun(first, end);
    paragraph_->setRotation(first, element->textRotation());
    paragraph_->setPlacement(first, metrics);
}

void TextBlockObject::appendGraphic(ContentElementView* element)
{
    if (!element->hasText() || element->rawText().empty())
        return;
    if (!element->hasGraphic() && !(host_.compatibilityFlags() & TextScriptHost::kGraphicWithoutObjectSwitch))
        return;
    if (!element->elementFormat())
        host_.throwError(Error::illegalOperationError, 2175);
    const uint32_t index = paragraph_->count;
    appendTextUnits(element->rawText(), 0, 1, element->textBlockBeginIndex());
    if (paragraph_->count == index)
        return;
    paragraph_->setKind(index, fonts::ElementArray::kGraphic);
    paragraph_->setGraphicBox(index, 0, fonts::toFixed11(element->elementWidth()), 0,
                              -fonts::toFixed11(element->elementHeight()));
    applyElementFormat(paragraph_, element, index, index + 1);
    paragraph_->setRotation(index, element->textRotation());
    ContentElementView* graphic = element;
    std::memcpy(paragraph_->elements[index].clientArea, &graphic, sizeof graphic);
}

void TextBlockObject::appendTextUnits(const std::u16string& text, int32_t first, int32_t end, int32_t textOffset)
{
    paragraph_->appendText(reinterpret_cast<const uint16_t*>(text.data()), first, end, fonts::decodeUtf16,
                           uint32_t(textOffset));
    if (fonts::errorKind(paragraph_->error) == fonts::ErrorKind::invalidArgument)
        host_.throwError(Error::error, 2192);
    throwIfParagraphFailed();
}

void TextBlockObject::applyElementFormat(fonts::ElementArray* array, ContentElementView* element, uint32_t first,
                                         uint32_t end)
{
    const ElementFormatValues* format = element->elementFormat();
    fonts::FontFace* font = resolveFontDescription(format->fontDescription);
    const double size = format->fontSize == 0 ? 12.0 : format->fontSize;
    const fonts::LocaleInfo* locale = fonts::findLocaleInfo(format->locale.data(), uint32_t(format->locale.size()));
    if (!locale)
        locale = fonts::defaultLocaleInfo();
    // A NaN or out-of-range alpha must not reach the integer conversion.
    const double alpha = std::isnan(format->alpha) ? 0.0 : std::clamp(format->alpha, 0.0, 1.0);
    const uint32_t colour = (format->color & 0xFFFFFF) | (uint32_t(alpha * 255) << 24);
    const FontDescriptionValues* description = format->fontDescription;
    const uint32_t alignment = format->alignmentBaseline == 6 ? format->dominantBaseline : format->alignmentBaseline;
    for (uint32_t i = first; i < end; ++i) {
        array->setDominantBaseline(i, format->dominantBaseline);
        array->setAlignmentBaseline(i, alignment);
        array->setBaselineShift(i, fonts::toFixed11(format->baselineShift));
        array->setTracking(i, fonts::toFixed11(format->trackingLeft / size), fonts::toFixed11(format->trackingRight / size));
        array->setFontSize(i, fonts::toFixed11(size));
        uint8_t* area = array->elements[i].clientArea;
        std::memcpy(area + kClientColour, &colour, sizeof colour);
        area[kClientWeight] = description ? description->fontWeight : 0;
        area[kClientPosture] = description ? description->fontPosture : 0;
        area[kClientHinting] = uint8_t(description ? description->cffHinting : 1);
        area[kClientRenderingMode] = uint8_t(description ? description->renderingMode : 1);
        if (array->isText(i)) {
            array->setFace(i, font);
            array->setObject(i, const_cast<fonts::LocaleInfo*>(locale));
            array->setDigitCase(i, format->digitCase);
            array->setDigitWidth(i, format->digitWidth);
            array->setRotation(i, format->textRotation);
        }
    }
    if (format->typographicCase <= 3) {
        for (uint32_t i = first; i < end; ++i) {
            if (array->isText(i))
                array->setCaseStyle(i, format->typographicCase);
        }
    } else {
        fonts::ParagraphAnalyzer::applyTypographicCase(array, first, end, format->typographicCase - 3);
    }
    if (array != paragraph_)
        return;
    ContentElementView* previous = previousElement_;
    if (!previous) {
        if (end > first + 1)
            applyJointFormat(array, first, end - 1, element);
    } else {
        if (end > first + 2)
            applyJointFormat(array, first + 1, end - 1, element);
        ContentElementView* group = commonGroup(previous, element);
        applyJointFormat(array, first, first, group && group->elementFormat() ? group : previous);
    }
    previousElement_ = element;
}

ContentElementView* TextBlockObject::commonGroup(ContentElementView* a, ContentElementView* b)
{
    for (ContentElementView* outer = a->groupElement(); outer; outer = outer->groupElement()) {
        for (ContentElementView* inner = b->groupElement(); inner; inner = inner->groupElement()) {
            if (inner == outer)
                return outer;
        }
    }
    return nullptr;
}

void TextBlockObject::applyJointFormat(fonts::ElementArray* array, uint32_t first, uint32_t last,
                                       ContentElementView* element)
{
    const ElementFormatValues* format = element->elementFormat();
    if (!format)
        return;
    for (uint32_t j = first; j <= last && j <= array->count; ++j) {
        array->setLigaturePermissions(j, format->ligatureLevel & 0xF);
        array->setBreakOpportunity(j, format->breakOpportunity);
        array->setKerning(j, format->kerning);
    }
}

void TextBlockObject::reapplyFormats(fonts::ElementArray* fragment)
{
    // Each leaf text element formats the fragment's elements whose text offsets it holds.
    std::vector<ContentElementView*> pending{content_};
    while (!pending.empty()) {
        ContentElementView* element = pending.back();
        pending.pop_back();
        if (!element)
            continue;
        if (element->kind() == ContentElementView::Kind::group) {
            for (uint32_t k = element->elementCount(); k-- > 0;)
                pending.push_back(element->elementAt(k));
            continue;
        }
        if (!element->elementFormat() || !element->hasText())
            continue;
        const uint32_t begin = uint32_t(element->textBlockBeginIndex());
        const uint32_t end = begin + uint32_t(element->rawText().size());
        for (uint32_t i = 0; i < fragment->count; ++i) {
            const uint32_t offset = fragment->textOffset(i);
            if (offset >= begin && offset < end)
                applyElementFormat(fragment, element, i, i + 1);
        }
    }
}

fonts::FontFace* TextBlockObject::findDeviceFont(TextScriptHost& host, const std::string& name, bool bold, bool italic)
{
    fonts::EngineError error = 0;
    TextEngineContext* context = host.engineGlobals().context(&error);
    if (!context)
        return nullptr;
    std::u16string mapped;
    for (const char* c = mapEngineFontName(name.c_str()); *c; ++c)
        mapped += char16_t(uint8_t(*c));
    const fonts::FontKey key{reinterpret_cast<const uint16_t*>(mapped.data()), int32_t(mapped.size()), bold ? 1 : 0,
                             italic ? 1 : 0};
    return fonts::FontCache::findFont(&error, context->fontCache(), key);
}

fonts::FontFace* TextBlockObject::resolveFontDescription(TextScriptHost& host, const FontDescriptionValues* description)
{
    if (!description || !description->hasFontName || description->fontName.empty())
        return defaultFont(host);
    const FontNameList names = FontNameList::parse(utf8Of(description->fontName));
    const bool bold = description->fontWeight == 1;
    const bool italic = description->fontPosture == 1;
    for (const std::string& name : names.entries) {
        fonts::FontFace* face = description->fontLookup
                                    ? host.findEmbeddedFont(name.c_str(), (bold ? 1u : 0u) | (italic ? 2u : 0u))
                                    : findDeviceFont(host, name, bold, italic);
        if (face)
            return face;
    }
    return defaultFont(host);
}

fonts::FontFace* TextBlockObject::dominantFont(fonts::ElementArray* array, uint32_t first, uint32_t end,
                                               fonts::Fixed11* size)
{
    fonts::FontFace* best = nullptr;
    bool inStretch = false;
    for (uint32_t i = first; i < end; ++i) {
        const uint32_t kind = array->kind(i);
        if (kind == fonts::ElementArray::kEmbeddingStart || kind == fonts::ElementArray::kEmbeddingEnd)
            host_.throwError(Error::error, 2161);
        if (kind == fonts::ElementArray::kGraphic) {
            inStretch = false;
            continue;
        }
        if (kind == fonts::ElementArray::kEmbeddedRun) {
            inStretch = false;
            if (fonts::ElementArray* child = array->embeddedRun(i)) {
                fonts::Fixed11 childSize = 0;
                fonts::FontFace* face = dominantFont(child, 0, child->count, &childSize);
                if (face && (!best || childSize > *size)) {
                    best = face;
                    *size = childSize;
                }
            }
            continue;
        }
        if (inStretch)
            continue;
        inStretch = true;
        if (!best || array->fontSize(i) > *size) {
            best = array->face(i);
            *size = array->fontSize(i);
        }
    }
    return best;
}

void TextBlockObject::baselineMetrics(fonts::ElementArray* array, uint32_t first, uint32_t end, bool sideways,
                                      int32_t out[8])
{
    fonts::FontFace* font = nullptr;
    fonts::Fixed11 size = 0;
    if (baselineFontDescription_) {
        font = resolveFontDescription(baselineFontDescription_);
        size = fonts::toFixed11(baselineFontSize_);
    } else if (array) {
        font = dominantFont(array, first, end, &size);
    }
    for (int k = 0; k < 8; ++k)
        out[k] = 0;
    if (font)
        fonts::lineBaselineTable(font, size, baselineZero_, sideways, out);
    const bool ideographic = baselineZero_ <= 2;
    out[6] = ideographic ? out[0] : out[4];
    out[7] = ideographic ? out[2] : out[5];
}

std::string TextBlockObject::dump()
{
    TextEngineGuard guard(host_.engineGlobals().lock());
    std::string out = "<?xml version='1.0' encoding='UTF-8'?>\n<block>\n";
    for (TextLineObject* line = firstLine_; line && line->validity() == TextLineValidity::valid;
         line = line->nextLine()) {
        TextDumpWriter writer(*line, 1);
        writer.writeLine();
        out += writer.text();
    }
    out += "</block>\n";
    return out;
}

} // namespace text
