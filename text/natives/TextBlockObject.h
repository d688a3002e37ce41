#pragma once

#include "fonts/core/EngineError.h"
#include "fonts/core/FixedPoint.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fonts {
class JustifierRules;
struct ElementArray;
struct FontFace;
}

namespace text {

class ContentElementView;
class SoftHyphenBreaker;
class TabStopObject;
class TextLineObject;
class TextScriptHost;
struct ElementFormatValues;
struct FontDescriptionValues;

// The native side of a script TextBlock: a paragraph of content elements broken into lines one
// call at a time, the doubly linked list of the lines it made and their validity.
class TextBlockObject
{
public:
    enum class CreationResult : uint8_t { none, success, emergency, complete, insufficientWidth };

    explicit TextBlockObject(TextScriptHost& host);
    ~TextBlockObject();
    TextBlockObject(const TextBlockObject&) = delete;
    TextBlockObject& operator=(const TextBlockObject&) = delete;

    TextScriptHost& host() const { return host_; }

    // ArgumentError 2004 below 0; lines stay valid.
    void setBaselineFontSize(double size);
    double baselineFontSize() const { return baselineFontSize_; }
    const FontDescriptionValues* baselineFontDescription() const { return baselineFontDescription_; }
    void setBaselineFontDescription(const FontDescriptionValues* description) { baselineFontDescription_ = description; }
    const char* baselineZero() const;
    // TypeError 2007 for null, ArgumentError 2008 for an unknown name; lines stay valid.
    void setBaselineZero(const char* name);
    const char* lineRotation() const;
    uint32_t lineRotationCode() const { return lineRotation_; }
    void setLineRotation(const char* name);
    int32_t bidiLevel() const { return bidiLevel_; }
    // ArgumentError 2004 when negative.
    void setBidiLevel(int32_t level);
    ContentElementView* content() const { return content_; }
    // ArgumentError 2004 for an element that is not a text, graphic or group element, or that
    // already belongs to a group.
    void setContent(ContentElementView* element);
    // Kept for script; the platform player never asks for non-linear scaling, so layout ignores it.
    bool applyNonLinearFontScaling() const { return applyNonLinearFontScaling_; }
    void setApplyNonLinearFontScaling(bool on) { applyNonLinearFontScaling_ = on; }
    // The justifier's rules (not owned); null takes a space justifier for "en".
    void setJustifierRules(fonts::JustifierRules* rules);
    // Null clears; ArgumentError 2004 for a null stop or decreasing positions.
    void setTabStops(const std::vector<const TabStopObject*>* stops);
    const std::vector<const TabStopObject*>& tabStops() const { return tabStops_; }
    bool hasTabStops() const { return hasTabStops_; }

    TextLineObject* firstLine() const { return firstLine_; }
    TextLineObject* lastLine() const { return lastLine_; }
    TextLineObject* firstInvalidLine();
    // Null for none yet; else "success", "emergency", "complete" or "insufficientWidth".
    const char* textLineCreationResult() const;
    CreationResult creationResult() const { return result_; }

    // RangeError 2006 outside the content; the last line for an index past the created lines.
    TextLineObject* textLineAtCharIndex(int32_t index) { return lineAtCharIndex(index, false); }
    TextLineObject* lineAtCharIndex(int32_t index, bool lenient);
    // The lines from one to the other, in either order, leave the block.
    void releaseLines(TextLineObject* first, TextLineObject* last, bool silent = false);
    void invalidateLines(TextLineObject* from, TextLineObject* to, bool full);
    void invalidateAll() { invalidateLines(firstLine_, lastLine_, true); }
    void invalidateRange(int32_t index, int32_t length, bool full);
    void markFirstInvalidLineDirty();
    void releaseLineCreationData();

    // Text offset of the next or previous atom or word boundary.
    int32_t findBoundary(int32_t index, bool next, bool word);

    // The next line after previousLine, into reuseLine when given; null with the reason in
    // textLineCreationResult, or after an error that was reported as uncaught.
    TextLineObject* doCreateTextLine(TextLineObject* previousLine, bool fitSomething, TextLineObject* reuseLine,
                                     double width, double lineOffset);

