#include "api/natives/text/FontObject.h"

#include "api/natives/text/ScriptText.h"

#include "display/FontDefinitionData.h"
#include "display/FontFace.h"
#include "display/SCharacter.h"
#include "display/ScriptPlayer.h"
#include "display/StaticText.h"
#include "gc/GC.h"
#include "gc/RCObject.h"
#include "player/ConfigSettings.h"
#include "player/core/CTGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerSystemServices.h"
#include "player/core/script/PlayerToplevel.h"
#include "text/device/CGTextDevice.h"
#include "text/device/EDevice.h"

#include "vm/core/String.h"
#include "vm/core/Utf8Buffer.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/Toplevel.h"
#include "vm/types/VTable.h"

#include <algorithm>
#include <vector>

namespace api {

namespace {

constexpr int32_t kFontKind = 3;
constexpr uint8_t kFourthFormTag = 91;
constexpr uint8_t kFirstFormTag = 10;
constexpr uint8_t kFourthFormHasData = 0x04;
constexpr uint8_t kWideOffsets = 0x08;
constexpr uint32_t kCaseInsensitiveSort = 1;
constexpr const char* kStyles[4] = {"regular", "bold", "italic", "boldItalic"};

player::PlayerToplevel* playerToplevelOf(const vm::VMObject* object)
{
    return static_cast<player::PlayerToplevel*>(object->toplevel());
}

// Style bits (1 bold, 2 italic) of a definition; the first form keeps them in its font-info record,
// after the name.
uint32_t styleOf(const display::SCharacter& font)
{
    const display::SCharacter::FontFields& fields = *font.font;
    if (font.tagCode != kFirstFormTag)
        return fields.flags & 3;
    const uint8_t* bytes = font.movie ? font.movie->movieBytes() : nullptr;
    if (!bytes || !fields.info.present() || fields.info.length < 2)
        return 0;
    const uint8_t* info = bytes + fields.info.position;
    const int32_t nameLength = info[0];
    if (nameLength + 2 > fields.info.length)
        return 0;
    const uint8_t flags = info[1 + nameLength];
    return ((flags >> 1) & 1) | ((flags >> 2) & 1) << 1;
}

// Whether the definition has a glyph for every unit of the text.
bool definitionHasGlyphs(display::SCharacter& font, const std::u16string& units)
{
    if (font.kind != display::SCharacter::Font || !font.font)
        return false;
    const display::SCharacter::FontFields& fields = *font.font;
    if (font.tagCode == kFourthFormTag) {
        display::FontFace* face = display::fourthFormFace(font);
        if (!face)
            return false;
        return std::all_of(units.begin(), units.end(), [face](char16_t unit) {
            uint16_t glyph = 0;
            return face->glyphForCode(unit, glyph) && glyph != 0;
        });
    }
    if (fields.glyphCount == 0)
        return false;
    const display::FontDefinitionData data(font);
    const int32_t entrySize = (fields.flags & kWideOffsets) ? 4 : 2;
    uint32_t tableOffset = 0;
    if (!data.read(int64_t(fields.glyphCount) * entrySize, entrySize, tableOffset) || (entrySize == 4 && (tableOffset >> 31)) ||
        tableOffset > data.length)
        return false;
    return std::all_of(units.begin(), units.end(), [&](char16_t unit) {
        return text::EDevice::glyphIndex(&font, int32_t(tableOffset), unit) != text::EDevice::kNoGlyph;
    });
}

} // namespace

// --- FontClass ---

FontClass::FontClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

FontClass::~FontClass()
{
    for (vm::VMObject*& table : registered_)
        gc::RCObject::clearSlot(&table);
}

vm::ClassClosure* FontClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<FontClass>(classVTable);
}

vm::VMObject* FontClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateInstance<FontObject>(classObject);
}

vm::VMObject* FontClass::table(bool cff)
{
    vm::VMObject*& slot = registered_[cff ? 1 : 0];
    if (!slot)
        gc::GC::writeBarrierRC(collector(), this, &slot, toplevel()->objectClass()->newInstance());
    return slot;
}

void FontClass::registerFont(vm::VMObject* font)
{
    player::PlayerToplevel* toplevel = playerToplevelOf(this);
    toplevel->checkNullArgument(font, "font");
    auto* fontClass = static_cast<vm::ClassClosure*>(font);
    display::SCharacter* definition = toplevel->findSymbolForClass(fontClass->instanceVTable()->traits(), kFontKind);
    if (!definition)
        toplevel->throwArgumentError(1508, core()->internStringLatin1("font"));
    vm::Atom receiver = fontClass->toAtom();
    const vm::Atom made = coerce(fontClass->construct(0, &receiver));
    auto* registered = static_cast<FontObject*>(vm::atomPointer(made));
    registered->initFromDefinition(definition);
    const bool cff = definition->tagCode == kFourthFormTag;
    vm::String* key = registered->fullName() ? registered->fullName() : core()->internStringLatin1("");
    // Replacing the value under the key is the removal of the earlier registration.
    toplevel->setPublicProperty(table(cff)->toAtom(), key, made);
}

void FontClass::appendMovieFonts(vm::VMObject* list, display::ScriptPlayer* movie)
{
    auto* array = static_cast<vm::ArrayObject*>(list);
    for (bool cff : {false, true}) {
        for (const auto& [key, definition] : movie->fontTable(cff)) {
            auto* font = static_cast<FontObject*>(createInstance(this));
            font->initFromDefinition(definition);
            if (!font->get_fontName())
                continue;
            font->setFullName(core()->internStringUTF8(reinterpret_cast<const uint8_t*>(key.data()), int32_t(key.size())));
            const vm::Atom value = font->toAtom();
            array->push(&value, 1);
        }
    }
}

