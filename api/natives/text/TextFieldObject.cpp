#include "api/natives/text/TextFieldObject.h"

#include "api/natives/movie_clip/MovieClipObject.h"

#include "api/natives/display/ContainerNatives.h"
#include "api/natives/loader/LoaderObject.h"
#include "api/natives/net/NetText.h"
#include "legacy/natives/RichEditFormatField.h"
#include "api/natives/text/ScriptStyleSheet.h"
#include "api/natives/text/ScriptText.h"
#include "api/natives/text/StyleSheetClass.h"
#include "api/natives/text/StyleSheetObject.h"
#include "api/natives/text/TextFormatClass.h"
#include "api/natives/text/TextFormatObject.h"
#include "api/natives/text/TextRendererClass.h"
#include "api/natives/text_engine/PlayerTextHost.h"

#include "display/DisplayList.h"
#include "gc/DiagnosticsHooks.h"
#include "display/SCharacter.h"
#include "display/SObject.h"
#include "display/SObjectAuxiliaryData.h"
#include "display/render/EditTextDraw.h"
#include "display/render/GlyphCoverageEngine.h"
#include "player/core/CorePlayer.h"
#include "player/core/StageView.h"
#include "player/core/script/PlayerApiBlock.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerSystemServices.h"
#include "player/core/script/PlayerToplevel.h"
#include "player/core/script/ScriptApiServices.h"
#include "text/device/ECharFormat.h"
#include "text/device/GlyphSettings.h"
#include "text/field/EditTextRecord.h"
#include "text/field/FieldHost.h"
#include "text/field/FieldView.h"
#include "text/field/RichEdit.h"

#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/Utf8Buffer.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace api {

