#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "legacy/HeldValue.h"
#include "legacy/ScriptAtom.h"

namespace legacy {

class LegacyContext;
class ScriptObject;

class ExternalCallback;

// What the registry needs of the platform host and the security model. Security contexts and
// movies are opaque handles here; a record tells which generation's context it carries.
class ExternalInterfaceHost {
public:
    virtual ~ExternalInterfaceHost() = default;
    // Whether a container with script embeds the player.
    virtual bool available() const = 0;
    // The container's reply, or none (a host without a script-capable container).
    virtual std::optional<std::string> evaluate(const std::string& script) = 0;
    virtual std::optional<std::string> callOut(const std::string& request) = 0;
    virtual void announceCallback(const std::string& name) = 0;
    virtual void setInExternalCall(bool inCall) = 0;
    // Strict access of the registering record's security context to the existing record's.
    virtual bool canAccess(const ExternalCallback& from, const ExternalCallback& to) const = 0;
    // The script VM's compatibility settings ask script-VM callbacks to go with their movie.
    virtual bool removesScriptVmCallbacksOnUnload() const = 0;
};

// A function that movie code offered to the container under a name.
class ExternalCallback {
public:
    ExternalCallback(std::string name, const void* securityContext)
        : m_name(std::move(name)), m_securityContext(securityContext)
    {
    }
    virtual ~ExternalCallback() = default;

    const std::string& name() const { return m_name; }
    const void* securityContext() const { return m_securityContext; }
    virtual std::string invoke(const std::string& request) = 0;
    virtual bool isScriptVmCallback() const = 0;
    // The movie that registered a legacy callback; null for script-VM callbacks.
    virtual const void* movie() const { return nullptr; }
    // The flag byte of a script-VM callback.
    virtual bool removedWithMovie() const { return false; }
    // What a refused script-VM registration reports of the record's security context.
    virtual std::string url() const { return std::string(); }
    // A script-VM record whose registering content may replace any other's callback.
    virtual bool privileged() const { return false; }

private:
    friend class ExternalInterfaceRegistry;
    std::string m_name;
    const void* m_securityContext;
    std::unique_ptr<ExternalCallback> m_next;
};

// A callback registered by first-generation script: calls its function with the request text.
class LegacyExternalCallback : public ExternalCallback {
public:
    LegacyExternalCallback(LegacyContext& context, std::string name, const void* securityContext, ScriptObject* target,
                           const void* movie);
    std::string invoke(const std::string& request) override;
    bool isScriptVmCallback() const override { return false; }
    const void* movie() const override { return m_movie; }

private:
    LegacyContext& m_context;
    HeldScriptObject m_target;
    const void* m_movie;
};

// Raises the script error of a refused registration for script-VM callers.
class CallbackErrorReporter {
public:
    static constexpr int kCallbackAccessDenied = 2059;
    virtual ~CallbackErrorReporter() = default;
    virtual void raise(int errorCode, const std::string& existingUrl, const std::string& newUrl) = 0;
};

// The player's callbacks offered to the container, newest first. A registration that replaces
// one of the same name retires the old record; retired records are freed at the end of the frame.
class ExternalInterfaceRegistry {
public:
    explicit ExternalInterfaceRegistry(ExternalInterfaceHost& host) : m_host(host) {}
    ~ExternalInterfaceRegistry();

    bool available() const { return m_host.available(); }
    // What injectGlue has the container evaluate: the writers of the call format's values.
    static const char* bridgeScript();
    void injectGlue();
    bool glueInjected() const { return m_glueInjected; }
    // Null for an empty text or when access is refused.
    std::optional<std::string> evaluate(const std::string& script, bool accessAllowed);
    std::optional<std::string> callOut(const std::string& request, bool accessAllowed);

    bool add(std::unique_ptr<ExternalCallback> callback, CallbackErrorReporter* reporter);
    ExternalCallback* find(const std::string& name) const;
    std::size_t retiredCount() const;
    void removeForMovie(const void* movie);
    // The script VM goes: its callbacks, active and retired, go with it.
    void removeScriptVmCallbacks();
    void endFrame();

private:
    template <typename Goes>
    static void removeFrom(std::unique_ptr<ExternalCallback>& head, Goes goes);
    void destroyRetired();

    ExternalInterfaceHost& m_host;
    bool m_glueInjected = false;
    std::unique_ptr<ExternalCallback> m_callbacks;
    std::unique_ptr<ExternalCallback> m_retired;
};

// The legacy text helpers of the external-interface glue, on 8-bit text.
std::string escapeXmlText(const std::string& text);
// Replaces the five predefined references, one pass left to right; any other "&" stays.
std::string unescapeXmlText(const std::string& text);
// Line feed, carriage return and double quote become backslash sequences; nothing else changes.
std::string quoteForJavaScript(const std::string& text);

}  // namespace legacy
