#pragma once

#include "vm/core/RCList.h"

#include <cstdint>
#include <optional>

namespace vm {

class String;

// The attribute strings of a record. The list is made at the first attribute, so the records of
// text, end tags and bare elements (most of a document) allocate nothing.
class XMLAttributeList {
public:
    explicit XMLAttributeList(gc::GC* collector) : collector_(collector) {}

    uint32_t length() const { return list_ ? list_->length() : 0; }
    String* get(uint32_t index) const { return list_->get(index); }
    void add(String* value)
    {
        if (!list_)
            list_.emplace(collector_, 4);
        list_->add(value);
    }
    void clear()
    {
        if (list_)
            list_->clear();
    }

private:
    gc::GC* collector_;
    std::optional<RCList<String>> list_;
};

// One record read by XMLTokenizer::getNext. Its strings are kept by the
// stack or by the traced memory that holds the record.
struct XMLTagRecord {
    explicit XMLTagRecord(gc::GC* collector) : attributes(collector) {}

    String* text = nullptr;
    int32_t type = 0;
    uint8_t empty = 0;
    // name, value, name, value ... in document order (element tags only).
    XMLAttributeList attributes;
};

} // namespace vm
