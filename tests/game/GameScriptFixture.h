#pragma once

// The player's script core with the fixture player API block and the game's block loaded from its
// compiled-block stub, as the movie's DoABC2 tag loads it.

#include "tests/api/natives/system/SystemNativesFixture.h"

#include "platform/ios/base/PlatformSharedObjectFiles.h"
#include "storage/SharedObjectHost.h"
#include "storage/SharedObjectList.h"
#include "storage/SharedObjectOrigin.h"

#include <initializer_list>
#include <optional>
#include <string>

namespace game::testing {

// The application's store over the test host's fresh container, for the game's shared object.
class GameStoreHost final : public storage::SharedObjectHost {
public:
    explicit GameStoreHost(storage::SharedObjectFileSystem& files) : list(files, "ravelmoor.example") {}
    storage::SharedObjectList& sharedObjects() override { return list; }
    const storage::SharedObjectSandbox* applicationSandbox() override { return &sandbox; }
    bool thirdPartyStorageAllowed() override { return true; }
    bool hasTrustedDomain(const std::string&) override { return false; }
    int32_t rootContentVersion() override { return 25; }
    std::optional<bool> excludedFromBackup(const std::string&) override { return std::nullopt; }
    void setExcludedFromBackup(const std::string&, bool) override {}

    storage::SharedObjectList list;
    storage::SharedObjectSandbox sandbox {"com.ravelmoor.game", "", true};
};

class StoringServices final : public api::testing::RecordingSystemServices {
public:
    storage::SharedObjectHost* sharedObjectHost() override { return host; }
    storage::SharedObjectHost* host = nullptr;
};

class GameScriptTest : public api::testing::SystemNativesTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A definition of the game by its qualified name ("com.hvx.utils.Delay").
    vm::Atom definition(const char* name);
    // A public static or instance member of the value, called with the arguments.
    vm::Atom callMember(vm::Atom receiver, const char* name, std::initializer_list<vm::Atom> arguments);
    vm::Atom member(vm::Atom receiver, const char* name);

    platform::PlatformSharedObjectFiles files;
    GameStoreHost store {files};
    StoringServices storing;
};

} // namespace game::testing
