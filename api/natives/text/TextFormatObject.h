#pragma once

#include "legacy/LegacyTextFormat.h"

#include "vm/objects/VMObject.h"

namespace api {

// A script TextFormat: a record of character and paragraph properties, each of which may be
// unset (null to script). Text fields read their formats into it and apply it to their text.
class TextFormatObject : public vm::VMObject {
public:
    TextFormatObject(vm::VTable* vtable, vm::VMObject* delegate);

    legacy::LegacyTextFormat& record() { return record_; }

    vm::String* font() { return stringProperty(legacy::LegacyTextFormat::kFont, record_.font); }
    // Cut before the first control character, '"', '<', '>', '\' or DEL, and after 64 units.
    void setFont(vm::String* value);
    vm::Atom size() { return intProperty(legacy::LegacyTextFormat::kSize, record_.size); }
    // Rounded to the nearest integer, ties to even.
    void setSize(vm::Atom value) { setRounded(legacy::LegacyTextFormat::kSize, record_.size, value); }
    vm::Atom color() { return intProperty(legacy::LegacyTextFormat::kColor, int32_t(record_.color)); }
    void setColor(vm::Atom value);
    vm::Atom bold() { return boolProperty(legacy::LegacyTextFormat::kBold, record_.bold); }
    void setBold(vm::Atom value) { setBool(legacy::LegacyTextFormat::kBold, record_.bold, value); }
    vm::Atom italic() { return boolProperty(legacy::LegacyTextFormat::kItalic, record_.italic); }
    void setItalic(vm::Atom value) { setBool(legacy::LegacyTextFormat::kItalic, record_.italic, value); }
    vm::Atom underline() { return boolProperty(legacy::LegacyTextFormat::kUnderline, record_.underline); }
    void setUnderline(vm::Atom value) { setBool(legacy::LegacyTextFormat::kUnderline, record_.underline, value); }
    vm::Atom bullet() { return boolProperty(legacy::LegacyTextFormat::kBullet, record_.bullet); }
    void setBullet(vm::Atom value) { setBool(legacy::LegacyTextFormat::kBullet, record_.bullet, value); }
    vm::Atom kerning() { return boolProperty(legacy::LegacyTextFormat::kKerning, record_.kerning); }
    void setKerning(vm::Atom value) { setBool(legacy::LegacyTextFormat::kKerning, record_.kerning, value); }
    vm::String* url() { return stringProperty(legacy::LegacyTextFormat::kUrl, record_.url); }
    void setUrl(vm::String* value) { setString(legacy::LegacyTextFormat::kUrl, record_.url, value); }
    vm::String* target() { return stringProperty(legacy::LegacyTextFormat::kTarget, record_.target); }
    void setTarget(vm::String* value) { setString(legacy::LegacyTextFormat::kTarget, record_.target, value); }
    vm::String* align();
    // Exactly "left", "center", "right" or "justify"; ArgumentError 2008 otherwise.
    void setAlign(vm::String* value);
    vm::Atom leftMargin() { return intProperty(legacy::LegacyTextFormat::kLeftMargin, record_.leftMargin); }
    void setLeftMargin(vm::Atom value) { setRounded(legacy::LegacyTextFormat::kLeftMargin, record_.leftMargin, value); }
    vm::Atom rightMargin() { return intProperty(legacy::LegacyTextFormat::kRightMargin, record_.rightMargin); }
    void setRightMargin(vm::Atom value) { setRounded(legacy::LegacyTextFormat::kRightMargin, record_.rightMargin, value); }
    vm::Atom indent() { return intProperty(legacy::LegacyTextFormat::kIndent, record_.indent); }
    void setIndent(vm::Atom value) { setRounded(legacy::LegacyTextFormat::kIndent, record_.indent, value); }
    vm::Atom blockIndent() { return intProperty(legacy::LegacyTextFormat::kBlockIndent, record_.blockIndent); }
    void setBlockIndent(vm::Atom value) { setRounded(legacy::LegacyTextFormat::kBlockIndent, record_.blockIndent, value); }
    vm::Atom leading() { return intProperty(legacy::LegacyTextFormat::kLeading, record_.leading); }
    void setLeading(vm::Atom value) { setRounded(legacy::LegacyTextFormat::kLeading, record_.leading, value); }
    vm::Atom letterSpacing();
    void setLetterSpacing(vm::Atom value);
    vm::VMObject* tabStops();
    // An empty list empties the stops and leaves the property's presence as it was.
    void setTabStops(vm::VMObject* list);
    // "block", "inline", "none"; an unaccepted value stored earlier reads null.
    vm::String* display();
    // TypeError 2007 for null; an unaccepted text is stored without an error.
    void setDisplay(vm::String* value);

private:
    vm::Atom intProperty(uint32_t bit, int32_t value);
    vm::Atom boolProperty(uint32_t bit, bool value);
    vm::String* stringProperty(uint32_t bit, const std::u16string& value);
    void setRounded(uint32_t bit, int32_t& field, vm::Atom value);
    void setBool(uint32_t bit, bool& field, vm::Atom value);
    void setString(uint32_t bit, std::u16string& field, vm::String* value);
    // Null and undefined clear the property; answers whether the value is to be stored.
    bool presentOrCleared(uint32_t bit, vm::Atom value);

    legacy::LegacyTextFormat record_;
};

} // namespace api
