// EncryptedLocalStore.setItem and getItem of 4 KB from script, through the keychain's sealed
// items file, against the floor of the same work done bare in one binary: one AES-256-GCM seal
// and open of the bytes with OpenSSL EVP, a write, fsync and rename of the file, and a read back.
// The goal is within 2x of bare.
#include "bench/api/ScriptBenchSession.h"
#include "bench/storage/ApplicationServices.h"

#include "api/natives/system/PlatformFactory.h"
#include "platform/host/core/Container.h"
#include "platform/ios/app/KeychainStore.h"
#include "platform/ios/base/PlatformFileAccess.h"

#include "player/core/script/PermissionHost.h"

#include "vm/bytes/ByteArray.h"
#include "vm/bytes/ByteArrayClass.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/objects/ClassClosure.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace {

constexpr size_t kItemBytes = 4096;

class Granting final : public player::PermissionHost {
public:
    std::optional<std::string> checkPermission(const std::string&, player::SecurityContext*) override { return std::nullopt; }
};

class KeychainFactory final : public api::PlatformFactory {
public:
    std::unique_ptr<api::EncryptedLocalStoreBackend> makeEncryptedLocalStore() override { return std::make_unique<platform::KeychainStore>(); }
    std::unique_ptr<api::FileAccess> makeFileAccess() override { return std::make_unique<platform::PlatformFileAccess>(); }
};

std::string freshFolder()
{
    char pattern[] = "/var/tmp/ravelmoor-els-bench-XXXXXX";
    return mkdtemp(pattern);
}

void BM_ScriptSetAndGetItem(benchmark::State& state)
{
    const std::string root = freshFolder();
    {
        platform::host::Container container(root);
        const platform::host::Container* previous = platform::host::Container::current();
        platform::host::Container::setCurrent(&container);
        bench::Session session;
        bench::ApplicationServices services;
        Granting permissions;
        KeychainFactory factory;
        session.core->systemServices = &services;
        session.core->permissionHost = &permissions;
        session.player->platformFactory = &factory;
        auto* store = static_cast<vm::ClassClosure*>(vm::atomPointer(session.definition("skellan.data.EncryptedLocalStore")));
        vm::Atom setItem = session.toplevel->getPublicProperty(store->toAtom(), session.core->internStringLatin1("setItem"));
        vm::Atom getItem = session.toplevel->getPublicProperty(store->toAtom(), session.core->internStringLatin1("getItem"));
        vm::ByteArrayObject* data =
            static_cast<vm::ByteArrayClass*>(session.toplevel->getClass(vm::kClassByteArray))->newByteArray();
        std::vector<uint8_t> bytes(kItemBytes, 0x5a);
        data->bytes().write(bytes.data(), uint32_t(bytes.size()));
        vm::Atom name = session.core->internStringLatin1("token")->toAtom();
        for (auto _ : state) {
            vm::Atom setArgs[3] = {store->toAtom(), name, data->toAtom()};
            session.toplevel->callValue(setItem, 2, setArgs);
            vm::Atom getArgs[2] = {store->toAtom(), name};
            benchmark::DoNotOptimize(session.toplevel->callValue(getItem, 1, getArgs));
        }
        session.player->platformFactory = nullptr;
        platform::host::Container::setCurrent(previous);
    }
    std::filesystem::remove_all(root);
    state.SetBytesProcessed(int64_t(state.iterations() * kItemBytes));
}
BENCHMARK(BM_ScriptSetAndGetItem)->Unit(benchmark::kMicrosecond);

void BM_BareSealWriteRenameOpen(benchmark::State& state)
{
    const std::string root = freshFolder();
    const std::string path = root + "/items", temporary = root + "/items.new";
    unsigned char key[32], nonce[12], tag[16];
    RAND_bytes(key, sizeof key);
    std::vector<uint8_t> plain(kItemBytes, 0x5a), sealed(kItemBytes), opened(kItemBytes), read(kItemBytes);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int length = 0;
    for (auto _ : state) {
        RAND_bytes(nonce, sizeof nonce);
        EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key, nonce);
        EVP_EncryptUpdate(ctx, sealed.data(), &length, plain.data(), int(plain.size()));
        EVP_EncryptFinal_ex(ctx, sealed.data() + length, &length);
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, sizeof tag, tag);
        int out = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        benchmark::DoNotOptimize(write(out, sealed.data(), sealed.size()));
        fsync(out);
        close(out);
        rename(temporary.c_str(), path.c_str());
        int in = open(path.c_str(), O_RDONLY);
        benchmark::DoNotOptimize(::read(in, read.data(), read.size()));
        close(in);
        EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key, nonce);
        EVP_DecryptUpdate(ctx, opened.data(), &length, read.data(), int(read.size()));
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, sizeof tag, tag);
        benchmark::DoNotOptimize(EVP_DecryptFinal_ex(ctx, opened.data() + length, &length));
    }
    EVP_CIPHER_CTX_free(ctx);
    std::filesystem::remove_all(root);
    state.SetBytesProcessed(int64_t(state.iterations() * kItemBytes));
}
BENCHMARK(BM_BareSealWriteRenameOpen)->Unit(benchmark::kMicrosecond);

} // namespace
