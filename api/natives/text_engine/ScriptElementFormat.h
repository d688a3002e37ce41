#pragma once

#include "api/natives/text_engine/TextEngineClass.h"

#include "text/natives/ContentElementView.h"
#include "vm/objects/VMObject.h"

namespace api {

// A script ElementFormat: the engine's character format with its font description. Every setter
// refuses a locked format (IllegalOperationError 2184) before it looks at the value.
class ScriptElementFormat : public vm::VMObject {
public:
    ScriptElementFormat(vm::VTable* vtable, vm::VMObject* delegate);
    ~ScriptElementFormat() override;

    const text::ElementFormatValues& values() const { return values_; }
    void lock() { locked_ = true; }

    vm::VMObject* fontDescription() { return fontDescription_; }
    // TypeError 2007 for null; the description is locked from here on.
    void setFontDescription(vm::VMObject* value);
    double fontSize() { return values_.fontSize; }
    // NaN stores 0; ArgumentError 2004 below 0.
    void setFontSize(double value);
    uint32_t color() { return values_.color; }
    void setColor(uint32_t value);
    double alpha() { return values_.alpha; }
    // Clamped to 0..1, NaN to 0.
    void setAlpha(double value);
    vm::String* textRotation();
    void setTextRotation(vm::String* value);
    vm::String* dominantBaseline();
    void setDominantBaseline(vm::String* value);
    vm::String* alignmentBaseline();
    void setAlignmentBaseline(vm::String* value);
    double baselineShift() { return values_.baselineShift; }
    void setBaselineShift(double value);
    vm::String* kerning();
    void setKerning(vm::String* value);
    double trackingRight() { return values_.trackingRight; }
    void setTrackingRight(double value);
    double trackingLeft() { return values_.trackingLeft; }
    void setTrackingLeft(double value);
    vm::String* locale();
    // TypeError 2007 for null.
    void setLocale(vm::String* value);
    vm::String* breakOpportunity();
    void setBreakOpportunity(vm::String* value);
    vm::String* digitCase();
    void setDigitCase(vm::String* value);
    vm::String* digitWidth();
    void setDigitWidth(vm::String* value);
    vm::String* ligatureLevel();
    void setLigatureLevel(vm::String* value);
    vm::String* typographicCase();
    void setTypographicCase(vm::String* value);
    bool locked() { return locked_; }
    // IllegalOperationError 2184 once locked: a locked format never unlocks.
    void setLocked(bool value);
    // A new FontMetrics of the format's font at its size.
    vm::VMObject* getFontMetrics();

private:
    void requireUnlocked();

    text::ElementFormatValues values_;
    std::u16string locale_;
    vm::VMObject* fontDescription_ = nullptr;
    bool locked_ = false;
};

using ElementFormatClass = TextEngineClass<ScriptElementFormat>;

} // namespace api
