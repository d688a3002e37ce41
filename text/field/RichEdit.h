#pragma once

#include "display/ColorTransform.h"
#include "display/Geometry.h"
#include "text/device/DeviceTextField.h"
#include "text/device/EChar.h"
#include "text/field/EParaFormat.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace display {
struct EditTextPicture;
}

namespace text {

class DeviceBitmap;
class DeviceTextRenderer;
class ECharFormat;
class EDevice;
class FieldHost;
class StyleSheetImpl;

// The text field engine: the text as characters that carry their character and paragraph format
// indices, the interned format tables, lines measured through the field's device, scrolling and
// selection. Positions are character indices; lengths, bounds and scroll offsets are twips.
class RichEdit final : public DeviceTextField
{
public:
    enum Flags : uint32_t {
        kReadOnly = 0x8,
        kPassword = 0x10,
        kMultiline = 0x20,
        kWordWrap = 0x40,
        kEmbedFonts = 0x100,
        kBorder = 0x800,
        kNotSelectable = 0x1000,
        kEditingSession = 0x20000,
        kScrollHSet = 0x80000,
        kRichClipboard = 0x100000,
        kBackground = 0x200000,
    };
    enum AutoSize : int32_t { kAutoSizeNone = 0, kAutoSizeLeft = 1, kAutoSizeCenter = 2, kAutoSizeRight = 3 };
    // The space between the field's edges and its text on every side.
    static constexpr int32_t kGutter = 40;

    struct Line
    {
        int32_t start = 0;
        // Characters of the line, its paragraph's CR included.
        int32_t length = 0;
        // Left edge of the text and top of the line in field coordinates, unscrolled.
        int32_t x = 0;
        int32_t y = 0;
        int32_t width = 0;
        int32_t ascent = 0;
        int32_t descent = 0;
        int32_t leading = 0;
        int32_t height() const { return ascent + descent + leading; }
    };
    // Characters begin..end share one character format (index into the field's table).
    struct TextRun
    {
        int32_t begin;
        int32_t end;
        int32_t format;
    };

    explicit RichEdit(int32_t swfVersion = 10);
    RichEdit(const RichEdit&) = delete;
    RichEdit& operator=(const RichEdit&) = delete;
    ~RichEdit() override;

    // The device that measures (and draws) the text; the field owns and releases it.
    void setDevice(EDevice* device);
    EDevice* device() const { return device_; }

    int32_t swfVersion() const override { return swfVersion_; }
    int32_t textLanguage() const override { return textLanguage_; }
    const display::ColorTransform& colorTransform() const override { return colorTransform_; }
    void setColorTransform(const display::ColorTransform& transform) override { colorTransform_ = transform; }
    double toDeviceLength(double twips) const override { return twips / 20; }
    bool usesEmbeddedFonts() const override { return flags_ & kEmbedFonts; }
    int32_t rasterScale() const override { return 1; }
    double deviceScaleX() const override { return 1.0 / 20; }
    // While set, device-font runs are painted through the GPU renderer's text path: rasterized
    // in the scratch bitmap at the field's pixels and drawn by the renderer from its cache.
    void setGpuText(DeviceTextRenderer* renderer, DeviceBitmap* scratch)
    {
        gpuText_ = renderer;
        gpuScratch_ = scratch;
    }
    DeviceTextRenderer* gpuRenderer() override { return gpuText_; }
    // Whoever shows the field tells the engine that anti-aliases its embedded runs, if any, and its
    // settings: those runs are then measured and placed with the engine's fitted advances, in twips.
    using AntiAliasedRuns = std::function<display::GlyphCoverageEngine*(GlyphSettings& settings)>;
    void setAntiAliasedRuns(AntiAliasedRuns runs) { antiAliasedRuns_ = std::move(runs); }
    display::GlyphCoverageEngine* antiAliasedRuns(GlyphSettings& settings) override;
    int32_t lineOrigin() const override { return paintedLineLeft_; }
    void setTextLanguage(int32_t language) { textLanguage_ = language; }

    uint32_t flags() const { return flags_; }
    void setFlag(uint32_t flag, bool on);
    const display::SRECT& bounds() const { return bounds_; }
    void setBounds(const display::SRECT& bounds);

