// GroupSpecifier keeps each option as its hexadecimal text in a private string and joins them in
// a fixed order; the encodings themselves are GroupspecEncoding's.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureGroupSpecifierBodies.h"

#include "api/natives/net/GroupspecEncoding.h"
#include "api/natives/net/NetText.h"
#include "api/natives/net/ScriptCalls.h"

#include "display/ScriptPlayer.h"
#include "platform/host/darwin/Random.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/bytes/ByteArray.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"

#include <algorithm>
#include <string>

namespace api::playerApiFixtureGroupSpecifier {

using ClassId = PlayerApiFixtureBlock::ClassId;
using Encoding = GroupspecEncoding;

namespace {

constexpr int32_t kFirstVersion2Swf = 18;
constexpr uint32_t kUniqueSuffixBytes = 32;
constexpr int32_t kMaxSupportedVersion = 2;

enum OptionType : uint32_t {
    kRouting = 0x00,
    kMulticast = 0x01,
    kObjectReplication = 0x02,
    kPosting = 0x03,
    kPublishPasswordHash = 0x05,
    kPostingPasswordHash = 0x07,
    kBootstrapPeer = 0x0b,
    kServerChannel = 0x0c,
    kPeerToPeerDisabled = 0x0d,
    kName = 0x0e,
    kPublishPassword = 0x15,
    kPostingPassword = 0x17,
    kMemberUpdates = 0x1b,
    kMinimumVersion = 0x7f,
};

std::string textOf(vm::VMObject* self, const char* slot)
{
    return NetText::utf8Of(self->core()->atomToString(ScriptCalls::slot(self, slot)));
}

void setText(vm::VMObject* self, const char* slot, const std::string& text)
{
    ScriptCalls::setSlot(self, slot, NetText::stringOf(self->core(), text)->toAtom());
}

vm::String* stringOf(vm::MethodEnv* env, const std::string& text)
{
    return NetText::stringOf(env->core(), text);
}

int32_t flag(vm::VMObject* self, const char* slot)
{
    return textOf(self, slot).empty() ? 0 : 1;
}

vm::Atom setFlag(vm::VMObject* self, const char* slot, int32_t on, uint32_t type)
{
    setText(self, slot, on ? Encoding::option(type, "") : std::string());
    return vm::kUndefinedAtom;
}

// Raises the script error of a failed encoding.
std::string checked(const Encoding::Result& result, vm::MethodEnv* env)
{
    if (result.fault == Encoding::Fault::kNone)
        return result.hex;
    vm::Toplevel* toplevel = env->toplevel();
    const int32_t classId = result.fault == Encoding::Fault::kRange ? vm::kClassRangeError : vm::kClassArgumentError;
    vm::ClassClosure* errorClass = toplevel->getClass(classId);
    vm::Atom argv[2] = {errorClass->toAtom(), env->core()->internConstantString(result.message)->toAtom()};
    env->core()->throwAtom(errorClass->construct(1, argv));
}

Encoding::Port portOf(vm::Atom port, vm::VMCore* core)
{
    Encoding::Port out;
    out.given = !vm::atomIsNullOrUndefined(port);
    if (out.given) {
        out.truthy = core->atomToBoolean(port);
        out.value = core->atomToNumber(port);
    }
    return out;
}

std::string multicastAddress(vm::String* address, vm::Atom port, vm::String* source, vm::MethodEnv* env)
{
    const std::string sourceText = NetText::utf8Of(source);
    return checked(Encoding::multicastAddress(NetText::utf8Of(address), portOf(port, env->core()), source ? &sourceText : nullptr),
                   env);
}

void setPassword(vm::VMObject* self, vm::String* password, vm::String* salt, const char* authSlot, const char* hashSlot,
                 uint32_t authType, uint32_t hashType)
{
    const std::string passwordBytes = NetText::utf8Of(password);
    if (passwordBytes.empty()) {
        setText(self, hashSlot, "");
        setText(self, authSlot, "");
        return;
    }
    const std::string saltText = NetText::utf8Of(salt);
    setText(self, authSlot, Encoding::option(authType, Encoding::hexOf(passwordBytes)));
    setText(self, hashSlot, Encoding::option(hashType, Encoding::saltedSha256(salt ? &saltText : nullptr, passwordBytes)));
}

std::string withoutAuthorizations(vm::VMObject* self)
{
    std::string text = "G:";
    const int32_t version = self->core()->atomToInt32(ScriptCalls::slot(self, "m_minGroupspecVersion"));
    if (version > 1)
        text += Encoding::option(kMinimumVersion, Encoding::vlu(uint32_t(version)));
    for (const char* slot : {"m_routing", "m_multicast", "m_objectReplication", "m_posting", "m_publishAuthHash",
                             "m_postingAuthHash", "m_openServerChannel", "m_disablePeerToPeer", "m_tag", "m_unique",
                             "m_ipMulticastMemberUpdates"})
        text += textOf(self, slot);
    return text + "00" + textOf(self, "m_ipMulticastAddresses") + textOf(self, "m_bootstrapPeers");
}

std::string authorizationsOf(vm::VMObject* self)
{
    return textOf(self, "m_publishAuth") + textOf(self, "m_postingAuth");
}

} // namespace

vm::Atom Bodies::GroupSpecifier_construct(vm::VMObject* self, vm::String* name, vm::MethodEnv* env)
{
    if (!name || name->length() == 0) {
        vm::ClassClosure* errorClass = env->toplevel()->getClass(vm::kClassArgumentError);
        vm::Atom argv[2] = {errorClass->toAtom(), env->core()->internConstantString("Name can not be empty")->toAtom()};
        env->core()->throwAtom(errorClass->construct(1, argv));
    }
    setText(self, "m_tag", Encoding::option(kName, Encoding::hexOf(NetText::utf8Of(name))));
    setText(self, "m_unique", "");
    for (const char* slot : {"m_routing", "m_multicast", "m_objectReplication", "m_posting"})
        setText(self, slot, "");
    GroupSpecifier_setPublishPassword(self, nullptr, nullptr, env);
    GroupSpecifier_setPostingPassword(self, nullptr, nullptr, env);
    GroupSpecifier_clearIPMulticastAddresses(self, env);
    GroupSpecifier_clearBootstrapPeers(self, env);
    for (const char* slot : {"m_openServerChannel", "m_disablePeerToPeer", "m_ipMulticastMemberUpdates"})
        setText(self, slot, "");
    const int32_t version = GroupSpecifier_get_swfVersion(self, env) < kFirstVersion2Swf ? 1 : 2;
    ScriptCalls::setSlot(self, "m_minGroupspecVersion", env->core()->intToAtom(version));
    return vm::kUndefinedAtom;
}

int32_t Bodies::GroupSpecifier_get_routingEnabled(vm::VMObject* self, vm::MethodEnv*)
{
    return flag(self, "m_routing");
}

vm::Atom Bodies::GroupSpecifier_set_routingEnabled(vm::VMObject* self, int32_t value, vm::MethodEnv*)
{
    return setFlag(self, "m_routing", value, kRouting);
}

int32_t Bodies::GroupSpecifier_get_multicastEnabled(vm::VMObject* self, vm::MethodEnv*)
{
    return flag(self, "m_multicast");
}

vm::Atom Bodies::GroupSpecifier_set_multicastEnabled(vm::VMObject* self, int32_t value, vm::MethodEnv*)
{
    return setFlag(self, "m_multicast", value, kMulticast);
}

int32_t Bodies::GroupSpecifier_get_objectReplicationEnabled(vm::VMObject* self, vm::MethodEnv*)
{
    return flag(self, "m_objectReplication");
}

vm::Atom Bodies::GroupSpecifier_set_objectReplicationEnabled(vm::VMObject* self, int32_t value, vm::MethodEnv*)
{
    return setFlag(self, "m_objectReplication", value, kObjectReplication);
}

int32_t Bodies::GroupSpecifier_get_postingEnabled(vm::VMObject* self, vm::MethodEnv*)
{
    return flag(self, "m_posting");
}

vm::Atom Bodies::GroupSpecifier_set_postingEnabled(vm::VMObject* self, int32_t value, vm::MethodEnv*)
{
    return setFlag(self, "m_posting", value, kPosting);
}

int32_t Bodies::GroupSpecifier_get_serverChannelEnabled(vm::VMObject* self, vm::MethodEnv*)
{
    return flag(self, "m_openServerChannel");
}

vm::Atom Bodies::GroupSpecifier_set_serverChannelEnabled(vm::VMObject* self, int32_t value, vm::MethodEnv*)
{
    return setFlag(self, "m_openServerChannel", value, kServerChannel);
}

int32_t Bodies::GroupSpecifier_get_peerToPeerDisabled(vm::VMObject* self, vm::MethodEnv*)
{
    return flag(self, "m_disablePeerToPeer");
}

vm::Atom Bodies::GroupSpecifier_set_peerToPeerDisabled(vm::VMObject* self, int32_t value, vm::MethodEnv*)
{
    return setFlag(self, "m_disablePeerToPeer", value, kPeerToPeerDisabled);
}

int32_t Bodies::GroupSpecifier_get_ipMulticastMemberUpdatesEnabled(vm::VMObject* self, vm::MethodEnv*)
{
    return flag(self, "m_ipMulticastMemberUpdates");
}

vm::Atom Bodies::GroupSpecifier_set_ipMulticastMemberUpdatesEnabled(vm::VMObject* self, int32_t value, vm::MethodEnv*)
{
    return setFlag(self, "m_ipMulticastMemberUpdates", value, kMemberUpdates);
}

vm::Atom Bodies::GroupSpecifier_setPublishPassword(vm::VMObject* self, vm::String* password, vm::String* salt, vm::MethodEnv*)
{
    setPassword(self, password, salt, "m_publishAuth", "m_publishAuthHash", kPublishPassword, kPublishPasswordHash);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::GroupSpecifier_setPostingPassword(vm::VMObject* self, vm::String* password, vm::String* salt, vm::MethodEnv*)
{
    setPassword(self, password, salt, "m_postingAuth", "m_postingAuthHash", kPostingPassword, kPostingPasswordHash);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::GroupSpecifier_addIPMulticastAddress(vm::VMObject* self, vm::String* address, vm::Atom port, vm::String* source,
                                                      vm::MethodEnv* env)
{
    setText(self, "m_ipMulticastAddresses", textOf(self, "m_ipMulticastAddresses") + multicastAddress(address, port, source, env));
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::GroupSpecifier_addBootstrapPeer(vm::VMObject* self, vm::String* peerID, vm::MethodEnv*)
{
    setText(self, "m_bootstrapPeers", textOf(self, "m_bootstrapPeers") + Encoding::option(kBootstrapPeer, NetText::utf8Of(peerID)));
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::GroupSpecifier_clearIPMulticastAddresses(vm::VMObject* self, vm::MethodEnv*)
{
    setText(self, "m_ipMulticastAddresses", "");
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::GroupSpecifier_clearBootstrapPeers(vm::VMObject* self, vm::MethodEnv*)
{
    setText(self, "m_bootstrapPeers", "");
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::GroupSpecifier_makeUnique(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::String* random = GroupSpecifier_static_GetCryptoRandomString(nullptr, kUniqueSuffixBytes, env);
    setText(self, "m_unique", Encoding::option(kName, NetText::utf8Of(random)));
    return vm::kUndefinedAtom;
}

int32_t Bodies::GroupSpecifier_get_minGroupspecVersion(vm::VMObject* self, vm::MethodEnv* env)
{
    return env->core()->atomToInt32(ScriptCalls::slot(self, "m_minGroupspecVersion"));
}

vm::Atom Bodies::GroupSpecifier_set_minGroupspecVersion(vm::VMObject* self, int32_t version, vm::MethodEnv* env)
{
    ScriptCalls::setSlot(self, "m_minGroupspecVersion", env->core()->intToAtom(std::max(version, 1)));
    return vm::kUndefinedAtom;
}

vm::String* Bodies::GroupSpecifier_groupspecWithoutAuthorizations(vm::VMObject* self, vm::MethodEnv* env)
{
    return stringOf(env, withoutAuthorizations(self));
}

vm::String* Bodies::GroupSpecifier_groupspecExtras(vm::VMObject* self, vm::MethodEnv* env)
{
    return stringOf(env, textOf(self, "m_ipMulticastAddresses") + textOf(self, "m_bootstrapPeers"));
}

vm::String* Bodies::GroupSpecifier_authorizations(vm::VMObject* self, vm::MethodEnv* env)
{
    return stringOf(env, authorizationsOf(self));
}

vm::String* Bodies::GroupSpecifier_groupspecWithAuthorizations(vm::VMObject* self, vm::MethodEnv* env)
{
    return stringOf(env, withoutAuthorizations(self) + authorizationsOf(self));
}

vm::String* Bodies::GroupSpecifier_toString(vm::VMObject* self, vm::MethodEnv* env)
{
    return GroupSpecifier_groupspecWithAuthorizations(self, env);
}

int32_t Bodies::GroupSpecifier_static_get_maxSupportedGroupspecVersion(vm::VMObject*, vm::MethodEnv*)
{
    return kMaxSupportedVersion;
}

vm::String* Bodies::GroupSpecifier_static_encodePostingAuthorization(vm::VMObject*, vm::String* password, vm::MethodEnv* env)
{
    return stringOf(env, Encoding::option(kPostingPassword, Encoding::hexOf(NetText::utf8Of(password))));
}

vm::String* Bodies::GroupSpecifier_static_encodePublishAuthorization(vm::VMObject*, vm::String* password, vm::MethodEnv* env)
{
    return stringOf(env, Encoding::option(kPublishPassword, Encoding::hexOf(NetText::utf8Of(password))));
}

vm::String* Bodies::GroupSpecifier_static_encodeIPMulticastAddressSpec(vm::VMObject*, vm::String* address, vm::Atom port,
                                                                       vm::String* source, vm::MethodEnv* env)
{
    return stringOf(env, multicastAddress(address, port, source, env));
}

vm::String* Bodies::GroupSpecifier_static_encodeBootstrapPeerIDSpec(vm::VMObject*, vm::String* peerID, vm::MethodEnv* env)
{
    return stringOf(env, Encoding::option(kBootstrapPeer, NetText::utf8Of(peerID)));
}

// The content version of the calling code.
int32_t Bodies::GroupSpecifier_get_swfVersion(vm::VMObject*, vm::MethodEnv* env)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(env->toplevel());
    display::ScriptPlayer* movie = toplevel->currentMovie();
    if (!movie)
        toplevel->throwError(vm::kClassSecurityError, 2000);
    return movie->swfVersion();
}

vm::String* Bodies::GroupSpecifier_static_calcSHA256Digest(vm::VMObject*, vm::VMObject* data, vm::MethodEnv* env)
{
    vm::ByteArrayObject* bytes = vm::ByteArrayObject::fromAtom(data ? data->toAtom() : vm::kNullObjectAtom);
    if (!bytes)
        env->toplevel()->throwTypeError(1009);
    const vm::ByteArray& array = bytes->bytes();
    const std::string hex = Encoding::sha256Hex(std::string(reinterpret_cast<const char*>(array.data()), array.length()));
    return env->core()->internStringLatin1(hex.c_str());
}

vm::String* Bodies::GroupSpecifier_static_GetCryptoRandomString(vm::VMObject*, uint32_t length, vm::MethodEnv* env)
{
    if (length > kUniqueSuffixBytes)
        return nullptr;
    uint8_t bytes[kUniqueSuffixBytes];
    platform::darwin::arc4random_buf(bytes, length);
    return env->core()->internStringLatin1(Encoding::hexOf(bytes, length).c_str());
}

vm::Atom Bodies::GroupSpecifier_scriptInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::GroupSpecifier, {vm::BuiltinScript::objectClass(env)});
    return vm::kUndefinedAtom;
}

} // namespace api::playerApiFixtureGroupSpecifier
