#pragma once

#include "legacy/LegacyContext.h"
#include "legacy/LegacySharedObject.h"
#include "legacy/ScriptObject.h"
#include "platform/host/testing/HostTest.h"
#include "platform/ios/base/PlatformSharedObjectFiles.h"
#include "storage/SharedObjectList.h"
#include "storage/SharedObjectOrigin.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace storage::testing {

// A store over the test host's fresh container, with first-generation objects.
class SharedObjectFixture : public platform::host::testing::HostTest
{
protected:
    static constexpr const char* kVendorDomain = "skellan.example";

    void SetUp() override
    {
        HostTest::SetUp();
        files = std::make_unique<platform::PlatformSharedObjectFiles>();
        list = std::make_unique<SharedObjectList>(*files, kVendorDomain);
        list->reportCreateFailure = [this](const char* code, const char* level, const char* description) {
            statuses.push_back(std::string(code) + "|" + level + "|" + description);
        };
        web.url = "http://www.example.com/games/movie.swf";
        game.url = "app:/movie.swf";
        game.sandbox = SharedObjectOrigin::Sandbox::application;
        game.applicationSandbox = &sandbox;
    }

    void TearDown() override
    {
        objects.clear();
        list.reset();
        HostTest::TearDown();
    }

    // getLocal: the registered object, else a new one; null when the store refuses.
    legacy::LegacySharedObject* getLocal(const SharedObjectOrigin& origin, const std::string& name, bool secure = false,
                                         std::optional<std::string> localPath = std::nullopt)
    {
        if (SharedObjectCore* found = list->findLocal(origin, name, localPath, secure))
            return static_cast<legacy::LegacySharedObject*>(found);
        auto object = std::make_unique<legacy::LegacySharedObject>(context, context.newObject());
        if (!list->createLocal(*object, origin, name, localPath, secure))
            return nullptr;
        objects.push_back(std::move(object));
        return objects.back().get();
    }

    void set(legacy::LegacySharedObject* object, const char* name, double value)
    {
        object->data()->setMemberByName(name, context.makeNumber(value));
    }

    std::optional<double> get(legacy::LegacySharedObject* object, const char* name)
    {
        legacy::ScriptSlot* slot = object->data()->findSlot(context.internUtf8Name(name));
        if (!slot)
            return std::nullopt;
        return context.toNumber(slot->value);
    }

    std::string documents() { return host().container().documents(); }

    std::unique_ptr<platform::PlatformSharedObjectFiles> files;
    std::unique_ptr<SharedObjectList> list;
    legacy::LegacyContext context{10};
    std::vector<std::unique_ptr<legacy::LegacySharedObject>> objects;
    std::vector<std::string> statuses;
    SharedObjectSandbox sandbox{"com.ravelmoor.game", "", true};
    SharedObjectOrigin web;
    SharedObjectOrigin game;
};

} // namespace storage::testing
