#pragma once

#include "api/natives/text_engine/ScriptContentElement.h"

namespace api {

// A script GraphicElement: one character U+FDEF in the block, the size the layout reserves for it
// and the display object shown there.
class ScriptGraphicElement : public ScriptContentElement {
public:
    ScriptGraphicElement(vm::VTable* vtable, vm::VMObject* delegate) : ScriptContentElement(vtable, delegate) {}
    ~ScriptGraphicElement() override;

    vm::VMObject* graphic() { return graphic_; }
    void setGraphic(vm::VMObject* value);
    double scriptWidth() { return width_; }
    void setScriptWidth(double value);
    double scriptHeight() { return height_; }
    void setScriptHeight(double value);

    Kind kind() const override { return Kind::graphic; }
    bool hasText() const override { return true; }
    const std::u16string& rawText() const override;
    int32_t textLength() const override { return 1; }
    bool hasGraphic() const override { return graphic_ != nullptr; }
    double elementWidth() const override { return width_; }
    double elementHeight() const override { return height_; }

private:
    vm::VMObject* graphic_ = nullptr;
    double width_ = 0;
    double height_ = 0;
};

using GraphicElementClass = TextEngineClass<ScriptGraphicElement>;

} // namespace api
