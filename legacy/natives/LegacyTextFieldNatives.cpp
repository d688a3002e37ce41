// Text fields of first-generation content (class 104): their properties and methods over the
// field's engine, text fields made on clips, and the device's font families.
#include "display/DisplayList.h"
#include "display/PlacementRecord.h"
#include "display/SCharacter.h"
#include "display/SObject.h"
#include "display/SObjectAuxiliaryData.h"
#include "display/ScriptPlayer.h"
#include "legacy/LegacyContext.h"
#include "legacy/LegacyTextFormat.h"
#include "legacy/ScriptObject.h"
#include "legacy/natives/LegacyDisplayNatives.h"
#include "legacy/natives/LegacyNativeHost.h"
#include "legacy/natives/LegacyTextFields.h"
#include "legacy/natives/RichEditFormatField.h"
#include "platform/host/cg/FontCatalog.h"
#include "text/device/ECharFormat.h"
#include "text/field/FieldView.h"
#include "text/field/RichEdit.h"
#include "text/field/StyleSheetImpl.h"
#include "text/field/Utf16Text.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

namespace legacy {

// Named apart: the file shares unity batches with the other natives.
namespace fieldnatives {

using display::SObject;
using text::RichEdit;
using Field = LegacyTextFields::Field;

constexpr int32_t kDepthOffset = 16384;
// Depths of fields script may remove: below the first by content version 8 and lower, below the
// second from version 9.
constexpr int32_t kRemovableDepthEnd8 = 1064960;
constexpr int32_t kRemovableDepthEnd9 = 2130706416;
// The character of fields made by script in each movie's dictionary.
constexpr uint16_t kScriptFieldCharacter = 65529;

const char* const kPropertyNames[] = {
    "scroll",    "maxscroll",  "borderColor", "backgroundColor", "textColor", "tabIndex",     "autoSize",
    "text",      "type",       "htmlText",    "variable",        "hscroll",   "maxhscroll",   "maxChars",
    "embedFonts", "html",      "border",      "background",      "wordWrap",  "password",     "multiline",
    "selectable", "length",    "bottomScroll", "textWidth",      "textHeight", "restrict",    "condenseWhite",
    "mouseWheelEnabled", "styleSheet"};
const char* const kAutoSizeNames[] = {"none", "left", "center", "right"};
const char* const kGridFitNames[] = {"none", "pixel", "subpixel"};
const char* const kAntiAliasNames[] = {"normal", "advanced"};

// The style bits of the Boolean properties by their getter's number.
uint32_t booleanBit(int32_t getter)
{
    switch (getter) {
    case 29:
        return RichEdit::kEmbedFonts;
    case 31:
        return LegacyTextFields::kHtmlFlag;
    case 33:
        return RichEdit::kBorder;
    case 35:
        return RichEdit::kBackground;
    case 37:
        return RichEdit::kWordWrap;
    case 39:
        return RichEdit::kPassword;
    case 41:
        return RichEdit::kMultiline;
    case 43:
        return RichEdit::kNotSelectable;
    default:
        return 0;
    }
}

bool isMissing(ScriptAtom value)
{
    const int kind = value.resolved().kind();
    return kind == ScriptAtom::kUndefined || kind == ScriptAtom::kNull;
}

bool isBoolean(ScriptAtom value)
{
    return value.resolved().kind() == ScriptAtom::kBoolean;
}

bool equalsIgnoringCase(const std::string& text, const char* name)
{
    return std::equal(text.begin(), text.end(), name, name + std::char_traits<char>::length(name), [](char a, char b) {
        const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
        return fold(a) == fold(b);
    });
}

SObject* fieldNode(const ScriptObject* object)
{
    auto* node = object ? static_cast<SObject*>(object->displayObject()) : nullptr;
    return node && node->kind == display::SCharacter::EditText ? node : nullptr;
}

// The field `this` stands for, looked up afresh: an argument conversion may have run script that
// removed it.
Field* fieldOf(LegacyNativeHost& host, const ScriptObject* self)
{
    SObject* node = fieldNode(self);
    Field* field = node ? host.textFields().find(node) : nullptr;
    return field && field->edit ? field : nullptr;
}

void changed(const ScriptObject* self)
{
    if (SObject* node = fieldNode(self))
        node->modified(SObject::Changed);
}

ScriptAtom textValue(LegacyNativeHost& host, const std::u16string& units)
{
    return host.context().makeString(units);
}

std::u16string unitsOf(LegacyNativeHost& host, ScriptAtom value)
{
    return text::Utf16Text::fromUtf8(host.toText(value));
}

uint32_t colourOf(LegacyNativeHost& host, ScriptAtom value)
{
    return 0xFF000000u | (static_cast<uint32_t>(host.toInteger(value)) & 0xFFFFFFu);
}

// A bound field shows its variable's text: the variable is read before the field serves script.
void bringUpToDate(LegacyNativeHost& host, const ScriptObject* self)
{
    if (SObject* node = fieldNode(self))
        host.textFields().showVariable(host, *node);
}

// Styled text is the style sheet's: script cannot edit it.
class LegacyFieldStyleSheet final : public text::StyleSheetImpl {
public:
    bool lookup(std::string_view, text::ECharFormat&, text::EParaFormat&) const override { return false; }
};

void reapplyStyleSheet(SObject& node, Field& field)
{
    field.edit->setText(field.edit->htmlText(), true);
    node.modified(SObject::Changed);
}

void setStyleSheet(LegacyNativeHost& host, const ScriptObject* self, ScriptAtom value)
{
    ScriptObject* sheet = LegacyContext::asObject(value);
    Field* field = fieldOf(host, self);
    if (!field)
        return;
    if (!sheet) {
        field->styleSheet = nullptr;
        field->edit->setStyleSheet(nullptr);
        return;
    }
    field->styleSheet = sheet;
    if (!field->sheetView)
        field->sheetView = std::make_unique<LegacyFieldStyleSheet>();
    field->edit->setStyleSheet(field->sheetView.get());
    reapplyStyleSheet(*fieldNode(self), *field);
}

// Horizontal lengths of the field in whole pixels of its twips.
ScriptAtom pixels(LegacyNativeHost& host, int32_t twips)
{
    return host.number(twips / 20);
}

void getProperty(LegacyNativeHost& host, LegacyNativeCall& call, const ScriptObject* self, Field& field)
{
    RichEdit& edit = *field.edit;
    SObject* node = fieldNode(self);
    if (const uint32_t bit = booleanBit(call.word)) {
        const bool on = (edit.flags() & bit) != 0;
        call.result = ScriptAtom::makeBool(bit == RichEdit::kNotSelectable ? !on : on);
        return;
    }
    switch (call.word) {
    case 1:
        call.result = host.number(edit.scrollV());
        return;
    case 3:
        call.result = host.number(edit.maxScrollV());
        return;
    case 5:
        call.result = host.number(edit.borderColor() & 0xFFFFFFu);
        return;
    case 7:
        call.result = host.number(edit.backgroundColor() & 0xFFFFFFu);
        return;
    case 9:
        call.result = host.number(edit.defaultCharFormat().color & 0xFFFFFFu);
        return;
    case 11:
        if (node->aux().tabIndex != -1)
            call.result = host.number(node->aux().tabIndex);
        return;
    case 13:
        call.result = host.string(kAutoSizeNames[std::clamp(edit.autoSize(), 0, 3)]);
        return;
    case 15:
        call.result = textValue(host, edit.text());
        return;
    case 17:
        call.result = host.string(edit.flags() & RichEdit::kReadOnly ? "dynamic" : "input");
        return;
    case 19:
        call.result = host.string(edit.htmlText().c_str());
        return;
    case 21:
        call.result = field.variable.empty() ? ScriptAtom::null() : host.string(field.variable.c_str());
        return;
    case 23:
        call.result = pixels(host, edit.scrollH());
        return;
    case 25:
        call.result = pixels(host, edit.maxScrollH());
        return;
    case 27:
        call.result = edit.maxChars() == 0 ? ScriptAtom::null() : host.number(edit.maxChars());
        return;
    case 45:
        call.result = host.number(edit.length());
        return;
    case 47:
        call.result = host.number(edit.bottomScrollV());
        return;
    case 49:
        call.result = host.number(edit.textWidth() / 20.0);
        return;
    case 51:
        call.result = host.number(edit.textHeight() / 20.0);
        return;
    case 53:
        call.result = edit.hasRestrict() ? textValue(host, edit.restrictText()) : ScriptAtom::null();
        return;
    case 55:
        call.result = ScriptAtom::makeBool(edit.condenseWhite());
        return;
    case 59:
        if (field.styleSheet)
            call.result = LegacyContext::objectAtom(field.styleSheet);
        return;
    default:
        return;
    }
}

// Every argument is converted before the field is looked up again: the conversion may run
// script that changes or removes it.
void setProperty(LegacyNativeHost& host, LegacyNativeCall& call, const ScriptObject* self)
{
    if (call.argumentCount < 1)
        return;
    const ScriptAtom value = call.arguments[0];
    if (const uint32_t bit = booleanBit(call.word - 1)) {
        bool on = host.toBooleanValue(value);
        Field* field = fieldOf(host, self);
        if (!field)
            return;
        if (bit == RichEdit::kNotSelectable)
            on = !on;
        field->edit->setFlag(bit, on);
        if (bit == RichEdit::kEmbedFonts) {
            field->view->fitDevice();
            if (display::DisplayList* list = on ? nullptr : fieldNode(self)->displayList())
                list->hasTextObjects = true;
        }
        changed(self);
        return;
    }
    switch (call.word) {
    case 2: {
        const int32_t line = host.toInteger(value);
        if (Field* field = fieldOf(host, self)) {
            field->edit->setScrollV(std::max(line, 1));
            changed(self);
        }
        return;
    }
    case 6:
    case 8:
    case 10: {
        const uint32_t colour = colourOf(host, value);
        Field* field = fieldOf(host, self);
        if (!field)
            return;
        if (call.word == 6)
            field->edit->setBorderColor(colour);
        else if (call.word == 8)
            field->edit->setBackgroundColor(colour);
        else
            field->edit->setTextColor(colour & 0xFFFFFFu);
        changed(self);
        return;
    }
    case 12: {
        const int32_t index = isMissing(value) ? -1 : host.toInteger(value);
        if (fieldOf(host, self))
            fieldNode(self)->setTabIndex(index);
        return;
    }
    case 14: {
        int32_t mode = 0;
        if (isBoolean(value)) {
            mode = host.toBooleanValue(value) ? RichEdit::kAutoSizeLeft : RichEdit::kAutoSizeNone;
        } else {
            const std::string name = host.toText(value);
            for (int32_t each = 1; each < 4; ++each)
                if (equalsIgnoringCase(name, kAutoSizeNames[each]))
                    mode = each;
        }
        if (Field* field = fieldOf(host, self)) {
            field->edit->setAutoSize(mode);
            changed(self);
        }
        return;
    }
    case 16: {
        const std::string text = host.toText(value);
        Field* field = fieldOf(host, self);
        if (!field)
            return;
        if (field->edit->setText(text, false))
            changed(self);
        if (!field->variable.empty())
            host.setVariableText(fieldNode(self), field->variable, text.c_str());
        return;
    }
    case 18: {
        const std::string type = host.toText(value);
        const bool dynamic = equalsIgnoringCase(type, "dynamic");
        Field* field = fieldOf(host, self);
        if (field && (dynamic || equalsIgnoringCase(type, "input"))) {
            field->edit->setFlag(RichEdit::kReadOnly, dynamic);
            changed(self);
        }
        return;
    }
    case 20: {
        const std::string html = host.toText(value);
        if (Field* field = fieldOf(host, self); field && field->edit->setText(html, true))
            changed(self);
        return;
    }
    case 22: {
        const std::string name = isMissing(value) ? std::string() : host.toText(value);
        if (Field* field = fieldOf(host, self)) {
            field->variable = name;
            field->showsVariable = false;
        }
        bringUpToDate(host, self);
        return;
    }
    case 24: {
        const int32_t offset = host.toInteger(value);
        if (Field* field = fieldOf(host, self)) {
            field->edit->setFlag(RichEdit::kScrollHSet, true);
            field->edit->setScrollH(int32_t(std::clamp<int64_t>(int64_t(offset) * 20, 0, INT32_MAX)));
            changed(self);
        }
        return;
    }
    case 28: {
        const int32_t count = isMissing(value) ? 0 : host.toInteger(value);
        if (Field* field = fieldOf(host, self))
            field->edit->setMaxChars(count);
        return;
    }
    case 54: {
        const bool removed = isMissing(value);
        const std::u16string set = removed ? std::u16string() : unitsOf(host, value);
        if (Field* field = fieldOf(host, self))
            field->edit->setRestrict(removed ? nullptr : &set);
        return;
    }
    case 56: {
        const bool on = host.toBooleanValue(value);
        if (Field* field = fieldOf(host, self)) {
            field->edit->setCondenseWhite(on);
            changed(self);
        }
        return;
    }
    case 60:
        setStyleSheet(host, self, value);
        return;
    default:
        return;
    }
}

// The range arguments of 101, 102 and 105: none is the whole text, one a single character, two a
// range; converted before the field is looked up.
struct FormatArguments {
    int32_t start = 0;
    int32_t end = 0;
    int count = 0;
    ScriptObject* format = nullptr;
};

FormatArguments rangeArguments(LegacyNativeHost& host, const LegacyNativeCall& call, int rangeCount)
{
    FormatArguments range;
    range.count = std::min(rangeCount, 2);
    if (range.count >= 1)
        range.start = host.toInteger(call.arguments[0]);
    range.end = range.count >= 2 ? host.toInteger(call.arguments[1]) : int32_t(std::min<int64_t>(int64_t(range.start) + 1, INT32_MAX));
    return range;
}

ScriptAtom readFormat(LegacyNativeHost& host, LegacyNativeCall& call, const ScriptObject* self, bool wholeDefault)
{
    const FormatArguments range = rangeArguments(host, call, wholeDefault ? 0 : call.argumentCount);
    Field* field = fieldOf(host, self);
    ScriptObject* object = field ? host.newTextFormat() : nullptr;
    LegacyTextFormat* format = object ? host.textFormatOf(object) : nullptr;
    if (!format || !(field = fieldOf(host, self)))
        return ScriptAtom::undefined();
    RichEditFormatField view(*field->edit);
    const int version = field->edit->swfVersion();
    if (wholeDefault)
        format->readDefault(view, version);
    else
        format->readRange(view, range.count ? range.start : 0, range.count ? range.end : field->edit->length(), version);
    return LegacyContext::objectAtom(object);
}

void applyFormat(LegacyNativeHost& host, LegacyNativeCall& call, const ScriptObject* self, bool defaultWithOne)
{
    if (call.argumentCount < 1)
        return;
    const int rangeCount = std::min(call.argumentCount - 1, 2);
    const FormatArguments range = rangeArguments(host, call, rangeCount);
    ScriptObject* object = LegacyContext::asObject(call.arguments[rangeCount]);
    const LegacyTextFormat* format = object ? host.textFormatOf(object) : nullptr;
    Field* field = fieldOf(host, self);
    if (!format || !field || field->edit->hasStyleSheet())
        return;
    RichEditFormatField view(*field->edit);
    const int version = field->edit->swfVersion();
    if (rangeCount == 0 && defaultWithOne) {
        format->applyAsDefault(view, version);
    } else {
        const int32_t start = rangeCount ? range.start : 0;
        const int32_t end = rangeCount ? range.end : field->edit->length();
        format->applyToRange(view, start, end, version);
        if (start != 0 || end != 0)
            field->edit->update();
    }
    changed(self);
}

void replaceRange(LegacyNativeHost& host, LegacyNativeCall& call, const ScriptObject* self)
{
    if (call.argumentCount < 3)
        return;
    const int32_t start = host.toInteger(call.arguments[0]);
    const int32_t end = host.toInteger(call.arguments[1]);
    const std::u16string text = unitsOf(host, call.arguments[2]);
    Field* field = fieldOf(host, self);
    if (!field || field->edit->hasStyleSheet() || end < start || start < 0)
        return;
    RichEdit& edit = *field->edit;
    const int32_t savedBegin = std::min(edit.selectionBegin(), edit.selectionEnd());
    const int32_t savedEnd = std::max(edit.selectionBegin(), edit.selectionEnd());
    edit.setSelection(start, end);
    edit.replaceSelection(text);
    edit.setSelection(savedBegin, savedEnd);
    changed(self);
}

// Method 103: a field script made leaves its parent; one the timeline placed stays.
void removeField(LegacyNativeHost& host, const ScriptObject* self)
{
    SObject* node = fieldNode(self);
    if (!node || !node->parent)
        return;
    const int32_t end = host.effectiveContentVersion() >= 9 ? kRemovableDepthEnd9 : kRemovableDepthEnd8;
    if (node->depth >= kDepthOffset && node->depth < end)
        host.displayHost().removeChildAtDepth(node->parent, node->depth);
}

// Method 200 on a clip: name, depth, x, y, width, height.
void createField(LegacyNativeHost& host, LegacyNativeCall& call, const ScriptObject* self)
{
    if (call.argumentCount < 6)
        return;
    const std::string name = host.toText(call.arguments[0]);
    int32_t values[5];
    for (int i = 0; i < 5; ++i)
        values[i] = host.toInteger(call.arguments[i + 1]);
    const int32_t depth = int32_t(std::clamp<int64_t>(int64_t(values[0]) + kDepthOffset, INT32_MIN, INT32_MAX));
    auto* clip = self ? static_cast<SObject*>(self->displayObject()) : nullptr;
    if (!clip || clip->kind != display::SCharacter::Sprite || !clip->character || !clip->character->movie)
        return;
    display::ScriptPlayer* movie = clip->character->movie;
    display::SCharacter* character = movie->findCharacter(kScriptFieldCharacter);
    if (!character)
        character = movie->defineCharacter(kScriptFieldCharacter, display::SCharacter::EditText);
    if (!character || character->kind != display::SCharacter::EditText)
        return;
    SObject* made = placeScriptChild(host, clip, character, depth, name);
    Field* field = made ? host.textFields().create(*made) : nullptr;
    if (!field)
        return;
    const auto twips = [](int32_t pixels) { return int32_t(std::clamp<int64_t>(int64_t(pixels) * 20, INT32_MIN, INT32_MAX)); };
    field->edit->setFlag(RichEdit::kReadOnly, true);
    field->edit->setBounds({0, twips(values[3]), 0, twips(values[4])});
    field->edit->invalidateLines();
    made->matrix.tx = twips(values[1]);
    made->matrix.ty = twips(values[2]);
    made->modified(SObject::Changed);
    if (host.effectiveContentVersion() >= 8)
        call.result = host.displayObjectReference(made);
}

// Method 201: the device's font families, sorted without regard to case. The list is in that
// order already when content gave its arrays no sortOn of their own.
void listDeviceFonts(LegacyNativeHost& host, LegacyNativeCall& call)
{
    ScriptObject* list = host.newArray();
    if (!host.displayHost().deviceFontsBlocked()) {
        std::vector<std::string> families = platform::host::FontCatalog::installedFamilies();
        const auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : int(c); };
        std::stable_sort(families.begin(), families.end(), [&fold](const std::string& a, const std::string& b) {
            return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                                [&fold](char x, char y) { return fold(x) < fold(y); });
        });
        for (const std::string& family : families)
            list->push(host.string(family.c_str()));
    }
    const ScriptAtom arguments[] = {host.string("fontName"), host.number(1)};
    host.callMethod(list, "sortOn", arguments, 2);
    call.result = LegacyContext::objectAtom(list);
}

