// rtmfp-kat [VECTORS_DIR]: checks SHA-256, HMAC-SHA-256 and AES-CBC against the published
// known-answer files (the folder of Debian's python3-cryptography-vectors by default). Prints one
// line per file and exits 1 when any answer differs or a file cannot be read.
#include "net/rtmfp/RtmfpAesCipher.h"
#include "net/rtmfp/RtmfpBuffer.h"
#include "net/rtmfp/RtmfpSha256.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes hex(const std::string& text)
{
    net::RtmfpBuffer b;
    if (!b.appendHex(text.c_str()))
        return {};
    return {b.data(), b.data() + b.length()};
}

// The files are records of "NAME = value" lines separated by blank lines; "[SECTION]" lines
// switch the section.
template<typename Check> bool eachRecord(const std::string& path, Check check, int& passed, int& failed)
{
    std::ifstream in(path);
    if (!in)
        return false;
    std::map<std::string, std::string> record;
    std::string section, line;
    auto flush = [&] {
        if (!record.empty())
            (check(section, record) ? passed : failed) += 1;
        record.clear();
    };
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty()) {
            flush();
            continue;
        }
        if (line[0] == '#')
            continue;
        if (line[0] == '[') {
            flush();
            section = line;
            continue;
        }
        size_t eq = line.find(" = ");
        if (eq != std::string::npos)
            record[line.substr(0, eq)] = line.substr(eq + 3);
    }
    flush();
    return true;
}

bool report(const std::string& name, bool read, int passed, int failed)
{
    if (!read) {
        std::printf("%s: cannot be read\n", name.c_str());
        return false;
    }
    std::printf("%s: %d passed, %d failed\n", name.c_str(), passed, failed);
    return failed == 0 && passed > 0;
}

bool checkDigests(const std::string& dir, const std::string& file)
{
    int passed = 0, failed = 0;
    bool read = eachRecord(
        dir + "/hashes/SHA2/" + file,
        [](const std::string&, std::map<std::string, std::string>& r) {
            if (!r.count("Len") || !r.count("MD"))
                return true;
            Bytes message = std::stoul(r["Len"]) ? hex(r["Msg"]) : Bytes();
            uint8_t digest[32];
            return net::sha256(message.data(), message.size(), digest) && Bytes(digest, digest + 32) == hex(r["MD"]);
        },
        passed, failed);
    return report(file, read, passed, failed);
}

bool checkMacs(const std::string& dir)
{
    int passed = 0, failed = 0;
    bool read = eachRecord(
        dir + "/HMAC/rfc-4231-sha256.txt",
        [](const std::string&, std::map<std::string, std::string>& r) {
            Bytes key = hex(r["Key"]), message = hex(r["Msg"]), expected = hex(r["MD"]);
            uint8_t mac[32];
            return net::hmacSha256(key.data(), key.size(), message.data(), message.size(), mac) &&
                   Bytes(mac, mac + expected.size()) == expected;
        },
        passed, failed);
    return report("rfc-4231-sha256.txt", read, passed, failed);
}

bool checkCiphers(const std::string& dir, const std::string& file)
{
    int passed = 0, failed = 0;
    bool read = eachRecord(
        dir + "/ciphers/AES/CBC/" + file,
        [](const std::string& section, std::map<std::string, std::string>& r) {
            Bytes key = hex(r["KEY"]), iv = hex(r["IV"]), plain = hex(r["PLAINTEXT"]), cipher = hex(r["CIPHERTEXT"]);
            if (iv.size() != 16 || plain.size() != cipher.size() || plain.size() % 16)
                return false;
            net::RtmfpAesCipher aes;
            bool decrypt = section == "[DECRYPT]";
            if (!aes.setKey(key.data(), static_cast<unsigned>(key.size() / 8 - 2), decrypt))
                return false;
            Bytes out(plain.size());
            if (decrypt)
                return aes.cbcDecrypt(iv.data(), cipher.data(), cipher.size() / 16, out.data()) && out == plain;
            return aes.cbcEncrypt(iv.data(), plain.data(), plain.size() / 16, out.data()) && out == cipher;
        },
        passed, failed);
    return report(file, read, passed, failed);
}

} // namespace

int main(int argc, char** argv)
{
    std::string dir = argc > 1 ? argv[1] : "/usr/lib/python3/dist-packages/cryptography_vectors";
    bool ok = checkDigests(dir, "SHA256ShortMsg.rsp") & checkDigests(dir, "SHA256LongMsg.rsp") & checkMacs(dir);
    for (const char* kind : {"MMT", "GFSbox", "KeySbox", "VarKey", "VarTxt"}) {
        for (const char* bits : {"128", "192", "256"})
            ok &= checkCiphers(dir, std::string("CBC") + kind + bits + ".rsp");
    }
    return ok ? 0 : 1;
}
