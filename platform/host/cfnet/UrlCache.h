#pragma once

#include "platform/host/cfnet/HttpResponseHead.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace platform::cfnet {

// The process's one response cache, in memory only (nothing of it reaches the disk). It keeps
// answers to GET requests by the rules of HTTP caching for a private cache: an answer is given
// again while fresh, and once stale only after its server has confirmed it through a
// conditional request. The least recently used answers go first when it is full.
class UrlCache
{
public:
    static constexpr size_t kMemoryCapacity = 4u << 20;
    // A larger answer would push out most of the others.
    static constexpr size_t kLargestEntry = kMemoryCapacity / 20;

    struct Response
    {
        int32_t status = 0;
        HttpFields fields;
        std::string body;
        std::string finalUrl;
    };

    struct Match
    {
        // May be answered without asking the server.
        bool fresh = false;
        Response response;
        // What asks the server whether a stale answer still holds: If-None-Match,
        // If-Modified-Since. Empty when it has no validator.
        HttpFields validators;
    };

    static UrlCache& shared();

    // Whether a private cache may keep this answer to a GET with these request headers.
    static bool storable(int32_t status, const HttpFields& requestHeaders, const HttpFields& responseFields);

    // The answer kept for a GET of url whose request headers match those it was kept for.
    std::optional<Match> find(const std::string& url, const HttpFields& requestHeaders);
    // Keeps a response heard at receivedAt (the clock's monotonic reading) when storable,
    // replacing the one kept for the URL.
    void store(const std::string& url, const HttpFields& requestHeaders, Response response, uint64_t receivedAt);
    // The kept answer, its fields updated by a "304 Not Modified" heard at receivedAt and fresh
    // from then; none when nothing is kept for the URL any longer.
    std::optional<Response> revalidated(const std::string& url, const HttpFields& notModifiedFields, uint64_t receivedAt);
    // A request that changes what the URL names makes its kept answer void.
    void remove(const std::string& url);

private:
    struct Entry
    {
        std::string key;
        Response response;
        // The request headers the answer varies by, with the values it was kept for.
        HttpFields varies;
        uint64_t receivedAt = 0;
        // Seconds.
        double lifetime = 0;
        double ageWhenReceived = 0;
        size_t bytes = 0;
    };
    using Entries = std::list<Entry>;

    static std::string keyOf(const std::string& url);
    void drop(Entries::iterator entry);
    void evict();

    mutable std::mutex lock_;
    Entries entries_;
    std::unordered_map<std::string, Entries::iterator> byKey_;
    size_t bytes_ = 0;
};

} // namespace platform::cfnet