int32_t namedIndex(LegacyNativeHost& host, ScriptAtom value, const char* const* names, int32_t count)
{
    const std::string text = host.toText(value);
    for (int32_t i = 0; i < count; ++i)
        if (text == names[i])
            return i;
    return -1;
}

void glyphSetting(LegacyNativeHost& host, LegacyNativeCall& call, const ScriptObject* self)
{
    const ScriptAtom* first = call.argumentCount > 0 ? &call.arguments[0] : nullptr;
    switch (call.word) {
    case 301:
    case 303: {
        if (!first)
            return;
        const bool grid = call.word == 301;
        const int32_t index = grid ? namedIndex(host, *first, kGridFitNames, 3) : namedIndex(host, *first, kAntiAliasNames, 2);
        Field* field = fieldOf(host, self);
        if (!field || index < 0)
            return;
        int32_t& stored = grid ? field->gridFitType : field->antiAliasType;
        if (stored != index) {
            stored = index;
            field->edit->invalidateLines();
            changed(self);
        }
        return;
    }
    case 305:
    case 307: {
        if (!first)
            return;
        double value = host.toNumber(*first, false);
        Field* field = fieldOf(host, self);
        if (!field)
            return;
        const double limit = call.word == 305 ? 200 : 400;
        if (field->edit->swfVersion() >= 9 && !std::isnan(value))
            value = std::clamp(value, -limit, limit);
        (call.word == 305 ? field->thickness : field->sharpness) = double(float(value));
        return;
    }
    default:
        break;
    }
    Field* field = fieldOf(host, self);
    if (!field)
        return;
    switch (call.word) {
    case 300:
        call.result = host.string(kGridFitNames[std::clamp(field->gridFitType, 0, 2)]);
        return;
    case 302:
        call.result = host.string(kAntiAliasNames[std::clamp(field->antiAliasType, 0, 1)]);
        return;
    case 304:
        call.result = host.number(field->thickness);
        return;
    case 306:
        call.result = host.number(field->sharpness);
        return;
    default:
        return;
    }
}

