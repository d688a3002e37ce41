// The XML tokenizer, tree builder and writer on arbitrary text: the tokenizer must only return
// its codes, the builder must build a tree or raise a script error, and every built tree must
// write and copy without faults.

#include "vm/abc/Namespace.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/VMCore.h"
#include "vm/xml/E4XNode.h"
#include "vm/xml/XMLSettings.h"
#include "vm/xml/XMLTagRecord.h"
#include "vm/xml/XMLTokenizer.h"
#include "vm/xml/XMLTreeBuilder.h"
#include "vm/xml/XMLWriter.h"

#include "gc/GC.h"
#include "gc/GCEnterScope.h"
#include "gc/GCHeap.h"
#include "gc/HeapEntryFrame.h"
#include "gc/HeapPlatform.h"

#include <cstddef>
#include <cstdint>

namespace {

class FuzzCore : public vm::VMCore {
public:
    explicit FuzzCore(gc::GC* collector) : vm::VMCore(collector, 0) {}
    vm::Toplevel* newToplevel(vm::BlockEnv*) override { return nullptr; }
    int32_t defaultApiVersion() override { return 0; }
    [[noreturn]] void interrupt(vm::Toplevel*, int32_t) override { throwErrorOfType(vm::BuiltinErrorClass::Error, 1502); }
    [[noreturn]] void stackOverflow(vm::Toplevel*) override { throwErrorOfType(vm::BuiltinErrorClass::Error, 1023); }
};

void tokenize(vm::VMCore* core, vm::String* text, bool ignoreWhitespace, bool trimText)
{
    vm::XMLTokenizer tokenizer(core, text);
    tokenizer.setIgnoreWhitespace(ignoreWhitespace);
    tokenizer.setTrimText(trimText);
    vm::XMLTagRecord record(core->collector());
    // Callers may go on after an error; a bounded number of calls covers that.
    for (int32_t calls = 0; calls < text->length() + 2; ++calls) {
        if (tokenizer.getNext(record) == vm::XMLTokenizer::kEndOfInput)
            break;
    }
}

void buildOnce(vm::VMCore* core, vm::String* text, bool wrapped, const vm::XMLSettings& settings)
{
    vm::TryFrame frame(core);
    frame.catchAction = vm::TryFrame::kCatchHere;
    try {
        vm::Namespace* publicNS = core->publicNamespace();
        vm::E4XNode* root = vm::XMLTreeBuilder::build(core, text, wrapped ? publicNS : nullptr, publicNS, settings);
        if (root) {
            vm::XMLWriter writer(core, settings, publicNS);
            writer.toXMLString(root);
            writer.toString(root);
            vm::E4XNode* copy = root->deepCopy(core, publicNS, settings);
            copy->equals(core, root);
            root->memorySize();
            copy->dispose();
        }
        frame.leave();
    } catch (const vm::ScriptUnwind&) {
        frame.beginCatch();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size > (1u << 16))
        return 0;
    if (!gc::GCHeap::instance())
        gc::GCHeap::create(gc::HeapSettings());
    auto* collector = new gc::GC(gc::GCHeap::instance(), gc::CollectorSettings());
    gc::platformEntryLock().lock();
    auto* entry = new gc::HeapEntryFrame();
    gc::platformEntryLock().unlock();
    {
        gc::GCEnterScope scope(collector);
        auto* core = new FuzzCore(collector);
        core->initialize(0);
        char here;
        core->setStackLimit(reinterpret_cast<uintptr_t>(&here) - 512 * 1024);
        vm::String* text = core->newStringUTF8(data, int32_t(size));
        tokenize(core, text, true, false);
        tokenize(core, text, false, false);
        vm::XMLSettings settings;
        buildOnce(core, text, true, settings);
        settings.ignoreComments = settings.ignoreProcessingInstructions = settings.ignoreWhitespace = false;
        settings.prettyIndent = 1;
        buildOnce(core, text, false, settings);
        delete core;
    }
    delete entry;
    delete collector;
    return 0;
}
