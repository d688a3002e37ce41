#pragma once

#include "api/natives/display/DisplayObject.h"

#include <cstdint>
#include <memory>
#include <string>

namespace display {
struct SRECT;
}

namespace text {
class FieldHost;
class FieldView;
class RichEdit;
struct ImageTag;
}

namespace api {

class ScriptStyleSheet;
class TextFormatObject;

// The native part of a script TextField: an interactive display object whose text field engine
// it owns. Its natives read and change the engine; pixel lengths are the engine's twips / 20.
class TextFieldObject : public DisplayObject {
public:
    // Glyph settings: anti-alias type 0 normal, 1 advanced, 3 automatic; grid fit 0 none,
    // 1 pixel, 2 subpixel, 7 automatic.
    static constexpr int32_t kAutomaticAntiAlias = 3;
    static constexpr int32_t kAutomaticGridFit = 7;

    TextFieldObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~TextFieldObject() override;

    text::RichEdit& richEdit() { return *field_; }
    // A field the timeline placed takes its character's record and the movie's embedded fonts, one
    // made by script gets a 100 x 100 pixel node of its own; the node draws it from then on.
    void showOnNode();
    // The node has keyboard focus in its display list.
    bool hasFocus() const;

    // --- flag-backed properties ---
    bool background() const { return fieldFlag(0x200000); }
    void setBackground(bool value) { setFieldFlag(0x200000, value); }
    bool border() const { return fieldFlag(0x800); }
    void setBorder(bool value) { setFieldFlag(0x800, value); }
    bool embedFonts() const { return fieldFlag(0x100); }
    // Runs the re-layout step on every call, also when the value does not change.
    void setEmbedFonts(bool value);
    bool multiline() const { return fieldFlag(0x20); }
    void setMultiline(bool value) { setFieldFlag(0x20, value); }
    bool displayAsPassword() const { return fieldFlag(0x10); }
    void setDisplayAsPassword(bool value) { setFieldFlag(0x10, value); }
    bool selectable() const { return !fieldFlag(0x1000); }
    void setSelectable(bool value) { setFieldFlag(0x1000, !value); }
    bool wordWrap() const { return fieldFlag(0x40); }
    void setWordWrap(bool value);
    bool useRichTextClipboard() const { return fieldFlag(0x100000); }
    void setUseRichTextClipboard(bool value);

    // --- other properties ---
    vm::String* type();
    // "input" or "dynamic": TypeError 2007 for null, ArgumentError 2008 for any other text.
    void setType(vm::String* value);
    int32_t maxChars() const;
    void setMaxChars(int32_t value);
    int32_t length() const;
    bool condenseWhite() const;
    void setCondenseWhite(bool value);
    bool mouseWheelEnabled() const { return false; }
    void setMouseWheelEnabled(bool) {}
    vm::String* textInteractionMode();
    int32_t scrollV();
    // 0 or less gives the first line, beyond the last scroll position the last one.
    void setScrollV(int32_t value);
    int32_t maxScrollV();
    int32_t bottomScrollV();
    int32_t numLines();
    int32_t scrollH();
    void setScrollH(int32_t value);
    int32_t maxScrollH();
    double textWidth();
    double textHeight();
    uint32_t textColor() const;
    // The default format and every format of the text take the colour.
    void setTextColor(uint32_t value);
    uint32_t borderColor() const;
    void setBorderColor(uint32_t value);
    uint32_t backgroundColor() const;
    void setBackgroundColor(uint32_t value);
    int32_t caretIndex() const;
    int32_t selectionBeginIndex() const;
    int32_t selectionEndIndex() const;
    // CR is the line break.
    vm::String* text();
    // TypeError 2007 ("text") for null.
    void setText(vm::String* value);
    vm::String* htmlText();
    void setHtmlText(vm::String* value);
    vm::String* restrict();
    void setRestrict(vm::String* value);
    vm::Atom styleSheet();
    vm::VMObject* styleSheetObject() const { return styleSheet_; }
    // The field's HTML text taken again through its style sheet, which changed.
    void reapplyStyleSheet();
    // Null detaches; a value that is no object is refused (TypeError 1034).
    void setStyleSheet(vm::Atom sheet);
    vm::String* autoSize();
    // "none", "left", "center", "right"; TypeError 2007 for null, ArgumentError 2008 otherwise.
    void setAutoSize(vm::String* value);
    bool alwaysShowSelection() const;
    void setAlwaysShowSelection(bool value);
    vm::String* gridFitType();
    // "pixel" and "subpixel"; any other text stores none.
    void setGridFitType(vm::String* value);
    vm::String* antiAliasType();
    // "advanced"; any other text stores normal.
    void setAntiAliasType(vm::String* value);
    double thickness() const { return thickness_; }
    // Clamped to -200..200 (NaN stays).
    void setThickness(double value);
    double sharpness() const { return sharpness_; }
    // Clamped to -400..400 (NaN stays).
    void setSharpness(double value);
    vm::VMObject* defaultTextFormat();
    void setDefaultTextFormat(vm::VMObject* format);