    // Formats of new text where nothing else decides.
    const ECharFormat& defaultCharFormat() const { return *charFormats_[0]; }
    void setDefaultCharFormat(const ECharFormat& format);
    const EParaFormat& defaultParaFormat() const { return paraFormats_[0]; }
    void setDefaultParaFormat(const EParaFormat& format);
    // Every format takes the colour (alpha forced opaque).
    void setTextColor(uint32_t rgb);

    // Plain text (CR LF and lone LF become CR) or HTML text in; true when the text changed.
    bool setText(std::string_view utf8, bool html);
    bool setPlainText(std::u16string_view text);
    bool setHtmlText(std::u16string_view html);
    // The text with CR line breaks.
    std::u16string text() const { return textRange(0, length()); }
    std::u16string textRange(int32_t begin, int32_t end) const;
    std::string htmlText() const;
    int32_t length() const { return int32_t(chars_.size()); }
    const EChar* chars() const { return chars_.data(); }

    // Replaces begin..end (clamped) with text in the character format at begin (or the default
    // for an empty field) and that position's paragraph format.
    void replaceText(int32_t begin, int32_t end, std::u16string_view text);
    void replaceSelection(std::u16string_view text);
    // Appends text with the given formats (the HTML reader's path).
    void appendText(std::u16string_view text, const ECharFormat& charFormat, const EParaFormat& paraFormat);
    void clear();

    // Typed input: drops characters the restrict set refuses, line breaks of a single-line field and
    // what exceeds maxChars, then replaces the selection; false when nothing could be taken.
    bool typeText(std::u16string_view text);
    bool acceptsCharacters(const char16_t* chars, int32_t count, bool check) const;

    // Input-method composition: the text being composed stands in the field between the bounds of
    // compositionRange. An update replaces it (the selection when none is open) and selects
    // selectionStart..selectionEnd inside it; false for a read-only field.
    bool updateComposition(std::u16string_view text, int32_t selectionStart, int32_t selectionEnd);
    // The composition becomes the typed text (restrict and maxChars apply) and closes; false
    // without an open composition.
    bool confirmComposition(std::u16string_view text);
    // The composed text goes away and the composition closes.
    void cancelComposition();
    void compositionRange(int32_t& begin, int32_t& end) const
    {
        begin = compositionBegin_;
        end = compositionEnd_;
    }
    // The restrict set: ranges "a-z", "^" toggles exclusion, "\" escapes; null or empty means none.
    void setRestrict(const std::u16string* set);
    bool hasRestrict() const { return hasRestrict_; }
    const std::u16string& restrictText() const { return restrict_; }
    int32_t maxChars() const { return maxChars_; }
    void setMaxChars(int32_t count) { maxChars_ = count < 0 ? 0 : count; }
    bool condenseWhite() const { return condenseWhite_; }
    void setCondenseWhite(bool on) { condenseWhite_ = on; }

    const ECharFormat& charFormat(int32_t index) const { return *charFormats_[size_t(index)]; }
    int32_t charFormatCount() const { return int32_t(charFormats_.size()); }
    const ECharFormat& charFormatAt(int32_t position) const;
    const EParaFormat& paraFormatAt(int32_t position) const;
    const EParaFormat& paraFormat(int32_t index) const { return paraFormats_[size_t(index)]; }
    int32_t charFormatIndexOf(int32_t position) const { return chars_[size_t(position)].engineData[0]; }
    int32_t paraFormatIndexOf(int32_t position) const { return chars_[size_t(position)].engineData[1]; }
    // The character at position takes the formats of the two table indices.
    void setFormatIndices(int32_t position, int32_t charIndex, int32_t paraIndex);
    int32_t internCharFormat(const ECharFormat& format);
    int32_t internParaFormat(const EParaFormat& format);
    void setCharFormat(int32_t begin, int32_t end, const ECharFormat& format);
    // Whole paragraphs touching begin..end take the format.
    void setParaFormat(int32_t begin, int32_t end, const EParaFormat& format);
    // Runs of begin..end (clamped) split where the format changes.
    std::vector<TextRun> textRuns(int32_t begin, int32_t end) const;

    // Told of every IMG tag of HTML text read in and of scrolling; null for none.
    void setHost(FieldHost* host) { host_ = host; }
    FieldHost* host() const { return host_; }

