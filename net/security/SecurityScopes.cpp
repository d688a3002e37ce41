#include "net/security/SecurityScopes.h"

#include "net/security/SecurityContext.h"
#include "net/security/SecurityHost.h"

namespace net {

SecurityContextScope::SecurityContextScope(SecurityHost& player, SecurityContext* context)
    : player_(player)
{
    SecurityContext* current = player.currentContext();
    if (!context || context == current || (context->implicit && current))
        return;
    SecurityContext* effective = context;
    if (context->isClone && !player.suppressesContextSwitch() && current) {
        if (current->securityDomain() == context->securityDomain()) {
            if (current->swfVersion > 6)
                return;
            effective = current;
        }
    }
    previousCurrent_ = current;
    previousEffective_ = player.effectiveContext();
    player.setCurrentContexts(context, effective);
    active_ = true;
}

SecurityContextScope::~SecurityContextScope()
{
    if (active_)
        player_.setCurrentContexts(previousCurrent_, previousEffective_);
}

SecurityReportScope::SecurityReportScope(SecurityHost& player, bool on)
    : player_(player)
    , previous_(player.violationReports())
{
    player.setViolationReports(on);
}

SecurityReportScope::~SecurityReportScope() { player_.setViolationReports(previous_); }

LocalAccessNoticeScope::LocalAccessNoticeScope(SecurityHost& player, bool on)
    : player_(player)
    , previous_(player.localAccessNotices())
{
    player.setLocalAccessNotices(on);
}

LocalAccessNoticeScope::~LocalAccessNoticeScope() { player_.setLocalAccessNotices(previous_); }

NullSecurityContextScope::NullSecurityContextScope(SecurityHost& player)
    : player_(player)
    , previousCurrent_(player.currentContext())
    , previousEffective_(player.effectiveContext())
{
    player.setCurrentContexts(nullptr, previousEffective_);
}

NullSecurityContextScope::~NullSecurityContextScope() { player_.setCurrentContexts(previousCurrent_, previousEffective_); }

RuntimeScope::RuntimeScope(SecurityHost& player, SecurityContext* runtimeContext)
    : context_(player, runtimeContext)
    , player_(player)
{
    player.pushExecutionRecord();
}

RuntimeScope::~RuntimeScope() { player_.popExecutionRecord(); }

} // namespace net