bool FontClass::deviceFontsBlocked()
{
    player::PlayerToplevel* toplevel = playerToplevelOf(this);
    const player::CTGlobals* globals = toplevel->playerCore()->player().globals();
    const player::ConfigSettings* config = globals ? globals->config : nullptr;
    if (!config)
        return false;
    player::SecurityContextFacts facts;
    if (player::PlayerSystemServices* services = toplevel->systemServices()) {
        player::SecurityContext* context = toplevel->currentSecurityContext();
        const int32_t sandbox = services->sandboxType(context);
        facts.sandboxType = sandbox == player::PlayerSystemServices::kApplication ? player::ConfigSettings::kApplicationSandbox : sandbox;
        facts.inPrivilegedDomain = services->isPrivilegedContext(context);
    }
    return config->isDeviceFontEnumerationDisabled(&facts);
}

vm::VMObject* FontClass::enumerateFonts(bool enumerateDeviceFonts)
{
    player::PlayerToplevel* toplevel = playerToplevelOf(this);
    auto* arrays = static_cast<vm::ArrayClass*>(toplevel->getClass(vm::kClassArray));
    vm::ArrayObject* list = arrays->newArray();
    if (display::ScriptPlayer* movie = toplevel->currentMovie())
        appendMovieFonts(list, movie);
    for (bool cff : {false, true}) {
        vm::VMObject* registered = table(cff);
        for (int32_t index = registered->nextNameIndex(0); index > 0; index = registered->nextNameIndex(index)) {
            const vm::Atom value = registered->nextValue(index);
            list->push(&value, 1);
        }
    }
    if (enumerateDeviceFonts && !deviceFontsBlocked()) {
        std::vector<std::string> families;
        text::enumerateDeviceFonts(&families);
        for (const std::string& family : families) {
            auto* font = static_cast<FontObject*>(createInstance(this));
            font->setDeviceFamily(core()->internStringUTF8(reinterpret_cast<const uint8_t*>(family.data()), int32_t(family.size())));
            const vm::Atom value = font->toAtom();
            list->push(&value, 1);
        }
    }
    arrays->sortOn(list->toAtom(), core()->internStringLatin1("fontName")->toAtom(), core()->uintToAtom(kCaseInsensitiveSort));
    return list;
}

// --- FontObject ---

FontObject::FontObject(vm::VTable* vtable, vm::VMObject* delegate) : vm::VMObject(vtable, delegate) {}

FontObject::~FontObject()
{
    for (vm::String** slot : {&fullName_, &fontName_, &fontType_, &fontStyle_})
        gc::RCObject::clearSlot(slot);
}

void FontObject::setField(vm::String** slot, vm::String* value)
{
    gc::GC::writeBarrierRC(collector(), this, slot, value);
}

vm::String* FontObject::text(const char* latin1)
{
    return core()->internStringLatin1(latin1);
}

display::SCharacter* FontObject::linkedDefinition()
{
    return playerToplevelOf(this)->findSymbolForClass(traits(), kFontKind);
}

void FontObject::readLinkedDefinition()
{
    if (definitionRead_)
        return;
    definitionRead_ = true;
    initFromDefinition(linkedDefinition());
}

void FontObject::initFromDefinition(const display::SCharacter* font)
{
    definitionRead_ = true;
    if (!font || font->kind != display::SCharacter::Font || !font->font)
        return;
    const display::SCharacter::FontFields& fields = *font->font;
    const bool fourthForm = font->tagCode == kFourthFormTag;
    if (fourthForm && !(fields.flags & kFourthFormHasData))
        return;
    std::string name = fields.name;
    if (fourthForm && name.empty())
        name = "Builtin-Notdef";
    const char* style = kStyles[styleOf(*font)];
    if (!name.empty()) {
        setField(&fontName_, core()->internStringUTF8(reinterpret_cast<const uint8_t*>(name.data()), int32_t(name.size())));
        const std::string full = name + " " + style;
        setField(&fullName_, core()->internStringUTF8(reinterpret_cast<const uint8_t*>(full.data()), int32_t(full.size())));
    }
    setField(&fontStyle_, text(style));
    setField(&fontType_, text(fourthForm ? "embeddedCFF" : "embedded"));
}

void FontObject::setFullName(vm::String* name)
{
    setField(&fullName_, name);
}

void FontObject::setDeviceFamily(vm::String* family)
{
    definitionRead_ = true;
    setField(&fontName_, family);
    setField(&fontStyle_, text("regular"));
    setField(&fontType_, text("device"));
}

vm::String* FontObject::get_fontName()
{
    readLinkedDefinition();
    return fontName_;
}

vm::String* FontObject::get_fontStyle()
{
    readLinkedDefinition();
    return fontStyle_;
}

vm::String* FontObject::get_fontType()
{
    readLinkedDefinition();
    return fontType_;
}

bool FontObject::hasGlyphs(vm::String* text)
{
    player::PlayerToplevel* toplevel = playerToplevelOf(this);
    toplevel->checkNullArgument(text, "string");
    readLinkedDefinition();
    display::SCharacter* definition = linkedDefinition();
    if (!definition && fullName_) {
        display::ScriptPlayer* movie = toplevel->currentMovie();
        const bool cff = fontType_ && ScriptText::unitsOf(fontType_) == u"embeddedCFF";
        vm::Utf8Buffer key(fullName_);
        definition = movie ? movie->fontByKey(std::string(key.c_str(), size_t(key.length())), cff) : nullptr;
    }
    return definition && definitionHasGlyphs(*definition, ScriptText::unitsOf(text));
}

} // namespace api
