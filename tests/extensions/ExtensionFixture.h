#pragma once

// A registry over the test program's static table with the probe and services extensions
// registered, and a host over fake script values.

#include "extensions/ExtensionContextObject.h"
#include "extensions/ExtensionHost.h"
#include "extensions/ExtensionRegistry.h"
#include "tests/extensions/FakeScriptValues.h"
#include "tests/extensions/ProbeExtension.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace extensions::testing {

class ExtensionTest : public ::testing::Test
{
protected:
    ExtensionTest();
    ~ExtensionTest() override;

    std::unique_ptr<ExtensionContextObject> create(const std::string& id, const std::string& type = "");
    // Runs the probe function with the body inside a real extension call.
    ExtensionContextObject::CallResult callProbe(ExtensionContextObject& context,
                                                 std::function<ext_value(ext_context, uint32_t, ext_value*)> body,
                                                 std::vector<vm::Atom> arguments = {});

    FakeScriptValues values;
    ExtensionRegistry registry;
    ExtensionHost host;
};

} // namespace extensions::testing
