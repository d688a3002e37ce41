#pragma once

#include "api/natives/text_engine/ScriptTextJustifier.h"

namespace api {

// A script SpaceJustifier: the spacing range keeps minimum <= optimum <= maximum (NaN passes).
class ScriptSpaceJustifier : public ScriptTextJustifier {
public:
    ScriptSpaceJustifier(vm::VTable* vtable, vm::VMObject* delegate) : ScriptTextJustifier(vtable, delegate) {}

    bool letterSpacing() { return letterSpacing_; }
    void setLetterSpacing(bool value) { letterSpacing_ = value; }
    double minimumSpacing() { return minimum_; }
    void setMinimumSpacing(double value);
    double optimumSpacing() { return optimum_; }
    void setOptimumSpacing(double value);
    double maximumSpacing() { return maximum_; }
    void setMaximumSpacing(double value);
    // The three spacings of the source, unchecked.
    void cloneSpacing(vm::VMObject* source);

protected:
    fonts::JustifierRules* makeRules(fonts::EngineAllocator* allocator, uint32_t* error, const char* locale) override;

private:
    bool letterSpacing_ = false;
    double minimum_ = 0.5;
    double optimum_ = 1.0;
    double maximum_ = 1.5;
};

using SpaceJustifierClass = TextEngineClass<ScriptSpaceJustifier>;

} // namespace api
