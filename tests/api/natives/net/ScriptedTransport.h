#pragma once

#include "api/natives/net/URLTransport.h"

#include <memory>
#include <string>
#include <vector>

namespace api::testing {

// A transport whose loads the test drives: the bytes, statuses and failures come in the chunks
// the test chooses.
class ScriptedTransport final : public URLTransport {
public:
    class Load final : public URLTransportLoad {
    public:
        Load(ScriptedTransport& owner, URLTransportClient& client) : owner_(owner), client_(client) { owner_.current = this; }
        ~Load() override
        {
            if (owner_.current == this)
                owner_.current = nullptr;
            ++owner_.stopped;
        }
        URLTransportClient& client() { return client_; }

    private:
        ScriptedTransport& owner_;
        URLTransportClient& client_;
    };

    std::unique_ptr<URLTransportLoad> start(const URLTransportRequest& request, URLTransportClient& client) override
    {
        requests.push_back(request);
        return std::make_unique<Load>(*this, client);
    }

    void open() { current->client().opened(); }
    void send(const std::string& bytes, uint64_t total)
    {
        current->client().received(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), total);
    }
    void send(const std::vector<uint8_t>& bytes, uint64_t total) { current->client().received(bytes.data(), bytes.size(), total); }
    void status(int32_t code, const std::string& responseUrl = "") { current->client().response(code, {}, responseUrl); }
    void finish(bool failed) { current->client().finished(failed); }

    std::vector<URLTransportRequest> requests;
    Load* current = nullptr;
    int stopped = 0;
};

} // namespace api::testing