    // --- methods ---
    void replaceText(int32_t beginIndex, int32_t endIndex, vm::String* newText);
    void replaceSelectedText(vm::String* value);
    vm::String* getRawText();
    vm::String* getLineText(int32_t lineIndex);
    int32_t getLineOffset(int32_t lineIndex);
    int32_t getLineLength(int32_t lineIndex);
    vm::VMObject* getLineMetrics(int32_t lineIndex);
    int32_t getLineIndexOfChar(int32_t charIndex);
    int32_t getFirstCharInParagraph(int32_t charIndex);
    int32_t getParagraphLength(int32_t charIndex);
    // Null for an index outside the text.
    vm::VMObject* getCharBoundaries(int32_t charIndex);
    int32_t getCharIndexAtPoint(double x, double y);
    int32_t getCharIndexNearestPoint(double x, double y);
    int32_t getLineIndexAtPoint(double x, double y);
    vm::VMObject* getTextFormat(int32_t beginIndex, int32_t endIndex);
    void setTextFormat(vm::VMObject* format, int32_t beginIndex, int32_t endIndex);
    vm::VMObject* getTextRuns(int32_t beginIndex, int32_t endIndex);
    void setSelection(int32_t beginIndex, int32_t endIndex);
    vm::VMObject* getImageReference(vm::String* id);

    // --- the platform's text input (keyboard and input methods) on this field ---
    // Typed text: false for a dynamic field or one with a style sheet; "change" follows.
    bool insertText(vm::String* text);
    // The input method's text stands in the field with selectionStart..selectionEnd of it selected;
    // false for a dynamic field.
    bool updateComposition(vm::String* text, int32_t selectionStart, int32_t selectionEnd);
    // Only with an open composition: a cancelable "textInput" carries the text; unless cancelled
    // the composition becomes the typed text and "change" follows, else the composed text goes.
    bool confirmComposition(vm::String* text);
    // False without an open composition.
    bool compositionRange(int32_t& start, int32_t& end) const;
    bool verticalTextLayout() const { return false; }
    // The live selection, smaller end first; editable for an input field without a style sheet.
    bool selectionRange(int32_t& begin, int32_t& end, bool& editable) const;
    bool isRichTextEditor() override;
    bool textEditState(bool& editable, bool& selected) const override;
    void selectRange(int32_t begin, int32_t end) { setSelection(begin, end); }
    // False when end < begin.
    bool getTextInRange(int32_t begin, int32_t end, std::u16string& text) const;
    // The character's box in pixels less the horizontal scroll (and, for content of version 12 or
    // lower, the lines scrolled off the top); false outside the text.
    bool getTextBounds(int32_t charIndex, display::SRECT& pixels);

    // --- IMG tags of HTML text: display objects under the field's node ---
    // A class of the field movie's domain; TypeError 2022 (with the class name) unless it is a
    // DisplayObject, checked before anything is constructed. Named id when one is given. A Video
    // is made at the tag's size (twips, whole pixels toward zero); every other class without
    // arguments.
    vm::VMObject* createImageSymbol(vm::String* className, vm::String* id, int32_t width = 0, int32_t height = 0);
    // A Sprite showing a white box of width x height twips with a white hairline.
    vm::VMObject* createImagePlaceholder(int32_t width, int32_t height);
    // The child goes first under the field; its errors (2007 null, 2024 the field, 2150 an
    // ancestor) are reported as uncaught.
    void addImageChild(vm::VMObject* child);
    // The child leaves the field with removal events; its errors (2007 null, 2025 not a child of
    // the field) are reported as uncaught.
    void removeImageChild(vm::VMObject* child);
    // The field's text is replaced whole: every image child goes.
    void removeImageChildren();
    // An image from a URL: a Loader child (named id when given) loading it into a new child of
    // the current application domain, through the Loader's own sandbox and policy checks. Only
    // http, https and relative URLs load; a refused URL or load start is traced and gives null, as
    // does the lack of a movie to load for. TypeError 2007 for a null url.
    vm::VMObject* createImageLoader(vm::String* url, vm::String* id, bool checkPolicyFile);
    // A class the field's movie defines shows as that symbol, another source as the image loaded
    // from it, and a tag without a loadable source as a placeholder of its size; errors are
    // reported as uncaught, never thrown into the engine.
    void showImage(const text::ImageTag& tag);

    // --- events the engine raises ---
    void dispatchChange();
    void dispatchScroll();
    // "textInteractionModeChange", bubbling, not cancelable.
    void dispatchTextInteractionModeChange();

private:
    // The settings in force: automatic anti-aliasing is advanced from content version 8, automatic
    // fitting the engine's default (pixel); the movie's TextRenderer may decide the anti-aliasing.
    int32_t resolvedAntiAliasType(bool rendering);
    int32_t resolvedGridFitType() const;
    bool fieldFlag(uint32_t bit) const;
    void setFieldFlag(uint32_t bit, bool on);
    void modified();
    void checkNoStyleSheet();
    void checkLineIndex(int32_t lineIndex);
    // The range of getTextFormat and setTextFormat; RangeError 2006 for bad indexes.
    void formatRange(int32_t& beginIndex, int32_t& endIndex);
    TextFormatObject* newTextFormat();
    vm::String* stringOf(const std::u16string& units);

    std::unique_ptr<text::RichEdit> field_;
    std::unique_ptr<text::FieldView> view_;
    std::unique_ptr<text::FieldHost> host_;
    // The attached script StyleSheet and the engine's view of it.
    vm::VMObject* styleSheet_ = nullptr;
    std::unique_ptr<ScriptStyleSheet> sheetHolder_;
    // The HTML text script gave under the current style sheet, read again when the sheet changes its
    // styles: the written form would carry the old styles' formats.
    std::string storedHtml_;
    int32_t antiAliasType_ = kAutomaticAntiAlias;
    int32_t gridFitType_ = kAutomaticGridFit;
    double thickness_ = 0;
    double sharpness_ = 0;
};

} // namespace api
