#include "diagnostics/SettingsManager.h"

#include "legacy/LegacyContext.h"
#include "legacy/LegacyValueConversion.h"
#include "legacy/ScriptObject.h"

namespace diag {

using legacy::LegacyContext;
using legacy::ScriptAtom;
using legacy::ScriptObject;

namespace {

constexpr const char* kGlobalDomain = "*";

}  // namespace

SettingsManager::SettingsManager(LegacyContext& context, bool debuggerSupport)
    : m_context(context), m_debuggerSupport(debuggerSupport)
{
}

ScriptObject* SettingsManager::settings(bool create)
{
    if (!m_root) {
        if (!create)
            return nullptr;
        m_root = m_context.newObject();
    }
    ScriptObject* domain = LegacyContext::asObject(m_root->getMember(kGlobalDomain));
    if (!domain && create) {
        domain = m_context.newObject();
        m_root->setMemberByName(kGlobalDomain, LegacyContext::objectAtom(domain));
    }
    return domain;
}

void SettingsManager::installDefaults()
{
    ScriptObject* store = settings(true);
    auto defaultValue = [&](const char* name, ScriptAtom value) {
        if (!store->findSlot(m_context.internUtf8Name(name)))
            store->setMemberByName(name, value);
    };
    ScriptAtom empty = m_context.makeString(u"");
    defaultValue("gain", m_context.makeNumber(50));
    defaultValue("echosuppression", ScriptAtom::makeBool(false));
    defaultValue("defaultmicrophone", empty);
    defaultValue("defaultcamera", empty);
    defaultValue("defaultklimit", m_context.makeNumber(100));
    defaultValue("defaultalways", ScriptAtom::makeBool(false));
    defaultValue("crossdomainAllow", ScriptAtom::makeBool(false));
    defaultValue("crossdomainAlways", ScriptAtom::makeBool(false));
    defaultValue("secureCrossDomainCacheSize", m_context.makeNumber(-1));
    defaultValue("allowThirdPartyLSOAccess", ScriptAtom::makeBool(true));
    if (!store->findSlot(m_context.internUtf8Name("trustedPaths")))
        store->setMemberByName("trustedPaths", LegacyContext::objectAtom(m_context.newObject()));
    defaultValue("safefullscreen", ScriptAtom::makeBool(false));
    defaultValue("disallowP2PUplink", ScriptAtom::makeBool(false));
    if (m_debuggerSupport) {
        defaultValue("debuggerLocalhost", ScriptAtom::makeBool(true));
        defaultValue("debuggerMachine", empty);
        defaultValue("debuggerDontShow", ScriptAtom::makeBool(true));
    }
    defaultValue("disableOpenGLES2", ScriptAtom::makeBool(false));
}

ScriptAtom SettingsManager::getValue(const char* name)
{
    installDefaults();
    legacy::ScriptSlot* slot = settings(true)->findSlot(m_context.internUtf8Name(name));
    return slot ? slot->value : ScriptAtom::undefined();
}

std::u16string SettingsManager::getString(const char* name)
{
    return m_context.toText(getValue(name));
}

std::int32_t SettingsManager::getInt(const char* name)
{
    return legacy::legacyNumberToInteger(m_context.toNumber(getValue(name)));
}

bool SettingsManager::getBool(const char* name)
{
    return m_context.toBoolean(getValue(name));
}

void SettingsManager::setValue(const char* name, ScriptAtom value)
{
    settings(true)->setMemberByName(name, value);
}

void SettingsManager::setDouble(const char* name, double value)
{
    setValue(name, m_context.makeNumber(value));
}

void SettingsManager::setInt(const char* name, std::int32_t value)
{
    setValue(name, m_context.makeNumber(value));
}

void SettingsManager::setBool(const char* name, bool value)
{
    setValue(name, ScriptAtom::makeBool(value));
}

}  // namespace diag
