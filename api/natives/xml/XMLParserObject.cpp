#include "api/natives/xml/XMLParserObject.h"

#include "api/natives/xml/XMLTagObject.h"
#include "player/core/script/PlayerToplevel.h"

#include "gc/GC.h"
#include "gc/RCObject.h"
#include "vm/core/String.h"
#include "vm/xml/XMLTagRecord.h"
#include "vm/xml/XMLTokenizer.h"

namespace api {

XMLParserObject::XMLParserObject(vm::VTable* vtable, vm::VMObject* delegate) : vm::VMObject(vtable, delegate) {}

XMLParserObject::~XMLParserObject()
{
    tokenizer_.reset();
    gc::RCObject::clearSlot(&source_);
}

void XMLParserObject::startParse(vm::String* source, bool ignoreWhite)
{
    static_cast<player::PlayerToplevel*>(toplevel())->checkNullArgument(source, "source");
    auto tokenizer = std::make_unique<vm::XMLTokenizer>(core(), source);
    tokenizer->setIgnoreWhitespace(ignoreWhite);
    gc::GC::writeBarrierRC(collector(), this, &source_, tokenizer->source());
    tokenizer_ = std::move(tokenizer);
}

int32_t XMLParserObject::getNext(vm::VMObject* tag)
{
    static_cast<player::PlayerToplevel*>(toplevel())->checkNullArgument(tag, "tag");
    if (!tokenizer_)
        return vm::XMLTokenizer::kEndOfInput;
    vm::XMLTagRecord record(collector());
    const int32_t result = tokenizer_->getNext(record);
    if (result == vm::XMLTokenizer::kRecord)
        static_cast<XMLTagObject*>(tag)->take(record);
    return result;
}

} // namespace api
