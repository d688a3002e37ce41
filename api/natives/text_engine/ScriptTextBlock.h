#pragma once

#include "api/natives/text_engine/PlayerTextHost.h"
#include "api/natives/text_engine/TextEngineClass.h"

#include "text/natives/TabStopObject.h"
#include "text/natives/TextBlockObject.h"
#include "vm/objects/VMObject.h"

#include <memory>
#include <vector>

namespace api {

class ScriptTextLine;

// A script TextBlock over the engine's block. It holds what the engine block names: the content,
// the justifier, its own copies of the tab stops and every line made for it, so none of them goes
// while the block can still reach it.
class ScriptTextBlock : public vm::VMObject {
public:
    ScriptTextBlock(vm::VTable* vtable, vm::VMObject* delegate);
    ~ScriptTextBlock() override;

    // The script block of an engine block that belongs to one, else null.
    static ScriptTextBlock* of(text::TextBlockObject* block);
    text::TextBlockObject& engine() { return engine_; }
    void keepLine(ScriptTextLine* line);

    // --- natives ---
    bool applyNonLinearFontScaling() { return engine_.applyNonLinearFontScaling(); }
    void setApplyNonLinearFontScaling(bool value) { engine_.setApplyNonLinearFontScaling(value); }
    vm::VMObject* baselineFontDescription() { return baselineFontDescription_; }
    void setBaselineFontDescription(vm::VMObject* value);
    double baselineFontSize() { return engine_.baselineFontSize(); }
    void setBaselineFontSize(double value) { engine_.setBaselineFontSize(value); }
    vm::String* baselineZero();
    void setBaselineZero(vm::String* value);
    vm::VMObject* content() { return content_; }
    void setContent(vm::VMObject* value);
    int32_t bidiLevel() { return engine_.bidiLevel(); }
    void setBidiLevel(int32_t value) { engine_.setBidiLevel(value); }
    vm::String* lineRotation();
    void setLineRotation(vm::String* value);
    vm::VMObject* firstInvalidLine();
    vm::VMObject* firstLine();
    vm::VMObject* lastLine();
    vm::String* textLineCreationResult();
    vm::VMObject* getTextJustifier() { return justifier_; }
    // TypeError 2007 for null, ArgumentError 2004 for the abstract base.
    void setTextJustifier(vm::VMObject* value);
    vm::VMObject* getTabStops() { return tabStops_; }
    // Null clears; ArgumentError 2004 for a null stop or decreasing positions.
    void setTabStops(vm::VMObject* value);
    int32_t findNextAtomBoundary(int32_t index) { return engine_.findBoundary(index, true, false); }
    int32_t findPreviousAtomBoundary(int32_t index) { return engine_.findBoundary(index, false, false); }
    int32_t findNextWordBoundary(int32_t index) { return engine_.findBoundary(index, true, true); }
    int32_t findPreviousWordBoundary(int32_t index) { return engine_.findBoundary(index, false, true); }
    vm::VMObject* getTextLineAtCharIndex(int32_t index);
    vm::VMObject* doCreateTextLine(vm::VMObject* previousLine, double width, double lineOffset, bool fitSomething,
                                   vm::VMObject* reuseLine);
    void releaseLineCreationData() { engine_.releaseLineCreationData(); }
    void releaseLines(vm::VMObject* firstLine, vm::VMObject* lastLine);
    vm::String* dump();

private:
    class OwnedBlock : public text::TextBlockObject {
    public:
        OwnedBlock(text::TextScriptHost& host, ScriptTextBlock* owner) : text::TextBlockObject(host), owner(owner) {}
        ScriptTextBlock* owner;
    };

    PlayerTextHost host_;
    OwnedBlock engine_;
    std::vector<std::unique_ptr<text::TabStopObject>> stops_;
    vm::VMObject* content_ = nullptr;
    vm::VMObject* justifier_ = nullptr;
    vm::VMObject* tabStops_ = nullptr;
    vm::VMObject* baselineFontDescription_ = nullptr;
    // An Array of the lines made for the block.
    vm::VMObject* lines_ = nullptr;
};

using TextBlockClass = TextEngineClass<ScriptTextBlock>;

} // namespace api
