#include "tests/api/natives/net/NetClassesFixture.h"

#include "PlayerApiFixtureBlock.h"

#include "api/natives/net/SocketObject.h"

#include "vm/bytes/ByteArray.h"
#include "vm/bytes/ByteArrayClass.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/types/Toplevel.h"

#include <gtest/gtest.h>

#include <string>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

// Certificates and signatures on a platform without secure sockets: empty certificates, a
// validator that keeps its settings and knows no result.
class CertificatesTest : public NetClassesTest {
protected:
    vm::ByteArrayObject* newBytes()
    {
        vm::Atom receiver = toplevel->getClass(vm::kClassByteArray)->toAtom();
        return static_cast<vm::ByteArrayObject*>(vm::atomPointer(toplevel->getClass(vm::kClassByteArray)->construct(0, &receiver)));
    }
};

TEST_F(CertificatesTest, AFreshCertificateHasNoFieldsAndItsNamesAreNull)
{
    vm::VMObject* certificate = make(Block::ClassId::X509Certificate);
    EXPECT_EQ(getText(certificate, "version"), "0");
    for (const char* name : {"serialNumber", "signatureAlgorithmOID", "signatureAlgorithmParams", "issuer", "validNotBefore",
                             "validNotAfter", "subject", "subjectPublicKeyAlgorithmOID", "subjectPublicKey", "issuerUniqueID",
                             "subjectUniqueID", "encoded"})
        EXPECT_EQ(getText(certificate, name), "null") << name;
    vm::VMObject* name = make(Block::ClassId::X500DistinguishedName);
    for (const char* part : {"commonName", "organizationName", "organizationalUnitName", "localityName", "stateOrProvinceName",
                             "countryName"})
        EXPECT_EQ(getText(name, part), "null") << part;
    EXPECT_EQ(invokeText(name, "toString"), "null");
}

TEST_F(CertificatesTest, ChainCertificatesAreRefusedSharedStorageFirst)
{
    // No SecureSocket can be made here; its natives live on the socket object every socket has.
    auto* socket = static_cast<SocketObject*>(make(Block::ClassId::Socket));
    EXPECT_EQ(socket->get_serverCertificate(), nullptr);
    vm::ByteArrayObject* bytes = newBytes();
    EXPECT_NE(errorOf([&] { socket->addBinaryChainBuildingCertificate(bytes, 1); }).find("#2004"), std::string::npos);
    EXPECT_TRUE(lastThrownIs(vm::kClassArgumentError));
    bytes->bytes().makeShareable();
    EXPECT_NE(errorOf([&] { socket->addBinaryChainBuildingCertificate(bytes, 1); }).find("#2004"), std::string::npos)
        << "shareable but held once";
    vm::ByteArray otherHolder(toplevel, bytes->bytes());
    EXPECT_NE(errorOf([&] { socket->addBinaryChainBuildingCertificate(bytes, 0); }).find("#3735"), std::string::npos);
}

TEST_F(CertificatesTest, TheValidatorKeepsItsSettingsAndKnowsNoResult)
{
    EXPECT_EQ(get(classObject(Block::ClassId::XMLSignatureValidator), "isSupported"), vm::kFalseAtom);
    vm::VMObject* validator = make(Block::ClassId::XMLSignatureValidator);
    EXPECT_EQ(getText(validator, "useSystemTrustStore"), "false");
    EXPECT_EQ(getText(validator, "revocationCheckSetting"), "null");
    EXPECT_EQ(getText(validator, "referencesValidationSetting"), "null");
    EXPECT_EQ(getText(validator, "uriDereferencer"), "null");
    set(validator, "revocationCheckSetting", str("sometimes"));
    set(validator, "useSystemTrustStore", vm::kTrueAtom);
    EXPECT_EQ(getText(validator, "revocationCheckSetting"), "sometimes") << "stored unchecked";
    EXPECT_EQ(getText(validator, "useSystemTrustStore"), "true");
    EXPECT_NE(errorOf([&] { set(validator, "uriDereferencer", make(Block::ClassId::X509Certificate)->toAtom()); }), "")
        << "only a dereferencer is one";

    listen(validator, {"complete", "error"});
    invoke(validator, "verify", {vm::kNullObjectAtom});
    for (const char* status : {"validityStatus", "identityStatus", "digestStatus", "referencesStatus"})
        EXPECT_EQ(getText(validator, status), "unknown") << status;
    for (const char* absent : {"signerCN", "signerDN", "signerTrustSettings", "signerExtendedKeyUsages"})
        EXPECT_EQ(getText(validator, absent), "null") << absent;
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(getText(classObject(Block::ClassId::skellan_security_CertificateStatus), "NOT_YET_VALID"), "notYetValid");
    EXPECT_EQ(getText(classObject(Block::ClassId::RevocationCheckSettings), "REQUIRED_IF_AVAILABLE"), "requiredIfInfoAvailable");
}

} // namespace
} // namespace api::testing
