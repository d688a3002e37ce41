#include "platform/host/cfnet/UrlCache.h"

#include "platform/host/core/Clock.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace platform::cfnet {

namespace {

// A guessed lifetime (from Last-Modified alone) never runs past a day.
constexpr double kLongestGuessedLifetime = 24 * 3600;

bool sameName(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string trimmed(const std::string& text)
{
    const size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return std::string();
    return text.substr(begin, text.find_last_not_of(" \t") + 1 - begin);
}

// Every value of the named field, joined as one list; none when the field is absent.
std::optional<std::string> fieldOf(const HttpFields& fields, const std::string& name)
{
    std::optional<std::string> joined;
    for (const auto& [field, value] : fields) {
        if (!sameName(field, name))
            continue;
        joined = joined ? *joined + ", " + value : value;
    }
    return joined;
}

std::vector<std::string> listOf(const std::string& text)
{
    std::vector<std::string> items;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t comma = std::min(text.find(',', start), text.size());
        if (std::string item = trimmed(text.substr(start, comma - start)); !item.empty())
            items.push_back(std::move(item));
        start = comma + 1;
    }
    return items;
}

// Whole seconds; a value that is not a plain number counts as none.
std::optional<double> secondsOf(std::string text)
{
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    if (text.empty() || text.size() > 10 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return double(std::stoll(text));
}

struct Directives
{
    bool noStore = false;
    bool noCache = false;
    std::optional<double> maxAge;
};

Directives directivesOf(const HttpFields& fields)
{
    Directives directives;
    for (const std::string& item : listOf(fieldOf(fields, "Cache-Control").value_or(std::string()))) {
        const size_t equals = item.find('=');
        const std::string name = trimmed(item.substr(0, equals));
        if (sameName(name, "no-store"))
            directives.noStore = true;
        else if (sameName(name, "no-cache"))
            directives.noCache = true;
        else if (sameName(name, "max-age"))
            directives.maxAge = equals == std::string::npos ? std::optional<double>(0) : secondsOf(trimmed(item.substr(equals + 1)));
    }
    return directives;
}

std::optional<double> dateOf(const HttpFields& fields, const char* name)
{
    const std::optional<std::string> text = fieldOf(fields, name);
    if (!text)
        return std::nullopt;
    const time_t when = curl_getdate(text->c_str(), nullptr);
    return when == -1 ? std::nullopt : std::optional<double>(double(when));
}

// How long an answer stays fresh from its making, in seconds.
double lifetimeOf(const HttpFields& fields)
{
    const Directives directives = directivesOf(fields);
    if (directives.noCache)
        return 0;
    if (directives.maxAge)
        return *directives.maxAge;
    const double made = dateOf(fields, "Date").value_or(double(host::Clock::current().wallNanoseconds()) / 1e9);
    if (fieldOf(fields, "Expires")) {
        // An Expires that cannot be read means "already expired".
        const std::optional<double> expires = dateOf(fields, "Expires");
        return expires ? std::max(0.0, *expires - made) : 0;
    }
    if (const std::optional<double> modified = dateOf(fields, "Last-Modified"))
        return std::clamp((made - *modified) / 10, 0.0, kLongestGuessedLifetime);
    return 0;
}

HttpFields validatorsOf(const HttpFields& fields)
{
    HttpFields validators;
    if (std::optional<std::string> tag = fieldOf(fields, "ETag"))
        validators.emplace_back("If-None-Match", *tag);
    if (std::optional<std::string> modified = fieldOf(fields, "Last-Modified"))
        validators.emplace_back("If-Modified-Since", *modified);
    return validators;
}

HttpFields variesOf(const HttpFields& requestHeaders, const HttpFields& responseFields)
{
    HttpFields varies;
    for (const std::string& name : listOf(fieldOf(responseFields, "Vary").value_or(std::string())))
        varies.emplace_back(name, fieldOf(requestHeaders, name).value_or(std::string()));
    return varies;
}

double ageOf(const HttpFields& fields)
{
    return secondsOf(fieldOf(fields, "Age").value_or(std::string())).value_or(0);
}

bool asksServer(const HttpFields& requestHeaders)
{
    const std::optional<std::string> pragma = fieldOf(requestHeaders, "Pragma");
    return directivesOf(requestHeaders).noCache || (pragma && sameName(trimmed(*pragma), "no-cache"));
}

} // namespace

UrlCache& UrlCache::shared()
{
    static UrlCache cache;
    return cache;
}

bool UrlCache::storable(int32_t status, const HttpFields& requestHeaders, const HttpFields& responseFields)
{
    // The answers HTTP lets a cache keep by default; a partial answer (206) needs ranges kept.
    static constexpr int32_t kKeptStatuses[] = {200, 203, 204, 300, 301, 308, 404, 405, 410, 414, 501};
    if (std::find(std::begin(kKeptStatuses), std::end(kKeptStatuses), status) == std::end(kKeptStatuses))
        return false;
    if (directivesOf(requestHeaders).noStore || directivesOf(responseFields).noStore)
        return false;
    for (const auto& [name, value] : variesOf(requestHeaders, responseFields)) {
        if (name == "*")
            return false;
    }
    // Kept only when it can be given again: fresh for a while, or confirmed by a validator.
    return lifetimeOf(responseFields) > 0 || !validatorsOf(responseFields).empty();
}

std::string UrlCache::keyOf(const std::string& url)
{
    return url.substr(0, url.find('#'));
}

std::optional<UrlCache::Match> UrlCache::find(const std::string& url, const HttpFields& requestHeaders)
{
    const Directives asked = directivesOf(requestHeaders);
    if (asked.noStore)
        return std::nullopt;
    std::lock_guard hold(lock_);
    const auto found = byKey_.find(keyOf(url));
    if (found == byKey_.end())
        return std::nullopt;
    Entry& entry = *found->second;
    for (const auto& [name, value] : entry.varies) {
        if (fieldOf(requestHeaders, name).value_or(std::string()) != value)
            return std::nullopt;
    }
    const double age = entry.ageWhenReceived + double(host::Clock::current().monotonicNanoseconds() - entry.receivedAt) / 1e9;
    Match match;
    match.fresh = age < entry.lifetime && !asksServer(requestHeaders) && (!asked.maxAge || age <= *asked.maxAge);
    match.validators = validatorsOf(entry.response.fields);
    if (!match.fresh && match.validators.empty())
        return std::nullopt;
    match.response = entry.response;
    entries_.splice(entries_.begin(), entries_, found->second);
    return match;
}

void UrlCache::store(const std::string& url, const HttpFields& requestHeaders, Response response, uint64_t receivedAt)
{
    // A newer answer that may not be kept still makes the older one void.
    remove(url);
    if (!storable(response.status, requestHeaders, response.fields))
        return;
    Entry entry;
    entry.key = keyOf(url);
    entry.varies = variesOf(requestHeaders, response.fields);
    entry.lifetime = lifetimeOf(response.fields);
    entry.ageWhenReceived = ageOf(response.fields);
    entry.receivedAt = receivedAt;
    entry.bytes = entry.key.size() + response.body.size() + response.finalUrl.size();
    for (const auto& [name, value] : response.fields)
        entry.bytes += name.size() + value.size();
    if (entry.bytes > kLargestEntry)
        return;
    entry.response = std::move(response);
    std::lock_guard hold(lock_);
    if (const auto older = byKey_.find(entry.key); older != byKey_.end())
        drop(older->second);
    bytes_ += entry.bytes;
    entries_.push_front(std::move(entry));
    byKey_[entries_.front().key] = entries_.begin();
    evict();
}

std::optional<UrlCache::Response> UrlCache::revalidated(const std::string& url, const HttpFields& notModifiedFields, uint64_t receivedAt)
{
    std::lock_guard hold(lock_);
    const auto found = byKey_.find(keyOf(url));
    if (found == byKey_.end())
        return std::nullopt;
    Entry& entry = *found->second;
    HttpFields& fields = entry.response.fields;
    // The confirmation's fields replace the kept ones of the same names; the length stays the
    // kept body's.
    for (const auto& [name, value] : notModifiedFields) {
        if (sameName(name, "Content-Length"))
            continue;
        fields.erase(std::remove_if(fields.begin(), fields.end(), [&name = name](const auto& field) { return sameName(field.first, name); }),
                     fields.end());
    }
    for (const auto& field : notModifiedFields) {
        if (!sameName(field.first, "Content-Length"))
            fields.push_back(field);
    }
    entry.lifetime = lifetimeOf(fields);
    entry.ageWhenReceived = ageOf(notModifiedFields);
    entry.receivedAt = receivedAt;
    entries_.splice(entries_.begin(), entries_, found->second);
    return entry.response;
}

void UrlCache::remove(const std::string& url)
{
    std::lock_guard hold(lock_);
    const auto found = byKey_.find(keyOf(url));
    if (found != byKey_.end())
        drop(found->second);
}

void UrlCache::drop(Entries::iterator entry)
{
    bytes_ -= entry->bytes;
    byKey_.erase(entry->key);
    entries_.erase(entry);
}

void UrlCache::evict()
{
    while (bytes_ > kMemoryCapacity && !entries_.empty())
        drop(std::prev(entries_.end()));
}

} // namespace platform::cfnet
