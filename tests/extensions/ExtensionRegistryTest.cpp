#include "extensions/CTExtensionDescriptor.h"
#include "extensions/ExtensionRegistry.h"
#include "extensions/StaticExtensionRecord.h"
#include "extensions/StaticExtensionTable.h"
#include "platform/host/foundation/Bundle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace extensions {
namespace {

int initializerRuns = 0;
void* lastExtensionData = nullptr;

void countingInitializer(void** data, ext_context_initializer*, ext_context_finalizer*)
{
    ++initializerRuns;
    *data = &initializerRuns;
}

void otherInitializer(void**, ext_context_initializer*, ext_context_finalizer*) {}

void countingFinalizer(void* data)
{
    lastExtensionData = data;
}

TEST(StaticExtensionTableTest, MatchesWholeNamesOnly)
{
    std::string longName(130, 'a');
    std::string sibling = longName.substr(0, 125) + "bbbbb";
    int first = 0;
    int second = 0;
    const StaticExtensionSymbol table[] = {
        {longName.c_str(), &first},
        {sibling.c_str(), &second},
        {nullptr, nullptr},
    };
    EXPECT_EQ(&first, lookupStaticSymbol(table, longName.c_str()));
    EXPECT_EQ(&second, lookupStaticSymbol(table, sibling.c_str()));
    EXPECT_EQ(nullptr, lookupStaticSymbol(table, longName.substr(0, 120).c_str()));
    EXPECT_EQ(nullptr, lookupStaticSymbol(table, nullptr));
}

TEST(StaticExtensionTableTest, HiddenSymbolsCarryTheExtensionId)
{
    const StaticExtensionSymbol table[] = {
        {"x_y", reinterpret_cast<void*>(&countingInitializer)},
        {"y", reinterpret_cast<void*>(&otherInitializer)},
        {nullptr, nullptr},
    };
    StaticExtensionRecord hidden(table, true, "x", "/dir", false, "lib.a", "y", "");
    StaticExtensionRecord plain(table, false, "x", "/dir", false, "lib.a", "y", "");
    EXPECT_EQ(&countingInitializer, hidden.findInitializer());
    EXPECT_EQ(&otherInitializer, plain.findInitializer());
    EXPECT_EQ(nullptr, hidden.findFinalizer());
}

TEST(ExtensionRegistryTest, FirstRegistrationWinsAndInitializesOnce)
{
    const StaticExtensionSymbol table[] = {
        {"init", reinterpret_cast<void*>(&countingInitializer)},
        {"fin", reinterpret_cast<void*>(&countingFinalizer)},
        {nullptr, nullptr},
    };
    ExtensionRegistry registry(table, false);
    StaticExtensionRecord* first = registry.registerExtension("a", "/first", false, "lib", "init", "fin");
    ASSERT_TRUE(first);
    EXPECT_EQ(nullptr, registry.registerExtension("a", "/second", false, "lib", "init", "fin"));
    EXPECT_EQ(nullptr, registry.findExtension("A"));
    EXPECT_EQ("/first", registry.findExtension("a")->directory);

    initializerRuns = 0;
    ExtensionRegistry::initializeExtension(*first);
    ExtensionRegistry::initializeExtension(*first);
    EXPECT_EQ(1, initializerRuns);
    EXPECT_EQ(ExtensionRecord::kInitialized, first->state);
    first->finalize();
    EXPECT_EQ(&initializerRuns, lastExtensionData);

    // Without an initializer in the table the extension still counts as initialised.
    StaticExtensionRecord* bare = registry.registerExtension("b", "/b", false, "lib", "", "");
    ExtensionRegistry::initializeExtension(*bare);
    EXPECT_EQ(ExtensionRecord::kInitialized, bare->state);
    EXPECT_EQ(nullptr, bare->contextInitializer);
}

class RecordingLoader final : public ExtensionLibraryLoader
{
public:
    std::vector<std::string> loaded;
    bool loadLibrary(const std::string& id, const std::vector<uint8_t>& bytes) override
    {
        loaded.push_back(id + " " + std::string(bytes.begin(), bytes.end()));
        return true;
    }
};

TEST(ExtensionRegistryTest, LoadsThePlatformLibraryAndKeepsTheDirectoryScriptSees)
{
    namespace fs = std::filesystem;
    fs::path root = fs::path(::testing::TempDir()) / "ext-root";
    fs::create_directories(root / "META-INF/TNE/iPhone-ARM");
    std::ofstream(root / "META-INF/TNE/iPhone-ARM/library.swf") << "SWF";
    ExtensionRegistry registry(nullptr, false);
    RecordingLoader loader;

    ExtensionInfo device{"dev", "lib.a", "init", std::nullopt, "iPhone-ARM", false};
    StaticExtensionRecord* record = registry.loadExtension(device, root.string(), "file://" + root.string() + "/", loader);
    ASSERT_TRUE(record);
    EXPECT_EQ(root.string(), record->directory);
    EXPECT_EQ("", record->finalizerName);

    ExtensionInfo deployed{"app", "lib.a", "init", "fin", "iPhone-ARM", true};
    record = registry.loadExtension(deployed, "/nowhere", "file://" + root.string() + "/", loader);
    ASSERT_TRUE(record);
    EXPECT_EQ("file://" + root.string() + "/", record->directory);
    EXPECT_EQ((std::vector<std::string>{"dev SWF", "app SWF"}), loader.loaded);

    ExtensionInfo missing{"gone", "lib.a", "init", "fin", "default", false};
    EXPECT_EQ(nullptr, registry.loadExtension(missing, root.string(), "", loader));
    EXPECT_EQ(nullptr, registry.findExtension("gone"));
    fs::remove_all(root);
}

TEST(ExtensionRegistryTest, HiddenSymbolsFollowTheBundlesInfoPlist)
{
    namespace fs = std::filesystem;
    const fs::path root = fs::path(::testing::TempDir()) / "ext-bundle";
    const struct {
        const char* entry;
        bool hidden;
    } cases[] = {{"", false}, {"<key>CTHideTneSymbols</key><true/>", true}, {"<key>CTHideTneSymbols</key><false/>", false}};
    for (const auto& row : cases) {
        fs::create_directories(root);
        std::ofstream(root / "Info.plist") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                           << "<key>CFBundleIdentifier</key><string>test.app</string>" << row.entry
                                           << "</dict></plist>\n";
        platform::ns::Bundle bundle;
        std::string error;
        ASSERT_TRUE(platform::ns::Bundle::open(root.string(), bundle, error)) << error;
        EXPECT_EQ(ExtensionRegistry::readHideTneSymbols(&bundle), row.hidden) << row.entry;
        fs::remove_all(root);
    }
    EXPECT_FALSE(ExtensionRegistry::readHideTneSymbols(nullptr));
}

} // namespace
} // namespace extensions
