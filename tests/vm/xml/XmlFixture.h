#pragma once

#include "support/TestCore.h"

#include "vm/xml/XMLSettings.h"

#include <functional>
#include <string>

namespace vm {
class E4XNode;
class String;
}

namespace xmltest {

// A core whose error messages carry their template text, so that tests see the arguments.
class MessageCore : public vmtest::TestCore {
public:
    explicit MessageCore(gc::GC* collector) : TestCore(collector) {}
    vm::String* errorMessage(int32_t errorId) override;
};

struct ThrownError {
    int32_t id = 0;
    std::string message;
};

class XmlTest : public ::testing::Test {
public:
    static std::string utf8(const vm::String* text);

protected:
    void SetUp() override;
    void TearDown() override;

    vm::String* str(const char* text);
    vm::String* str(const std::u16string& text);

    // The id and message of the TypeError (or other error) thrown by work; id 0 when none.
    ThrownError thrown(const std::function<void()>& work);
    vm::E4XNode* parse(const char* text, bool wrapped = false);
    std::string toXMLString(const vm::E4XNode* node);
    std::string toString(const vm::E4XNode* node);

    // Read by SetUp; a derived fixture may ask for a collection at every allocation.
    gc::CollectorSettings collectorSettings;
    gc::GC* collector = nullptr;
    MessageCore* core = nullptr;
    vm::XMLSettings settings;

private:
    vmtest::HeapSession* session = nullptr;
};

} // namespace xmltest
