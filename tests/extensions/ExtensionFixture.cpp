#include "tests/extensions/ExtensionFixture.h"

#include "extensions/StaticExtensionTable.h"

namespace extensions::testing {

ExtensionTest::ExtensionTest() : registry(kStaticExtensionTable, false), host(registry, values)
{
    probe() = Probe();
    registry.registerExtension("test.probe", "/bundle/probe", false, "libprobe.a", "ProbeExtensionInitializer",
                               "ProbeExtensionFinalizer");
    registry.registerExtension("ravelmoor.services", "/bundle/services", false, "libservices.a",
                               "RavelmoorServicesInitializer", "RavelmoorServicesFinalizer");
    registry.registerExtension("no.initializer", "/bundle/none", false, "libnone.a", "", "");
}

ExtensionTest::~ExtensionTest()
{
    probe() = Probe();
}

std::unique_ptr<ExtensionContextObject> ExtensionTest::create(const std::string& id, const std::string& type)
{
    std::unique_ptr<ExtensionContextObject> context;
    EXPECT_EQ(0, host.createExtensionContext({}, &id, &type, context));
    return context;
}

ExtensionContextObject::CallResult
ExtensionTest::callProbe(ExtensionContextObject& context, std::function<ext_value(ext_context, uint32_t, ext_value*)> body,
                         std::vector<vm::Atom> arguments)
{
    probe().body = std::move(body);
    return context.call("probe", arguments.data(), uint32_t(arguments.size()));
}

} // namespace extensions::testing