    void setStyleSheet(const StyleSheetImpl* sheet) { styleSheet_ = sheet; }
    const StyleSheetImpl* styleSheet() const { return styleSheet_; }
    bool hasStyleSheet() const { return styleSheet_ != nullptr; }

    int32_t autoSize() const { return autoSize_; }
    void setAutoSize(int32_t mode);
    // Marks the lines for layout; the next query lays them out.
    void invalidateLines() { layoutValid_ = false; }
    void update();
    int32_t layoutCount() const { return layoutCount_; }

    int32_t lineCount();
    const Line& line(int32_t index);
    int32_t lineIndexOfChar(int32_t position);
    int32_t lineIndexAtPoint(int32_t x, int32_t y);
    int32_t charIndexAtPoint(int32_t x, int32_t y);
    // The character closest to the point: on the nearest line, the one under or beside x; -1 only
    // for an empty field.
    int32_t charIndexNearestPoint(int32_t x, int32_t y);
    // The character's box in field coordinates, unscrolled; false outside the text.
    bool charBounds(int32_t position, display::SRECT& out);
    int32_t firstCharInParagraph(int32_t position) const;
    int32_t paragraphLength(int32_t position) const;
    int32_t textWidth();
    int32_t textHeight();

    // Vertical scroll by 1-based top line, clamped to 1..maxScrollV; a change is told to the host,
    // as is one of scrollH.
    int32_t scrollV();
    void setScrollV(int32_t line);
    int32_t maxScrollV();
    int32_t bottomScrollV();
    void scrollByLines(int32_t count) { setScrollV(scrollV() + count); }
    int32_t scrollH();
    void setScrollH(int32_t twips);
    int32_t maxScrollH();

    // The live selection, clamped to 0..length; a non-empty one is also remembered.
    void setSelection(int32_t begin, int32_t end);
    int32_t selectionBegin() const { return selectionBegin_; }
    int32_t selectionEnd() const { return selectionEnd_; }
    // The live selection becomes the remembered one, an empty one too.
    void saveSelection()
    {
        rememberedBegin_ = selectionBegin_;
        rememberedEnd_ = selectionEnd_;
    }
    // The remembered selection becomes the live one again.
    void restoreSelection() { setSelection(rememberedBegin_, rememberedEnd_); }
    int32_t rememberedBegin() const { return rememberedBegin_; }
    int32_t rememberedEnd() const { return rememberedEnd_; }
    // How touches act on the text: normal, or selecting it (a long press on touch screens enters
    // it); a change is told to the host.
    enum InteractionMode : int32_t { kInteractionNormal = 0, kInteractionSelection = 1 };
    int32_t interactionMode() const { return interactionMode_; }
    void setInteractionMode(int32_t mode);
    // Editing by pointer and keys; points are field twips, scrolled as the field shows them.
    // The insertion point nearest the point: before a character whose left half it is over, after
    // the last one of its line past their ends.
    int32_t caretIndexAtPoint(int32_t x, int32_t y);
    // A press (start) puts the anchor and caret at the point, a drag moves the caret and selects
    // what lies between; true when the selection changed.
    bool trackPointerSelection(int32_t x, int32_t y, bool start);
    // The word (or the run of spaces or the single mark) under the point is selected.
    bool selectWordAtPoint(int32_t x, int32_t y);
    // The link of the character under the point, its URL and target window; false without one.
    bool linkAtPoint(int32_t x, int32_t y, std::string& url, std::string& target);
    bool hasLinks() const;
    // One key of the keyboard: kind for special keys (1 Left, 2 Right, 3 Home, 4 End, 6 Delete,
    // 8 Backspace, 13 Enter, 32 Space), else the character. Characters go through typeText;
    // true when the key edited the text or moved the caret.
    bool keyInput(int32_t key, bool special, bool shift);
    // The caret's box in field twips (scrolled), a line high and one twip wide.
    bool caretBounds(display::SRECT& out);
    bool alwaysShowSelection() const { return alwaysShowSelection_; }
    void setAlwaysShowSelection(bool on) { alwaysShowSelection_ = on; }