namespace {

// Pinned ids of the classes the natives hand to script.
constexpr int32_t kTextRunClassId = 133;
constexpr int32_t kTextLineMetricsClassId = 68;
constexpr int32_t kApplicationDomainClassId = 29;
constexpr int32_t kURLRequestClassId = 139;
constexpr int32_t kLoaderClassId = 503;
constexpr int32_t kVideoClassId = 477;

constexpr char16_t kCR = u'\r';
constexpr char16_t kLF = u'\n';

double toPixels(int32_t twips)
{
    return std::fabs(double(twips)) / 20;
}

int32_t toTwips(int32_t pixels)
{
    return int32_t(std::clamp<int64_t>(int64_t(pixels) * 20, 0, INT32_MAX));
}

class EngineEvents final : public text::FieldHost {
public:
    explicit EngineEvents(TextFieldObject& field) : field_(field) {}
    void showImage(const text::ImageTag& tag) override { field_.showImage(tag); }
    void clearImages() override { field_.removeImageChildren(); }
    void scrolled() override { field_.dispatchScroll(); }
    void interactionModeChanged() override { field_.dispatchTextInteractionModeChange(); }

private:
    TextFieldObject& field_;
};

// HTML from anywhere may name an image: only web and relative URLs load, never another scheme
// (a file, script or data URL) or one hidden behind control characters or leading spaces.
bool isImageUrl(const std::u16string& url)
{
    if (url.empty() || url[0] == u' ')
        return false;
    for (char16_t c : url) {
        if (c < 0x20 || c == 0x7f)
            return false;
    }
    const auto letter = [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    for (size_t i = 0; i < url.size(); ++i) {
        const char16_t c = url[i];
        if (c == u':') {
            std::u16string scheme = url.substr(0, i);
            for (char16_t& each : scheme)
                each = each >= u'A' && each <= u'Z' ? char16_t(each + 32) : each;
            return scheme == u"http" || scheme == u"https";
        }
        const bool schemeCharacter =
            letter(c) || (i > 0 && ((c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.'));
        if (!schemeCharacter)
            return true;
    }
    return true;
}

// Runs body; a script exception it raises is reported as uncaught instead.
template <typename Body>
void reportingErrors(player::PlayerQvmCore* core, player::PlayerToplevel* toplevel, Body body)
{
    vm::TryFrame frame(core);
    frame.catchAction = vm::TryFrame::kCatchHere;
    try {
        body();
        frame.leave();
    } catch (const vm::ScriptUnwind&) {
        frame.beginCatch();
        core->reportUncaughtError(core->currentException, toplevel);
    }
}

vm::Atom callMethod(vm::Toplevel* toplevel, vm::VMObject* object, const char* name, std::initializer_list<vm::Atom> arguments)
{
    std::vector<vm::Atom> argv {object->toAtom()};
    argv.insert(argv.end(), arguments);
    const vm::Atom method = toplevel->getPublicProperty(object->toAtom(), object->core()->internConstantString(name));
    return toplevel->callValue(method, int32_t(arguments.size()), argv.data());
}

} // namespace

TextFieldObject::TextFieldObject(vm::VTable* vtable, vm::VMObject* delegate)
    : DisplayObject(vtable, delegate), field_(std::make_unique<text::RichEdit>()),
      host_(std::make_unique<EngineEvents>(*this))
{
    field_->setHost(host_.get());
}

void TextFieldObject::showOnNode()
{
    ensureNode(display::SCharacter::EditText);
    display::SObject* shown = node();
    const display::SCharacter* character = shown ? shown->character : nullptr;
    if (character && character->kind != display::SCharacter::EditText) {
        // A TextField class linked to a symbol that is no edit text: the movie is invalid. The
        // symbol keeps its kind: its data would be read as an edit text record otherwise.
        playerCore()->player().setFatalError(true);
        player::PlayerToplevel* toplevel = playerToplevel();
        player::PlayerSystemServices* services = toplevel->systemServices();
        playerCore()->throwInvalidContent(toplevel, services ? services->contextUrl(toplevel->currentSecurityContext()) : std::string());
    }
    if (!character || view_)
        return;
    text::readEditTextRecord(*field_, *character);
    view_ = std::make_unique<text::FieldView>(*field_, character->movie, &PlayerTextHost::sharedEngineGlobals(),
                                              [this] { return hasFocus() || field_->alwaysShowSelection(); });
    view_->setGlyphSettings([this] { return text::FieldView::GlyphSettings{resolvedAntiAliasType(true) == 1, resolvedGridFitType()}; });
    field_->setAntiAliasedRuns([this](text::GlyphSettings& settings) -> display::GlyphCoverageEngine* {
        display::GlyphCoverageEngine* engine = node() ? display::editTextCoverageEngine(*node()) : nullptr;
        if (!engine || resolvedAntiAliasType(true) != 1)
            return nullptr;
        settings.antiAliasMode = 1;
        settings.fitting = display::coverageFittingOf(resolvedGridFitType());
        return engine;
    });
    shown->makeAuxOwn().editText = view_.get();
    modified();
}

TextFieldObject::~TextFieldObject()
{
    if (view_ && node() && node()->aux().editText == view_.get())
        node()->makeAuxOwn().editText = nullptr;
    field_->setStyleSheet(nullptr);
    gc::RCObject::clearSlot(&styleSheet_);
}

bool TextFieldObject::hasFocus() const
{
    display::DisplayList* list = node() ? node()->displayList() : nullptr;
    return list && list->legacyFocusObject == node();
}

bool TextFieldObject::fieldFlag(uint32_t bit) const
{
    return field_->flags() & bit;
}

void TextFieldObject::setFieldFlag(uint32_t bit, bool on)
{
    if (fieldFlag(bit) == on)
        return;
    field_->setFlag(bit, on);
    modified();
}

void TextFieldObject::modified()
{
    if (node())
        node()->modified(1);
}

void TextFieldObject::setEmbedFonts(bool value)
{
    setFieldFlag(text::RichEdit::kEmbedFonts, value);
    if (view_)
        view_->fitDevice();
    if (!value) {
        if (display::DisplayList* list = displayList())
            list->hasTextObjects = true;
        field_->update();
    }
    field_->invalidateLines();
}

void TextFieldObject::setWordWrap(bool value)
{
    if (fieldFlag(text::RichEdit::kWordWrap) == value)
        return;
    setFieldFlag(text::RichEdit::kWordWrap, value);
    field_->invalidateLines();
}

void TextFieldObject::setUseRichTextClipboard(bool value)
{
    field_->setFlag(text::RichEdit::kRichClipboard, value);
}

vm::String* TextFieldObject::type()
{
    return core()->internConstantString(fieldFlag(text::RichEdit::kReadOnly) ? "dynamic" : "input");
}

void TextFieldObject::setType(vm::String* value)
{
    playerToplevel()->checkNullArgument(value, "type");
    const bool input = ScriptText::equals(core(), value, "input");
    if (!input && !ScriptText::equals(core(), value, "dynamic"))
        toplevel()->throwError(vm::kClassArgumentError, 2008, core()->internConstantString("type"));
    if (hasFocus() && !fieldFlag(text::RichEdit::kPassword)) {
        player::StageView* view = playerCore()->player().viewOfStage(*node()->displayList());
        if (view && view->isTextInputActive() != input)
            view->setTextInputActive(input);
    }
    setFieldFlag(text::RichEdit::kReadOnly, !input);
}

int32_t TextFieldObject::maxChars() const
{
    return field_->maxChars();
}

void TextFieldObject::setMaxChars(int32_t value)
{
    field_->setMaxChars(value);
}

int32_t TextFieldObject::length() const
{
    return field_->length();
}

bool TextFieldObject::condenseWhite() const
{
    return field_->condenseWhite();
}

void TextFieldObject::setCondenseWhite(bool value)
{
    field_->setCondenseWhite(value);
}

vm::String* TextFieldObject::textInteractionMode()
{
    switch (field_->interactionMode()) {
    case text::RichEdit::kInteractionNormal:
        return core()->internConstantString("normal");
    case text::RichEdit::kInteractionSelection:
        return core()->internConstantString("selection");
    default:
        return nullptr;
    }
}

int32_t TextFieldObject::scrollV()
{
    return field_->scrollV();
}

void TextFieldObject::setScrollV(int32_t value)
{
    field_->setScrollV(std::max(value, 1));
    modified();
}

int32_t TextFieldObject::maxScrollV()
{
    return field_->maxScrollV();
}

int32_t TextFieldObject::bottomScrollV()
{
    return field_->bottomScrollV();
}

int32_t TextFieldObject::numLines()
{
    return field_->lineCount();
}

int32_t TextFieldObject::scrollH()
{
    field_->update();
    return int32_t(toPixels(field_->scrollH()));
}

void TextFieldObject::setScrollH(int32_t value)
{
    field_->setFlag(text::RichEdit::kScrollHSet, true);
    field_->update();
    field_->setScrollH(toTwips(value));
    modified();
}

int32_t TextFieldObject::maxScrollH()
{
    field_->update();
    return int32_t(toPixels(field_->maxScrollH()));
}

double TextFieldObject::textWidth()
{
    field_->update();
    return toPixels(field_->textWidth());
}

double TextFieldObject::textHeight()
{
    field_->update();
    return toPixels(field_->textHeight());
}

uint32_t TextFieldObject::textColor() const
{
    return field_->defaultCharFormat().color & 0xffffff;
}

void TextFieldObject::setTextColor(uint32_t value)
{
    field_->setTextColor(value);
    modified();
}

uint32_t TextFieldObject::borderColor() const
{
    return field_->borderColor() & 0xffffff;
}

void TextFieldObject::setBorderColor(uint32_t value)
{
    field_->setBorderColor(value | 0xff000000);
    modified();
}

uint32_t TextFieldObject::backgroundColor() const
{
    return field_->backgroundColor() & 0xffffff;
}

void TextFieldObject::setBackgroundColor(uint32_t value)
{
    field_->setBackgroundColor(value | 0xff000000);
    modified();
}

int32_t TextFieldObject::caretIndex() const
{
    return hasFocus() ? field_->selectionEnd() : field_->rememberedEnd();
}

int32_t TextFieldObject::selectionBeginIndex() const
{
    return hasFocus() ? field_->selectionBegin() : std::min(field_->rememberedBegin(), field_->rememberedEnd());
}

int32_t TextFieldObject::selectionEndIndex() const
{
    return hasFocus() ? field_->selectionEnd() : std::max(field_->rememberedBegin(), field_->rememberedEnd());
}

vm::String* TextFieldObject::stringOf(const std::u16string& units)
{
    return core()->newStringUTF16(units.data(), int32_t(units.size()));
}

vm::String* TextFieldObject::text()
{
    std::u16string units = field_->text();
    std::replace(units.begin(), units.end(), kLF, kCR);
    return stringOf(units);
}

void TextFieldObject::setText(vm::String* value)
{
    playerToplevel()->checkNullArgument(value, "text");
    vm::Utf8Buffer utf8(value);
    storedHtml_.clear();
    if (field_->setText(std::string_view(utf8.c_str(), size_t(utf8.length())), false))
        modified();
}

vm::String* TextFieldObject::htmlText()
{
    const std::string html = field_->htmlText();
    return core()->newStringUTF8(reinterpret_cast<const uint8_t*>(html.data()), int32_t(html.size()));
}

void TextFieldObject::setHtmlText(vm::String* value)
{
    playerToplevel()->checkNullArgument(value, "text");
    vm::Utf8Buffer utf8(value);
    const std::string_view html(utf8.c_str(), size_t(utf8.length()));
    // Kept only under a style sheet, which refuses every other edit while it stays.
    if (field_->hasStyleSheet())
        storedHtml_.assign(html);
    else
        storedHtml_.clear();
    if (field_->setText(html, true))
        modified();
}

vm::String* TextFieldObject::restrict()
{
    return field_->hasRestrict() ? stringOf(field_->restrictText()) : nullptr;
}

void TextFieldObject::setRestrict(vm::String* value)
{
    if (!value) {
        field_->setRestrict(nullptr);
        return;
    }
    const std::u16string set = ScriptText::unitsOf(value);
    field_->setRestrict(&set);
}

vm::Atom TextFieldObject::styleSheet()
{
    return styleSheet_ ? styleSheet_->toAtom() : vm::kNullObjectAtom;
}

void TextFieldObject::setStyleSheet(vm::Atom value)
{
    storedHtml_.clear();
    if (vm::atomIsNullOrUndefined(value)) {
        field_->setStyleSheet(nullptr);
        gc::RCObject::clearSlot(&styleSheet_);
        return;
    }
    if (vm::atomKind(value) != vm::kObjectTag)
        toplevel()->throwTypeError(1034);
    auto* sheet = static_cast<vm::VMObject*>(vm::atomPointer(value));
    if (!sheetHolder_)
        sheetHolder_ = std::make_unique<ScriptStyleSheet>(*this);
    gc::GC::writeBarrierRC(collector(), this, &styleSheet_, sheet);
    field_->setStyleSheet(sheetHolder_.get());
}

void TextFieldObject::reapplyStyleSheet()
{
    const std::string html = storedHtml_.empty() ? field_->htmlText() : storedHtml_;
    if (field_->setText(html, true))
        modified();
}

bool ScriptStyleSheet::lookup(std::string_view name, text::ECharFormat& charFormat, text::EParaFormat& paraFormat) const
{
    vm::VMObject* sheet = field_.styleSheetObject();
    auto* toplevel = static_cast<player::PlayerToplevel*>(field_.toplevel());
    if (!sheet || !toplevel->atomIsType(sheet->toAtom(), toplevel->playerClass(StyleSheetClass::kClassId)->instanceTraits()))
        return false;
    TextFormatObject* format = static_cast<StyleSheetObject*>(sheet)->lookupStyle(name);
    if (!format)
        return false;
    legacy::RichEditFormatField::applyRecord(format->record(), charFormat, paraFormat, field_.richEdit().swfVersion());
    return true;
}

vm::String* TextFieldObject::autoSize()
{
    static constexpr const char* kNames[] = {"none", "left", "center", "right"};
    const int32_t mode = field_->autoSize();
    return core()->internConstantString(kNames[mode >= 0 && mode <= 3 ? mode : 0]);
}

void TextFieldObject::setAutoSize(vm::String* value)
{
    playerToplevel()->checkNullArgument(value, "autoSize");
    static constexpr const char* kNames[] = {"none", "left", "center", "right"};
    for (int32_t mode = 0; mode < 4; ++mode) {
        if (!ScriptText::equals(core(), value, kNames[mode]))
            continue;
        if (mode != field_->autoSize()) {
            field_->setAutoSize(mode);
            modified();
        }
        return;
    }
    toplevel()->throwError(vm::kClassArgumentError, 2008, core()->internConstantString("autoSize"));
}

bool TextFieldObject::alwaysShowSelection() const
{
    return field_->alwaysShowSelection();
}

void TextFieldObject::setAlwaysShowSelection(bool value)
{
    if (value == field_->alwaysShowSelection())
        return;
    if (!hasFocus()) {
        if (value) {
            field_->restoreSelection();
        } else {
            field_->saveSelection();
            field_->setSelection(0, 0);
        }
        modified();
    }
    field_->setAlwaysShowSelection(value);
}

int32_t TextFieldObject::resolvedGridFitType() const
{
    // The engine's process-wide default for the automatic setting is pixel fitting.
    return gridFitType_ == kAutomaticGridFit ? 1 : gridFitType_;
}

vm::String* TextFieldObject::gridFitType()
{
    const int32_t type = resolvedGridFitType();
    return core()->internConstantString(type == 2 ? "subpixel" : type == 1 ? "pixel" : "none");
}

void TextFieldObject::setGridFitType(vm::String* value)
{
    playerToplevel()->checkNullArgument(value, "gridFitType");
    gridFitType_ = ScriptText::equals(core(), value, "pixel") ? 1 : ScriptText::equals(core(), value, "subpixel") ? 2 : 0;
    modified();
    field_->invalidateLines();
}

int32_t TextFieldObject::resolvedAntiAliasType(bool rendering)
{
    // The movie's TextRenderer setting, when not left to the fields, decides. A renderer asks only a
    // class that exists: making one would run script.
    player::PlayerToplevel* toplevel = playerToplevel();
    auto* renderer = static_cast<TextRendererClass*>(rendering ? toplevel->madePlayerClass(TextRendererClass::kClassId)
                                                               : toplevel->playerClass(TextRendererClass::kClassId));
    const int32_t forced = renderer ? renderer->antiAliasOverride() : TextRendererClass::kOverrideDefault;
    const int32_t type = forced != TextRendererClass::kOverrideDefault ? forced : antiAliasType_;
    if (type == kAutomaticAntiAlias)
        return field_->swfVersion() >= 8 ? 1 : 0;
    return type;
}

vm::String* TextFieldObject::antiAliasType()
{
    return core()->internConstantString(resolvedAntiAliasType(false) == 1 ? "advanced" : "normal");
}

void TextFieldObject::setAntiAliasType(vm::String* value)
{
    playerToplevel()->checkNullArgument(value, "antiAliasType");
    antiAliasType_ = ScriptText::equals(core(), value, "advanced") ? 1 : 0;
    modified();
    field_->invalidateLines();
}

void TextFieldObject::setThickness(double value)
{
    thickness_ = std::isnan(value) ? value : std::clamp(value, -200.0, 200.0);
    modified();
}

void TextFieldObject::setSharpness(double value)
{
    sharpness_ = std::isnan(value) ? value : std::clamp(value, -400.0, 400.0);
    modified();
}

TextFormatObject* TextFieldObject::newTextFormat()
{
    vm::ClassClosure* type = playerToplevel()->playerClass(TextFormatClass::kClassId);
    if (!type)
        toplevel()->throwTypeError(1009);
    vm::Atom receiver = type->toAtom();
    return static_cast<TextFormatObject*>(vm::atomPointer(type->construct(0, &receiver)));
}

void TextFieldObject::checkNoStyleSheet()
{
    if (field_->hasStyleSheet())
        toplevel()->throwError(vm::kClassIllegalOperationError, 2009);
}

vm::VMObject* TextFieldObject::defaultTextFormat()
{
    TextFormatObject* format = newTextFormat();
    legacy::RichEditFormatField view(*field_);
    format->record().readDefault(view, field_->swfVersion());
    return format;
}

void TextFieldObject::setDefaultTextFormat(vm::VMObject* format)
{
    playerToplevel()->checkNullArgument(format, "format");
    checkNoStyleSheet();
    legacy::RichEditFormatField view(*field_);
    static_cast<TextFormatObject*>(format)->record().applyAsDefault(view, field_->swfVersion());
    modified();
}

void TextFieldObject::replaceText(int32_t beginIndex, int32_t endIndex, vm::String* newText)
{
    playerToplevel()->checkNullArgument(newText, "text");
    checkNoStyleSheet();
    if (endIndex < beginIndex || beginIndex < 0 || endIndex < 0)
        return;
    const int32_t oldBegin = field_->selectionBegin();
    const int32_t oldEnd = field_->selectionEnd();
    field_->replaceText(beginIndex, endIndex, ScriptText::unitsOf(newText));
    field_->setSelection(std::min(oldBegin, oldEnd), std::max(oldBegin, oldEnd));
    modified();
}

void TextFieldObject::replaceSelectedText(vm::String* value)
{
    playerToplevel()->checkNullArgument(value, "text");
    checkNoStyleSheet();
    if (hasFocus()) {
        field_->replaceSelection(ScriptText::unitsOf(value));
    } else {
        // An unfocused field edits its remembered selection and keeps its live one.
        const int32_t liveBegin = field_->selectionBegin();
        const int32_t liveEnd = field_->selectionEnd();
        const int32_t begin = std::min(field_->rememberedBegin(), field_->rememberedEnd());
        const int32_t end = std::max(field_->rememberedBegin(), field_->rememberedEnd());
        field_->replaceText(begin, end, ScriptText::unitsOf(value));
        field_->setSelection(begin, end);
        field_->saveSelection();
        field_->setSelection(liveBegin, liveEnd);
    }
    modified();
}

vm::String* TextFieldObject::getRawText()
{
    std::u16string units = field_->text();
    units.erase(std::remove(units.begin(), units.end(), kCR), units.end());
    return stringOf(units);
}

void TextFieldObject::checkLineIndex(int32_t lineIndex)
{
    if (lineIndex < 0 || lineIndex >= field_->lineCount())
        toplevel()->throwError(vm::kClassRangeError, 2006);
}

vm::String* TextFieldObject::getLineText(int32_t lineIndex)
{
    checkLineIndex(lineIndex);
    const text::RichEdit::Line& line = field_->line(lineIndex);
    std::u16string units = field_->textRange(line.start, line.start + line.length);
    while (!units.empty() && (units.back() == kCR || units.back() == kLF))
        units.pop_back();
    return stringOf(units);
}

int32_t TextFieldObject::getLineOffset(int32_t lineIndex)
{
    checkLineIndex(lineIndex);
    return field_->line(lineIndex).start;
}

int32_t TextFieldObject::getLineLength(int32_t lineIndex)
{
    checkLineIndex(lineIndex);
    return field_->line(lineIndex).length;
}

vm::VMObject* TextFieldObject::getLineMetrics(int32_t lineIndex)
{
    checkLineIndex(lineIndex);
    const text::RichEdit::Line line = field_->line(lineIndex);
    double leading = double(line.leading) / 20;
    if (field_->swfVersion() < 10)
        leading = std::fabs(leading);
    vm::ClassClosure* type = playerToplevel()->playerClass(kTextLineMetricsClassId);
    if (!type)
        toplevel()->throwTypeError(1009);
    vm::Atom argv[] = {type->toAtom(),
                       core()->doubleToAtom(double(line.x) / 20),
                       core()->doubleToAtom(toPixels(line.width)),
                       core()->doubleToAtom(toPixels(line.height())),
                       core()->doubleToAtom(toPixels(line.ascent)),
                       core()->doubleToAtom(toPixels(line.descent)),
                       core()->doubleToAtom(leading)};
    return static_cast<vm::VMObject*>(vm::atomPointer(type->construct(6, argv)));
}

int32_t TextFieldObject::getLineIndexOfChar(int32_t charIndex)
{
    if (charIndex < 0 || charIndex >= field_->length())
        return -1;
    return field_->lineIndexOfChar(charIndex);
}

int32_t TextFieldObject::getFirstCharInParagraph(int32_t charIndex)
{
    if (charIndex < 0 || charIndex > field_->length())
        return -1;
    return field_->firstCharInParagraph(charIndex);
}

int32_t TextFieldObject::getParagraphLength(int32_t charIndex)
{
    if (charIndex < 0 || charIndex > field_->length())
        return -1;
    return field_->paragraphLength(charIndex);
}

vm::VMObject* TextFieldObject::getCharBoundaries(int32_t charIndex)
{
    field_->update();
    display::SRECT box;
    if (!field_->charBounds(charIndex, box))
        return nullptr;
    return playerToplevel()->newRectangleFromEdges(box.xmin / 20.0, box.ymin / 20.0, box.xmax / 20.0, box.ymax / 20.0);
}

int32_t TextFieldObject::getCharIndexAtPoint(double x, double y)
{
    field_->update();
    return field_->charIndexAtPoint(int32_t(x * 20), int32_t(y * 20));
}

int32_t TextFieldObject::getCharIndexNearestPoint(double x, double y)
{
    field_->update();
    return field_->charIndexNearestPoint(int32_t(x * 20), int32_t(y * 20));
}

int32_t TextFieldObject::getLineIndexAtPoint(double x, double y)
{
    field_->update();
    return field_->lineIndexAtPoint(int32_t(x * 20), int32_t(y * 20));
}

void TextFieldObject::formatRange(int32_t& beginIndex, int32_t& endIndex)
{
    const int32_t length = field_->length();
    if (beginIndex < -1 || beginIndex > length - 1)
        toplevel()->throwError(vm::kClassRangeError, 2006);
    if (endIndex != -1 && (endIndex <= 0 || endIndex > length))
        toplevel()->throwError(vm::kClassRangeError, 2006);
    if (beginIndex == -1 && endIndex == -1) {
        beginIndex = 0;
        endIndex = length;
    } else if (endIndex == -1) {
        endIndex = beginIndex + 1;
    }
}

vm::VMObject* TextFieldObject::getTextFormat(int32_t beginIndex, int32_t endIndex)
{
    // An empty field answers an unset format for the whole (empty) text.
    if (!(beginIndex == -1 && endIndex == -1 && field_->length() == 0))
        formatRange(beginIndex, endIndex);
    TextFormatObject* format = newTextFormat();
    if (beginIndex >= 0) {
        legacy::RichEditFormatField view(*field_);
        format->record().readRange(view, beginIndex, endIndex, field_->swfVersion());
    }
    return format;
}

void TextFieldObject::setTextFormat(vm::VMObject* format, int32_t beginIndex, int32_t endIndex)
{
    playerToplevel()->checkNullArgument(format, "format");
    checkNoStyleSheet();
    formatRange(beginIndex, endIndex);
    legacy::RichEditFormatField view(*field_);
    static_cast<TextFormatObject*>(format)->record().applyToRange(view, beginIndex, endIndex, field_->swfVersion());
    modified();
    if (field_->scrollV() > field_->maxScrollV())
        field_->setScrollV(field_->maxScrollV());
}

vm::VMObject* TextFieldObject::getTextRuns(int32_t beginIndex, int32_t endIndex)
{
    const int32_t begin = std::max(beginIndex, 0);
    const int32_t end = std::min(field_->length(), endIndex);
    if (end < begin)
        toplevel()->throwError(vm::kClassArgumentError, 2005, core()->internConstantString("0"),
                               core()->internConstantString("TextField"));
    auto* arrayClass = static_cast<vm::ArrayClass*>(toplevel()->getClass(vm::kClassArray));
    vm::ArrayObject* runs = arrayClass->newArray(0);
    vm::ClassClosure* runClass = playerToplevel()->playerClass(kTextRunClassId);
    if (!runClass)
        toplevel()->throwTypeError(1009);
    legacy::RichEditFormatField view(*field_);
    for (const text::RichEdit::TextRun& run : field_->textRuns(begin, end)) {
        TextFormatObject* format = newTextFormat();
        format->record().readRange(view, run.begin, run.end, field_->swfVersion());
        vm::Atom argv[] = {runClass->toAtom(), core()->intToAtom(run.begin), core()->intToAtom(run.end), format->toAtom()};
        const vm::Atom made = runClass->construct(3, argv);
        runs->push(&made, 1);
    }
    return runs;
}

void TextFieldObject::setSelection(int32_t beginIndex, int32_t endIndex)
{
    field_->setSelection(beginIndex, endIndex);
    // A field that shows no selection still remembers the new one, an empty one too.
    if (!hasFocus() && !field_->alwaysShowSelection())
        field_->saveSelection();
    modified();
}

vm::VMObject* TextFieldObject::getImageReference(vm::String* id)
{
    playerToplevel()->checkNullArgument(id, "name");
    if (!node())
        return nullptr;
    vm::Utf8Buffer name(id);
    const std::string_view wanted(name.c_str(), size_t(name.length()));
    for (display::SObject* child = node()->firstChild; child; child = child->nextSibling) {
        if (child->hasName && child->name == wanted)
            return of(child);
    }
    return nullptr;
}

vm::VMObject* TextFieldObject::createImageSymbol(vm::String* className, vm::String* id, int32_t width, int32_t height)
{
    player::PlayerToplevel* toplevel = playerToplevel();
    vm::ClassClosure* type = toplevel->getClassByName(toplevel->movieDomainEnv(), className);
    const player::PlayerClassIds& ids = playerCore()->playerApiBlock()->classIds;
    if (!type->instanceTraits()->isSubtypeOf(toplevel->playerClassTraits(ids.displayObject)))
        toplevel->throwTypeError(2022, className);
    vm::Atom argv[] = {type->toAtom(), core()->intToAtom(width / 20), core()->intToAtom(height / 20)};
    const bool video = type == toplevel->playerClass(kVideoClassId);
    auto* made = static_cast<DisplayObject*>(vm::atomPointer(type->construct(video ? 2 : 0, argv)));
    // A symbol's timeline waits on its first frame unless its own script already started it.
    if (MovieClipObject* clip = MovieClipObject::ofNode(made->node()); clip && !clip->startedByScript())
        clip->stop();
    addImageChild(made);
    if (id)
        made->setName(id);
    return made;
}

vm::VMObject* TextFieldObject::createImagePlaceholder(int32_t width, int32_t height)
{
    player::PlayerToplevel* toplevel = playerToplevel();
    vm::ClassClosure* spriteClass = toplevel->playerClass(playerCore()->playerApiBlock()->classIds.sprite);
    vm::Atom self = spriteClass->toAtom();
    auto* sprite = static_cast<vm::VMObject*>(vm::atomPointer(spriteClass->construct(0, &self)));
    auto* graphics = static_cast<vm::VMObject*>(vm::atomPointer(toplevel->getPublicProperty(sprite->toAtom(), core()->internConstantString("graphics"))));
    const vm::Atom white = core()->uintToAtom(0xffffff);
    callMethod(toplevel, graphics, "beginFill", {white, core()->doubleToAtom(1)});
    callMethod(toplevel, graphics, "lineStyle", {core()->intToAtom(0), white});
    callMethod(toplevel, graphics, "drawRect",
               {core()->intToAtom(0), core()->intToAtom(0), core()->doubleToAtom(width / 20), core()->doubleToAtom(height / 20)});
    callMethod(toplevel, graphics, "endFill", {});
    addImageChild(sprite);
    return sprite;
}

void TextFieldObject::addImageChild(vm::VMObject* child)
{
    reportingErrors(playerCore(), playerToplevel(), [&] { ContainerNatives::addChildAt(this, child, 0); });
}

void TextFieldObject::removeImageChild(vm::VMObject* child)
{
    reportingErrors(playerCore(), playerToplevel(), [&] { ContainerNatives::removeChild(this, child); });
}

void TextFieldObject::removeImageChildren()
{
    // A text field holds no other children: script cannot add any.
    while (node() && node()->firstChild) {
        display::SObject* child = node()->firstChild;
        removeImageChild(of(child));
        if (node() && node()->firstChild == child)
            break;
    }
}

vm::VMObject* TextFieldObject::createImageLoader(vm::String* url, vm::String* id, bool checkPolicyFile)
{
    player::PlayerToplevel* toplevel = playerToplevel();
    toplevel->checkNullArgument(url, "url");
    player::PlayerQvmCore* core = playerCore();
    if (!core->runningMovie() && !(node() && node()->character && node()->character->movie))
        return nullptr;
    if (!isImageUrl(ScriptText::unitsOf(url))) {
        core->api().traceLine("An IMG tag's image was not loaded: only http, https and relative URLs load.");
        return nullptr;
    }
    const auto construct = [&](int32_t classId, std::initializer_list<vm::Atom> arguments) {
        vm::ClassClosure* type = toplevel->playerClass(classId);
        std::vector<vm::Atom> argv {type->toAtom()};
        argv.insert(argv.end(), arguments);
        return static_cast<vm::VMObject*>(vm::atomPointer(type->construct(int32_t(arguments.size()), argv.data())));
    };
    vm::VMObject* request = construct(kURLRequestClassId, {url->toAtom()});
    auto* loader = static_cast<LoaderObject*>(construct(kLoaderClassId, {}));
    if (id)
        loader->setName(id);
    vm::ClassClosure* domains = toplevel->playerClass(kApplicationDomainClassId);
    const vm::Atom current = toplevel->getPublicProperty(domains->toAtom(), core->internConstantString("currentDomain"));
    vm::VMObject* domain = construct(kApplicationDomainClassId, {current});
    addImageChild(loader);
    // A refused load (sandbox, policy, no transport) leaves the Loader empty: it is traced.
    vm::TryFrame frame(core);
    frame.catchAction = vm::TryFrame::kCatchHere;
    try {
        loader->_load(request, checkPolicyFile, domain, nullptr, nullptr, vm::kNullObjectAtom, 0, true,
                      core->internConstantString("onDemand"));
        frame.leave();
    } catch (const vm::ScriptUnwind&) {
        frame.beginCatch();
        const vm::Atom thrown = core->currentException ? core->currentException->value : vm::kUndefinedAtom;
        core->api().traceLine("An IMG tag's image was not loaded: " + NetText::utf8Of(core->atomToString(thrown)));
    }
    return loader;
}

void TextFieldObject::showImage(const text::ImageTag& tag)
{
    reportingErrors(playerCore(), playerToplevel(), [&] {
        player::PlayerToplevel* toplevel = playerToplevel();
        vm::String* source = stringOf(tag.src);
        vm::String* id = tag.id.empty() ? nullptr : stringOf(tag.id);
        if (!tag.src.empty() && toplevel->hasDefinition(toplevel->movieDomainEnv(), source))
            createImageSymbol(source, id, tag.width, tag.height);
        else if (tag.src.empty() || !createImageLoader(source, id, tag.checkPolicyFile))
            createImagePlaceholder(tag.width, tag.height);
    });
}

bool TextFieldObject::insertText(vm::String* text)
{
    if (fieldFlag(text::RichEdit::kReadOnly) || field_->hasStyleSheet())
        return false;
    field_->typeText(ScriptText::unitsOf(text));
    dispatchChange();
    modified();
    return true;
}

bool TextFieldObject::updateComposition(vm::String* text, int32_t selectionStart, int32_t selectionEnd)
{
    const bool taken = field_->updateComposition(text ? ScriptText::unitsOf(text) : std::u16string(), selectionStart, selectionEnd);
    modified();
    return taken;
}

bool TextFieldObject::confirmComposition(vm::String* text)
{
    int32_t begin, end;
    if (fieldFlag(text::RichEdit::kReadOnly) || !compositionRange(begin, end))
        return false;
    if (!text)
        text = core()->internConstantString("");
    const bool cancelled = dispatchTextEvent(core()->internConstantString("textInput"), true, true, text);
    if (cancelled) {
        field_->cancelComposition();
    } else {
        field_->confirmComposition(ScriptText::unitsOf(text));
        dispatchChange();
    }
    modified();
    return !cancelled;
}

bool TextFieldObject::compositionRange(int32_t& start, int32_t& end) const
{
    field_->compositionRange(start, end);
    return start < end;
}

bool TextFieldObject::selectionRange(int32_t& begin, int32_t& end, bool& editable) const
{
    editable = !fieldFlag(text::RichEdit::kReadOnly) && !field_->hasStyleSheet();
    begin = field_->selectionBegin();
    end = field_->selectionEnd();
    return true;
}

bool TextFieldObject::isRichTextEditor()
{
    bool editable = false, selected = false;
    textEditState(editable, selected);
    return editable;
}

bool TextFieldObject::textEditState(bool& editable, bool& selected) const
{
    int32_t begin = 0, end = 0;
    selectionRange(begin, end, editable);
    selected = end > begin;
    return true;
}

bool TextFieldObject::getTextInRange(int32_t begin, int32_t end, std::u16string& text) const
{
    if (end < begin)
        return false;
    text = field_->textRange(begin, end);
    return true;
}

bool TextFieldObject::getTextBounds(int32_t charIndex, display::SRECT& pixels)
{
    field_->update();
    display::SRECT box;
    if (!field_->charBounds(charIndex, box))
        return false;
    const int32_t scrolledX = field_->scrollH() / 20;
    const int32_t scrolledY = field_->swfVersion() <= 12 ? (field_->line(field_->scrollV() - 1).y - field_->line(0).y) / 20 : 0;
    pixels = {box.xmin / 20 - scrolledX, box.xmax / 20 - scrolledX, box.ymin / 20 - scrolledY, box.ymax / 20 - scrolledY};
    return true;
}

void TextFieldObject::dispatchChange()
{
    gc::SamplerPseudoFrame frame(core()->sampler, "[textChangeEvent]");
    dispatchSimpleEvent(core()->internConstantString("change"), true, false);
}

void TextFieldObject::dispatchScroll()
{
    gc::SamplerPseudoFrame frame(core()->sampler, "[textScrollEvent]");
    dispatchSimpleEvent(core()->internConstantString("scroll"), false, false);
}

void TextFieldObject::dispatchTextInteractionModeChange()
{
    dispatchSimpleEvent(core()->internConstantString("textInteractionModeChange"), true, false);
}

} // namespace api
