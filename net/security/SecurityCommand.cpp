#include "net/security/SecurityCommand.h"

#include "net/security/IpAddress.h"
#include "net/security/SecurityContext.h"
#include "net/security/SecurityHost.h"

namespace net {

namespace {

bool isKeptInDomainText(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

std::string escapedDomainText(const std::string& text)
{
    std::string prefix;
    std::string rest = text;
    for (const char* scheme : {"http:", "https:"}) {
        if (text.rfind(scheme, 0) == 0) {
            prefix = scheme;
            rest = text.substr(prefix.size());
        }
    }
    IpAddress address;
    if (address.parse(rest, true) && address.family == IpAddress::ipv6)
        return prefix + address.toString();
    static const char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : rest) {
        if (isKeptInDomainText(c)) {
            prefix += char(c);
        } else {
            prefix += '%';
            prefix += kHex[c >> 4];
            prefix += kHex[c & 15];
        }
    }
    return prefix;
}

void allowDomains(SecurityCommand& command, SecurityContext* effective)
{
    command.result = {SecurityValue::boolean, false, 0, {}};
    if (!effective || !effective->exactDomain)
        return;
    bool insecure = command.type == SecurityCommand::allowInsecureDomain
                    || (!effective->exactDomain->trusted && effective->swfVersion < 7);
    bool anyText = false;
    for (const SecurityValue& argument : command.arguments) {
        if (argument.kind != SecurityValue::text)
            continue;
        anyText = true;
        if (argument.string == "*") {
            effective->addAllowAny(insecure);
            continue;
        }
        std::string domain = argument.string;
        bareDomainToUrl(domain);
        UrlResolution url;
        url.set(domain);
        if (effective->swfVersion <= 7) {
            effective->exactDomain->addAllowEntry(url, insecure);
            if (effective->superDomain)
                effective->superDomain->addAllowEntry(url, insecure);
        } else {
            effective->addAllowEntry(url, insecure);
        }
    }
    command.result.flag = anyText;
}

} // namespace

void executeSecurityCommand(SecurityCommand& command)
{
    SecurityHost& player = *command.player;
    SecurityContext* effective = player.effectiveContext();
    SecurityContext* current = player.currentContext();
    bool trusted = current && current->hasTrustedDomain();
    bool hasArgument = !command.arguments.empty();
    command.result = SecurityValue();
    switch (command.type) {
    case SecurityCommand::allowDomain:
    case SecurityCommand::allowInsecureDomain:
        allowDomains(command, effective);
        return;
    case SecurityCommand::loadPolicyFile: {
        bool loads = effective && hasArgument && command.arguments[0].kind == SecurityValue::text && !command.arguments[0].string.empty();
        if (loads) {
            std::string url = command.arguments[0].string;
            bareDomainToUrl(url);
            player.loadPolicyFile(*effective, url);
        }
        command.result = {SecurityValue::boolean, loads, 0, {}};
        return;
    }
    case SecurityCommand::privilegedQuery:
        // Both forms of the privileged query answer undefined on this platform.
        if (trusted && hasArgument)
            command.result.kind = SecurityValue::undefined;
        return;
    case SecurityCommand::domainText:
        if (trusted && hasArgument && command.arguments[0].kind == SecurityValue::text)
            command.result = SecurityValue::ofText(escapedDomainText(command.arguments[0].string));
        return;
    case SecurityCommand::sandboxTypeText:
        if (current)
            command.result = SecurityValue::ofText(current->sandboxTypeName() ? current->sandboxTypeName() : "");
        return;
    default:
        return;
    }
}

} // namespace net