void dispatchField(LegacyNativeCall& call)
{
    LegacyNativeHost& host = nativeHost(call);
    ScriptObject* self = call.thisObject;
    if (call.word == 0) {
        if (!call.construct || !self || !self->isPlainObject())
            return;
        if (self->proto())
            host.defineNativeAccessorList(self->proto(), kPropertyNames, std::size(kPropertyNames), 1, &LegacyTextField::dispatch);
        self->setKind(ScriptObject::kTextField);
        ScriptObject* listeners = host.newArray();
        listeners->push(LegacyContext::objectAtom(self));
        self->setMemberByName("_listeners", LegacyContext::objectAtom(listeners), 3);
        return;
    }
    switch (call.word) {
    case 200:
        createField(host, call, self);
        return;
    case 201:
        listDeviceFonts(host, call);
        return;
    default:
        break;
    }
    if (call.word > 309 || !fieldOf(host, self))
        return;
    bringUpToDate(host, self);
    if (call.word < 100) {
        if (call.word % 2 == 1) {
            if (Field* field = fieldOf(host, self))
                getProperty(host, call, self, *field);
        } else {
            setProperty(host, call, self);
        }
        return;
    }
    switch (call.word) {
    case 100: {
        if (call.argumentCount < 1)
            return;
        const std::u16string text = unitsOf(host, call.arguments[0]);
        Field* field = fieldOf(host, self);
        if (field && !field->edit->hasStyleSheet()) {
            field->edit->replaceSelection(text);
            changed(self);
        }
        return;
    }
    case 101:
        call.result = readFormat(host, call, self, false);
        return;
    case 102:
        applyFormat(host, call, self, false);
        return;
    case 103:
        removeField(host, self);
        return;
    case 104:
        call.result = readFormat(host, call, self, true);
        return;
    case 105:
        applyFormat(host, call, self, true);
        return;
    case 106:
        call.result = host.number(fieldNode(self)->depth - kDepthOffset);
        return;
    case 107:
        replaceRange(host, call, self);
        return;
    case 308:
        call.result = legacyFiltersOf(host, *fieldNode(self));
        return;
    case 309:
        if (call.argumentCount > 0)
            setLegacyFilters(host, self, call.arguments[0]);
        return;
    default:
        glyphSetting(host, call, self);
        return;
    }
}

}  // namespace fieldnatives

void LegacyTextField::dispatch(LegacyNativeCall& call)
{
    fieldnatives::dispatchField(call);
}

void reapplyLegacyStyleSheet(LegacyNativeHost& host, const ScriptObject* sheet)
{
    host.textFields().forEach([sheet](display::SObject& node, LegacyTextFields::Field& field) {
        if (field.styleSheet == sheet)
            fieldnatives::reapplyStyleSheet(node, field);
    });
}

}  // namespace legacy