    // The XML dump of the valid lines from the first.
    std::string dump();

    // Reads for the line objects and the call-back objects.
    fonts::ElementArray* paragraph() const { return paragraph_; }
    bool hasEventMirrors() const { return hasEventMirrors_; }
    bool countsCodePoints() const { return countsCodePoints_; }
    int32_t contentLength() const;
    uint32_t lineCreationState() const { return lineCreationState_; }
    const std::u16string* contentText() const;
    fonts::JustifierRules* justifierRules();
    fonts::FontFace* resolveFontDescription(const FontDescriptionValues* description)
    {
        return resolveFontDescription(host_, description);
    }
    // The first of the description's font names found (embedded or device as it asks), else the
    // engine's default font. The caller holds the engine.
    static fonts::FontFace* resolveFontDescription(TextScriptHost& host, const FontDescriptionValues* description);
    // The device font of that name and style among the engine's system fonts, or null.
    static fonts::FontFace* findDeviceFont(TextScriptHost& host, const std::string& name, bool bold, bool italic);
    // Applies the formats of the content to a fragment built from the content's text.
    void reapplyFormats(fonts::ElementArray* fragment);
    void setFirstLine(TextLineObject* line) { firstLine_ = line; }
    void setLastLine(TextLineObject* line) { lastLine_ = line; }

private:
    struct LineRequest;
    static void createLineProtected(void* request);
    TextLineObject* createLine(LineRequest& request);
    void prepareParagraph(uint32_t* paragraphEnd);
    void measureParagraph(uint32_t* paragraphEnd);
    void buildParagraph();
    void appendContent(ContentElementView* element);
    void appendGraphic(ContentElementView* element);
    void appendTextUnits(const std::u16string& text, int32_t first, int32_t end, int32_t textOffset);
    void applyElementFormat(fonts::ElementArray* array, ContentElementView* element, uint32_t first, uint32_t end);
    void applyJointFormat(fonts::ElementArray* array, uint32_t first, uint32_t last, ContentElementView* element);
    void wrapRotatedRange(ContentElementView* element, uint32_t first);
    void baselineMetrics(fonts::ElementArray* array, uint32_t first, uint32_t end, bool sideways, int32_t out[8]);
    fonts::FontFace* dominantFont(fonts::ElementArray* array, uint32_t first, uint32_t end, fonts::Fixed11* size);
    void throwIfParagraphFailed();
    // Lines carried over from a re-created line break again with the current call's tab stops.
    void rebreakCarriedLines(TextLineObject* previousLine, double lineOffset, uint32_t* paragraphEnd);
    void resetAsEmpty(TextLineObject* line);
    static ContentElementView* commonGroup(ContentElementView* a, ContentElementView* b);

    TextScriptHost& host_;
    fonts::ElementArray* paragraph_ = nullptr;
    uint32_t lineRotation_ = 0;
    uint32_t baselineZero_ = 3;
    std::unique_ptr<SoftHyphenBreaker> softHyphens_;
    bool applyNonLinearFontScaling_ = false;
    const FontDescriptionValues* baselineFontDescription_ = nullptr;
    double baselineFontSize_ = 12.0;
    ContentElementView* content_ = nullptr;
    int32_t bidiLevel_ = 0;
    TextLineObject* firstInvalidCache_ = nullptr;
    bool firstInvalidStale_ = false;
    TextLineObject* firstLine_ = nullptr;
    TextLineObject* lastLine_ = nullptr;
    fonts::JustifierRules* justifier_ = nullptr;
    fonts::JustifierRules* defaultJustifier_ = nullptr;
    bool hasTabStops_ = false;
    std::vector<const TabStopObject*> tabStops_;
    uint32_t lineCreationState_ = 0;
    CreationResult result_ = CreationResult::none;
    bool hasEventMirrors_ = false;
    bool countsCodePoints_ = false;
    TextLineObject* lastCreatedLine_ = nullptr;
    // While building: the element appended last.
    ContentElementView* previousElement_ = nullptr;
};

} // namespace text
