#pragma once

#include "player/core/NetworkServices.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace player {

class CTFileManager;
class PolicyFileManager;

// Scheme family, host, port and path of a URL, resolved against a base when one is given: the
// reading the stand-in networking side and its test double share.
void resolveUrlText(const std::string& text, const UrlResolution* base, UrlResolution& out);
// A local path as a file URL; texts that already carry a scheme stay as they are.
void resolvePathText(const std::string& path, UrlResolution& out);
// Every line is "Name: value".
bool validHeaderText(const std::string& headers);
// The canonical text of an IPv4 or bracketed IPv6 literal; false for a host name.
bool canonicalIpLiteral(const std::string& host, std::string& canonical);

// The networking side until the real one lands: local files only, read in chunks. A load makes
// its receiving movie through the player's factories and hears its events from pump().
class LocalUrlStreams final : public NetworkServices
{
public:
    static constexpr size_t kDefaultChunkSize = 64 * 1024;

    LocalUrlStreams(CorePlayer& player, CTFileManager& files, size_t chunkSize = kDefaultChunkSize);
    ~LocalUrlStreams() override;
    LocalUrlStreams(const LocalUrlStreams&) = delete;
    LocalUrlStreams& operator=(const LocalUrlStreams&) = delete;

    void resolve(const std::string& text, const UrlResolution* base, UrlResolution& out) override;
    void resolvePath(const std::string& path, UrlResolution& out) override { resolvePathText(path, out); }
    URLStream* startStream(URLStreamStart start) override;
    bool validHeaderLines(const std::string& headers) override;
    // Checks go to the player's policy files; without them every check that needs one is refused.
    void requestPolicyFile(std::unique_ptr<PolicyCheckRequest> check) override;
    void setPolicyFiles(PolicyFileManager* policyFiles) { policyFiles_ = policyFiles; }
    bool canonicalIpHost(const std::string& host, std::string& canonical) override;
    std::vector<std::string> mountedVolumes() override { return {}; }

    // Opens new streams and hands every open one its next chunk; finished streams report and
    // go. Answers whether a stream is still open.
    bool pump();
    size_t openStreamCount() const { return streams_.size(); }

private:
    class FileStream;
    display::ScriptPlayer* makeConsumer(const URLStreamStart& start);

    CorePlayer& player_;
    CTFileManager& files_;
    size_t chunkSize_;
    std::vector<std::unique_ptr<FileStream>> streams_;
    PolicyFileManager* policyFiles_ = nullptr;
};

} // namespace player