    // What the field shows, in its own twips: the box, the live selection's highlight when shown,
    // and the visible lines' runs drawn through the device (selected characters inverted).
    void paint(display::EditTextPicture& picture, bool showSelection);
    static constexpr uint32_t kHighlightColor = 0xff000000;
    static constexpr uint32_t kSelectedTextColor = 0xffffffff;

    uint32_t borderColor() const { return borderColor_; }
    void setBorderColor(uint32_t argb) { borderColor_ = argb; }
    uint32_t backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(uint32_t argb) { backgroundColor_ = argb; }

private:
    struct Metrics
    {
        int32_t ascent;
        int32_t descent;
    };
    // Holds a device pass open while the field measures or paints: the device picks its fonts by
    // the pass's mode. A pass already open is kept.
    class DevicePass
    {
    public:
        // A pass of a device that is idle, drawing into target when one is given.
        explicit DevicePass(EDevice* device, DeviceBitmap* target = nullptr);
        ~DevicePass();
        DevicePass(const DevicePass&) = delete;
        DevicePass& operator=(const DevicePass&) = delete;

    private:
        EDevice* opened_;
    };

    void ensureLayout();
    void layout();
    void layoutParagraph(int32_t begin, int32_t end, bool hasBreak);
    int32_t breakLine(int32_t begin, int32_t end, int32_t available);
    // Width of begin..end laid out from the line's start (tabs advance to the paragraph's stops).
    int32_t measure(int32_t begin, int32_t end, const EParaFormat& para);
    // Where begin..end ends when laid out from x of the line.
    int32_t measureFrom(int32_t x, int32_t begin, int32_t end, const EParaFormat& para);
    // The run's width from pen x of the line.
    int32_t measureRun(int32_t begin, int32_t end, int32_t format, int32_t x);
    // What the layout's runs were measured with: 0 with the fonts' advances, else one more than
    // the engine's fitting.
    int32_t runMeasure();
    // The character of the line under x (-1 when none); nearest takes the closest one instead.
    int32_t charInLine(int32_t index, int32_t x, bool nearest);
    Metrics metricsOf(int32_t format);
    void placeLines();
    void applyAutoSize();
    void textChanged();
    // Every character goes, and with the text the images its HTML brought.
    void clearContent();
    int32_t clampPosition(int32_t position) const;
    int32_t paraFormatIndexAt(int32_t position) const;
    bool restrictAllows(char16_t code) const;

    int32_t swfVersion_;
    int32_t textLanguage_ = 0;
    uint32_t flags_ = kReadOnly;
    display::SRECT bounds_;
    display::ColorTransform colorTransform_;
    EDevice* device_ = nullptr;
    DeviceTextRenderer* gpuText_ = nullptr;
    DeviceBitmap* gpuScratch_ = nullptr;
    const StyleSheetImpl* styleSheet_ = nullptr;
    FieldHost* host_ = nullptr;

    std::vector<EChar> chars_;
    std::vector<std::unique_ptr<ECharFormat>> charFormats_;
    std::vector<EParaFormat> paraFormats_;
    std::vector<Metrics> metrics_;

    std::vector<Line> lines_;
    bool layoutValid_ = false;
    int32_t layoutMeasure_ = 0;
    int32_t paintedLineLeft_ = 0;
    AntiAliasedRuns antiAliasedRuns_;
    int32_t layoutCount_ = 0;
    int32_t textWidth_ = 0;
    int32_t textHeight_ = 0;
    int32_t autoSize_ = kAutoSizeNone;
    int32_t scrollV_ = 1;
    int32_t scrollH_ = 0;

    int32_t selectionBegin_ = 0;
    int32_t selectionEnd_ = 0;
    int32_t rememberedBegin_ = 0;
    int32_t rememberedEnd_ = 0;
    bool alwaysShowSelection_ = false;
    int32_t interactionMode_ = kInteractionNormal;

    // Where a pointer selection began; the caret is the other end.
    int32_t anchor_ = 0;

    int32_t compositionBegin_ = 0;
    int32_t compositionEnd_ = 0;

    bool hasRestrict_ = false;
    std::u16string restrict_;
    int32_t maxChars_ = 0;
    bool condenseWhite_ = false;
    uint32_t borderColor_ = 0xff000000;
    uint32_t backgroundColor_ = 0xffffffff;
};

} // namespace text
