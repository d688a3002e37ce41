#pragma once

#include "platform/host/security/Keychain.h"
#include "platform/host/testing/Recorder.h"

#include <map>
#include <mutex>

namespace platform::host::testing {

// A keychain in memory that installs itself while it lives. Each call is recorded as "add",
// "copyMatching", "update" or "delete" with the group, the account and, for values, their
// SHA-256 in hexadecimal: values never reach the record. A status set for an operation answers
// its next calls instead of the store until cleared.
class InMemoryKeychain final : public sec::Keychain
{
public:
    InMemoryKeychain();
    ~InMemoryKeychain() override;

    sec::OSStatus add(const sec::SecItemAttributes& attributes) override;
    sec::OSStatus copyMatching(const sec::SecItemAttributes& query, std::vector<uint8_t>* result) override;
    sec::OSStatus update(const sec::SecItemAttributes& query, const sec::SecItemAttributes& changes) override;
    sec::OSStatus remove(const sec::SecItemAttributes& query) override;

    void failWith(const std::string& operation, sec::OSStatus status);
    void clearFailures();
    size_t itemCount() const;
    const Recorder& calls() const { return calls_; }

    static std::string sha256Hex(const std::vector<uint8_t>& bytes);

private:
    bool injected(const std::string& operation, sec::OSStatus& status);
    void record(const std::string& operation, const sec::SecItemAttributes& attributes, const std::vector<uint8_t>* value);

    mutable std::mutex mutex_;
    std::vector<sec::SecItemAttributes> items_;
    std::map<std::string, sec::OSStatus> failures_;
    Recorder calls_;
};

} // namespace platform::host::testing
