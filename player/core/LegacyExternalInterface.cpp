// The external-interface natives of first-generation content (class 14): the container glue,
// callbacks offered to the container and the text helpers of the call format. This player has
// no script-capable container unless the host embeds it in its script container.
#include "player/core/LegacyNativeSupport.h"

#include "legacy/ExternalInterfaceRegistry.h"
#include "platform/host/core/ScriptContainer.h"
#include "player/core/LegacyStage.h"

#include <memory>
#include <optional>
#include <string>

namespace player {

namespace {

enum Method : int32_t {
    kInjectGlue = 0,
    kObjectId = 1,
    kAddCallback = 2,
    kEvaluate = 3,
    kCallOut = 4,
    kEscapeXml = 5,
    kUnescapeXml = 6,
    kQuoteForJavaScript = 7,
    kHostQuery = 8,
    kAvailable = 100,
};

// The player on its own, as on the device: no container evaluates, answers or calls.
class ContainerlessHost : public legacy::ExternalInterfaceHost {
public:
    bool available() const override { return false; }
    std::optional<std::string> evaluate(const std::string&) override { return std::nullopt; }
    std::optional<std::string> callOut(const std::string&) override { return std::nullopt; }
    void announceCallback(const std::string&) override {}
    // No container calls in, so nothing reads whether a call is under way.
    void setInExternalCall(bool) override {}
    // Content reaches what its own context registered and privileged content reaches everything.
    // First-generation contexts of one domain reach each other. The two generations share no
    // domains, so across them, and between two script-VM contexts, nothing else is reached.
    bool canAccess(const legacy::ExternalCallback& from, const legacy::ExternalCallback& to) const override
    {
        if (from.securityContext() == to.securityContext())
            return true;
        if (from.isScriptVmCallback())
            return from.privileged();
        const auto* accessor = static_cast<const LegacySecurityContext*>(from.securityContext());
        if (accessor && accessor->trusted)
            return true;
        if (to.isScriptVmCallback())
            return false;
        const auto* owner = static_cast<const LegacySecurityContext*>(to.securityContext());
        return !accessor || !owner || accessor->domain == owner->domain;
    }
    bool removesScriptVmCallbacksOnUnload() const override { return false; }
};

// The player embedded in the host's script container: call requests go to its host functions,
// and the container calls the player's callbacks by name through the registry.
class ContainedHost final : public ContainerlessHost, public platform::host::ScriptContainer::Callee {
public:
    explicit ContainedHost(platform::host::ScriptContainer& container) : container_(container) { container.attach(this); }
    ~ContainedHost() override { container_.detach(this); }
    void setRegistry(legacy::ExternalInterfaceRegistry* registry) { registry_ = registry; }

    bool available() const override { return true; }
    std::optional<std::string> evaluate(const std::string& script) override { return container_.evaluate(script); }
    std::optional<std::string> callOut(const std::string& request) override { return container_.invoke(request); }
    void announceCallback(const std::string& name) override { container_.announce(name); }
    std::optional<std::string> callIn(const std::string& name, const std::string& request) override
    {
        legacy::ExternalCallback* callback = registry_ ? registry_->find(name) : nullptr;
        if (!callback)
            return std::nullopt;
        return callback->invoke(request);
    }

private:
    platform::host::ScriptContainer& container_;
    legacy::ExternalInterfaceRegistry* registry_ = nullptr;
};

} // namespace

legacy::ExternalInterfaceRegistry& LegacyRuntime::externalInterface()
{
    if (!externalInterface_) {
        ContainedHost* contained = nullptr;
        if (platform::host::ScriptContainer* container = platform::host::ScriptContainer::current())
            externalHost_ = std::unique_ptr<legacy::ExternalInterfaceHost>(contained = new ContainedHost(*container));
        else
            externalHost_ = std::make_unique<ContainerlessHost>();
        externalInterface_ = std::make_unique<legacy::ExternalInterfaceRegistry>(*externalHost_);
        if (contained)
            contained->setRegistry(externalInterface_.get());
    }
    return *externalInterface_;
}

void LegacyRuntime::forgetScriptVmCallbacks()
{
    if (externalInterface_)
        externalInterface_->removeScriptVmCallbacks();
}

void LegacyRuntime::endFrame()
{
    if (externalInterface_)
        externalInterface_->endFrame();
}

void LegacyRuntime::externalInterfaceNative(LegacyNativeCall& call)
{
    LegacyRuntime& runtime = nativeRuntime(call);
    const std::string text = call.argumentCount > 0 ? runtime.toText(call.arguments[0]) : std::string();
    auto reply = [&runtime](const std::optional<std::string>& answer) {
        return answer ? runtime.string(answer->c_str()) : ScriptAtom::null();
    };
    switch (call.word) {
    case kInjectGlue:
        runtime.externalInterface().injectGlue();
        return;
    case kObjectId:
        call.result = ScriptAtom::null();
        return;
    case kAddCallback: {
        legacy::ScriptObject* function = call.argumentCount >= 2 ? LegacyContext::asObject(call.arguments[1]) : nullptr;
        bool added = false;
        if (function && !text.empty() && runtime.stage().scriptAccessAllowed()) {
            // The calling movie is the root clip of the running code's context: its unload takes the callback.
            const void* movie = runtime.rootClipOfContext(true, runtime.securityContext);
            added = runtime.externalInterface().add(
                std::make_unique<legacy::LegacyExternalCallback>(runtime.context(), text, runtime.securityContext, function, movie),
                nullptr);
        }
        call.result = ScriptAtom::makeBool(added);
        return;
    }
    case kEvaluate:
        call.result = reply(runtime.externalInterface().evaluate(text, runtime.stage().scriptAccessAllowed()));
        return;
    case kCallOut:
        call.result = reply(runtime.externalInterface().callOut(text, runtime.stage().scriptAccessAllowed()));
        return;
    case kEscapeXml:
        call.result = runtime.string(legacy::escapeXmlText(text).c_str());
        return;
    case kUnescapeXml:
        call.result = runtime.string(legacy::unescapeXmlText(text).c_str());
        return;
    case kQuoteForJavaScript:
        call.result = runtime.string(legacy::quoteForJavaScript(text).c_str());
        return;
    case kHostQuery:
        call.result = ScriptAtom::makeBool(false);
        return;
    case kAvailable:
        call.result = ScriptAtom::makeBool(runtime.externalInterface().available());
        return;
    default:
        return;
    }
}

} // namespace player
