#pragma once

#include "vm/objects/VMObject.h"

#include <cstdint>
#include <memory>

namespace vm {
class XMLTokenizer;
}

namespace api {

// The legacy XML document's token stream: the VM's tokenizer over one source, read a token at a
// time into XMLTag records. Scanning errors are results; after one the position stays where
// scanning stopped.
class XMLParserObject : public vm::VMObject {
public:
    XMLParserObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~XMLParserObject() override;

    // A new tokenizer at the start of source replaces the earlier one.
    void startParse(vm::String* source, bool ignoreWhite);
    // 0 with the tag filled, else the tokenizer's result with the tag untouched; -1 before any
    // startParse.
    int32_t getNext(vm::VMObject* tag);

private:
    std::unique_ptr<vm::XMLTokenizer> tokenizer_;
    // The text the tokenizer reads (the source cut at a NUL is a string of its own), kept here
    // for the collector: the tokenizer lives outside the collected heap.
    vm::String* source_ = nullptr;
};

} // namespace api
