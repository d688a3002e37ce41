// Every game test runs with the ravelmoor.services extension installed, as the program runs.
#include "game/services/ServiceExtension.h"

#include "extensions/ExtensionRegistry.h"
#include "extensions/StaticExtensionTable.h"

#include <gtest/gtest.h>

#include <memory>

namespace game::testing {
namespace {

class ServiceExtensionEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        registry_ = std::make_unique<extensions::ExtensionRegistry>(extensions::kStaticExtensionTable, false);
        ServiceExtension::install(*registry_, "");
    }

    void TearDown() override
    {
        ServiceExtension::uninstall();
        registry_.reset();
    }

private:
    std::unique_ptr<extensions::ExtensionRegistry> registry_;
};

[[maybe_unused]] const ::testing::Environment* const kInstalled =
    ::testing::AddGlobalTestEnvironment(new ServiceExtensionEnvironment);

} // namespace
} // namespace game::testing
