#include "legacy/ExternalInterfaceRegistry.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "legacy/LegacyContext.h"
#include "legacy/ScriptObject.h"
#include "tests/legacy/RecordingPlayerServices.h"

namespace {

struct RecordingHost : legacy::ExternalInterfaceHost {
    std::vector<std::string> calls;
    std::map<std::pair<const void*, const void*>, bool> denied;
    bool removeScriptVm = false;

    std::optional<std::string> evaluate(const std::string& script) override
    {
        calls.push_back("evaluate " + script.substr(0, 8));
        return std::nullopt;
    }
    std::optional<std::string> callOut(const std::string& request) override
    {
        calls.push_back("callOut " + request);
        return std::nullopt;
    }
    void announceCallback(const std::string& name) override { calls.push_back("announce " + name); }
    void setInExternalCall(bool inCall) override { calls.push_back(inCall ? "in" : "out"); }
    bool available() const override { return true; }
    bool canAccess(const legacy::ExternalCallback& from, const legacy::ExternalCallback& to) const override
    {
        return !denied.count({from.securityContext(), to.securityContext()});
    }
    bool removesScriptVmCallbacksOnUnload() const override { return removeScriptVm; }
};

struct VmCallback : legacy::ExternalCallback {
    bool flag;
    int* destroyed;
    std::string contextUrl;
    VmCallback(std::string name, const void* context, bool flag, int* destroyed, std::string contextUrl = {})
        : ExternalCallback(std::move(name), context), flag(flag), destroyed(destroyed), contextUrl(std::move(contextUrl))
    {
    }
    ~VmCallback() override { ++*destroyed; }
    std::string invoke(const std::string&) override { return "vm"; }
    bool isScriptVmCallback() const override { return true; }
    bool removedWithMovie() const override { return flag; }
    std::string url() const override { return contextUrl; }
};

struct Reporter : legacy::CallbackErrorReporter {
    std::vector<std::string> raised;
    void raise(int code, const std::string& existing, const std::string& added) override
    {
        raised.push_back(std::to_string(code) + " " + existing + " " + added);
    }
};

const int kContextA = 0, kContextB = 0;

TEST(ExternalInterfaceRegistryTest, ReplacementNeedsAccessAndRetiredRecordsGoAtTheEndOfTheFrame)
{
    RecordingHost host;
    host.denied[{&kContextB, &kContextA}] = true;
    legacy::ExternalInterfaceRegistry registry(host);
    int destroyed = 0;
    EXPECT_TRUE(registry.add(std::make_unique<VmCallback>("f", &kContextA, false, &destroyed, "a.swf"), nullptr));
    EXPECT_TRUE(registry.add(std::make_unique<VmCallback>("f", &kContextA, false, &destroyed, "a.swf"), nullptr));
    EXPECT_EQ(registry.retiredCount(), 1u);

    Reporter reporter;
    EXPECT_FALSE(registry.add(std::make_unique<VmCallback>("f", &kContextB, false, &destroyed, "b.swf"), &reporter));
    EXPECT_EQ(reporter.raised, std::vector<std::string>{"2059 a.swf b.swf"});
    EXPECT_EQ(destroyed, 1) << "the refused record is destroyed";

    registry.endFrame();
    EXPECT_EQ(registry.retiredCount(), 0u);
    EXPECT_EQ(destroyed, 2);
    EXPECT_NE(registry.find("f"), nullptr);
}

TEST(ExternalInterfaceRegistryTest, UnloadingAMovieRemovesItsLegacyCallbacks)
{
    legacy_test::RecordingPlayerServices services;
    legacy::LegacyContext context(8, &services);
    services.context = &context;
    RecordingHost host;
    legacy::ExternalInterfaceRegistry registry(host);
    int movieA = 0, movieB = 0, destroyed = 0;
    legacy::ScriptObject* function = context.newObject();
    registry.add(std::make_unique<legacy::LegacyExternalCallback>(context, "a", &kContextA, function, &movieA), nullptr);
    registry.add(std::make_unique<legacy::LegacyExternalCallback>(context, "b", &kContextA, function, &movieB), nullptr);
    registry.add(std::make_unique<VmCallback>("vm", &kContextA, true, &destroyed), nullptr);
    EXPECT_EQ(registry.find("a")->invoke("ping"), "ping") << "the request is the function's one argument";

    registry.removeForMovie(&movieA);
    EXPECT_EQ(registry.find("a"), nullptr);
    EXPECT_NE(registry.find("b"), nullptr);
    EXPECT_NE(registry.find("vm"), nullptr);
    host.removeScriptVm = true;
    registry.removeForMovie(&movieA);
    EXPECT_EQ(registry.find("vm"), nullptr);
    EXPECT_EQ(destroyed, 1);
}

TEST(ExternalInterfaceRegistryTest, HostCallsNeedTextAndAccess)
{
    RecordingHost host;
    legacy::ExternalInterfaceRegistry registry(host);
    EXPECT_EQ(registry.evaluate("", true), std::nullopt);
    EXPECT_EQ(registry.evaluate("x()", false), std::nullopt);
    EXPECT_TRUE(host.calls.empty()) << "refused calls never reach the host";
    registry.evaluate("x()", true);
    registry.injectGlue();
    registry.injectGlue();
    EXPECT_EQ(host.calls, (std::vector<std::string>{"in", "evaluate x()", "out", "evaluate function"}));
}

TEST(ExternalInterfaceTextTest, EscapeUnescapeAndQuote)
{
    EXPECT_EQ(legacy::escapeXmlText("a<b&\"c'"), "a&lt;b&amp;&quot;c&apos;");
    EXPECT_EQ(legacy::unescapeXmlText("&amp;lt;"), "&lt;");
    EXPECT_EQ(legacy::unescapeXmlText("&lt;&foo;&gt"), "<&foo;&gt");
    EXPECT_EQ(legacy::quoteForJavaScript("a\nb\"c\\"), "a\\nb\\\"c\\");
}

}  // namespace
