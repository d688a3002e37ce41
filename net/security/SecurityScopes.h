#pragma once

namespace net {

class SecurityContext;
class SecurityHost;

// Runs a call as another context and restores the player's current and effective contexts on
// leaving. Scopes nest strictly.
class SecurityContextScope {
public:
    SecurityContextScope(SecurityHost& player, SecurityContext* context);
    ~SecurityContextScope();
    SecurityContextScope(const SecurityContextScope&) = delete;
    SecurityContextScope& operator=(const SecurityContextScope&) = delete;

    bool active() const { return active_; }

private:
    SecurityHost& player_;
    SecurityContext* previousCurrent_ = nullptr;
    SecurityContext* previousEffective_ = nullptr;
    bool active_ = false;
};

// Sets the violation-report switch for the scope.
class SecurityReportScope {
public:
    SecurityReportScope(SecurityHost& player, bool on);
    ~SecurityReportScope();
    SecurityReportScope(const SecurityReportScope&) = delete;
    SecurityReportScope& operator=(const SecurityReportScope&) = delete;

private:
    SecurityHost& player_;
    bool previous_;
};

// Sets the local-access notice switch for the scope.
class LocalAccessNoticeScope {
public:
    LocalAccessNoticeScope(SecurityHost& player, bool on);
    ~LocalAccessNoticeScope();
    LocalAccessNoticeScope(const LocalAccessNoticeScope&) = delete;
    LocalAccessNoticeScope& operator=(const LocalAccessNoticeScope&) = delete;

private:
    SecurityHost& player_;
    bool previous_;
};

class NullSecurityContextScope {
public:
    explicit NullSecurityContextScope(SecurityHost& player);
    ~NullSecurityContextScope();
    NullSecurityContextScope(const NullSecurityContextScope&) = delete;
    NullSecurityContextScope& operator=(const NullSecurityContextScope&) = delete;

private:
    SecurityHost& player_;
    SecurityContext* previousCurrent_;
    SecurityContext* previousEffective_;
};

// Runs as the runtime's own context on a fresh execution record.
class RuntimeScope {
public:
    RuntimeScope(SecurityHost& player, SecurityContext* runtimeContext);
    ~RuntimeScope();
    RuntimeScope(const RuntimeScope&) = delete;
    RuntimeScope& operator=(const RuntimeScope&) = delete;

private:
    SecurityContextScope context_;
    SecurityHost& player_;
};

} // namespace net
