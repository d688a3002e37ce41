#pragma once

#include "vm/objects/ClassClosure.h"

#include <cstdint>

namespace api {

// The class object of a filter class: each instance gets a fresh engine filter of the class's kind.
// The abstract BitmapFilter itself cannot be instantiated (ArgumentError 2012).
class BitmapFilterClass : public vm::ClassClosure {
public:
    // The script class of each engine kind, -1 for the abstract base.
    enum ScriptKind : int32_t {
        Abstract = -1,
        DropShadow,
        Blur,
        Glow,
        Bevel,
        GradientGlow,
        Convolution,
        ColorMatrix,
        GradientBevel,
        DisplacementMap,
        Shader = 10,
    };

    BitmapFilterClass(vm::VTable* classVTable, ScriptKind kind);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);

    ScriptKind kind() const { return kind_; }

protected:
    static vm::ClassClosure* createOfKind(vm::VTable* classVTable, ScriptKind kind);

private:
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);

    ScriptKind kind_;
};

// One class object type per script class, as the native tables name them.
template <BitmapFilterClass::ScriptKind K>
class FilterClassOf : public BitmapFilterClass {
public:
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure*) { return createOfKind(classVTable, K); }
};

using DropShadowFilterClass = FilterClassOf<BitmapFilterClass::DropShadow>;
using BlurFilterClass = FilterClassOf<BitmapFilterClass::Blur>;
using GlowFilterClass = FilterClassOf<BitmapFilterClass::Glow>;
using BevelFilterClass = FilterClassOf<BitmapFilterClass::Bevel>;
using GradientGlowFilterClass = FilterClassOf<BitmapFilterClass::GradientGlow>;
using ConvolutionFilterClass = FilterClassOf<BitmapFilterClass::Convolution>;
using ColorMatrixFilterClass = FilterClassOf<BitmapFilterClass::ColorMatrix>;
using GradientBevelFilterClass = FilterClassOf<BitmapFilterClass::GradientBevel>;
using DisplacementMapFilterClass = FilterClassOf<BitmapFilterClass::DisplacementMap>;
using ShaderFilterClass = FilterClassOf<BitmapFilterClass::Shader>;

} // namespace api
