#include "diagnostics/telemetry/TelemetryMetricFilter.h"

#include <cstring>
#include <optional>

namespace diag {

struct TelemetryMetricFilter::Node {
    std::string text;
    bool enabled;
    Node* next = nullptr;
    Node* child = nullptr;
};

namespace {

using Node = TelemetryMetricFilter::Node;

enum class Match { kNone, kExact, kDescend };

// "a.b.*", "a.b." and "a.b" all mean a.b.
size_t effectiveLength(const char* name)
{
    size_t length = std::strlen(name);
    if (length > 0 && name[length - 1] == '*')
        --length;
    if (length > 0 && name[length - 1] == '.')
        --length;
    return length;
}

Match match(const Node& node, const char* name)
{
    if (!node.text.empty() && node.text[0] == '*')
        return name[0] == '*' ? Match::kExact : Match::kDescend;
    const size_t length = effectiveLength(name);
    const size_t textLength = node.text.size();
    if (length < textLength || std::strncmp(name, node.text.c_str(), textLength) != 0)
        return Match::kNone;
    if (length == textLength)
        return Match::kExact;
    return name[textLength] == '.' ? Match::kDescend : Match::kNone;
}

const char* skipComponent(const Node& node, const char* name)
{
    return !node.text.empty() && node.text[0] == '*' ? name : name + node.text.size() + 1;
}

void deleteTree(Node* node)
{
    while (node) {
        Node* next = node->next;
        deleteTree(node->child);
        delete node;
        node = next;
    }
}

std::optional<bool> queryIn(const Node* first, const char* name)
{
    for (const Node* node = first; node; node = node->next) {
        const Match found = match(*node, name);
        if (found == Match::kExact)
            return node->enabled;
        if (found == Match::kDescend) {
            if (node->child) {
                if (std::optional<bool> deeper = queryIn(node->child, skipComponent(*node, name)))
                    return deeper;
            }
            return node->enabled;
        }
    }
    return std::nullopt;
}

// One node per component of the rest of a pattern; a trailing "." or ".*" adds none.
Node* buildChain(const char* rest, bool parentFlag, bool flag)
{
    const std::string text(rest, effectiveLength(rest));
    Node* head = nullptr;
    Node* last = nullptr;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('.', start);
        if (end == std::string::npos)
            end = text.size();
        Node* node = new Node {text.substr(start, end - start), parentFlag};
        if (last)
            last->child = node;
        else
            head = node;
        last = node;
        start = end + 1;
    }
    last->enabled = flag;
    return head;
}

void collapse(Node& node)
{
    for (const Node* child = node.child; child; child = child->next) {
        if (child->enabled != node.enabled || child->child)
            return;
    }
    deleteTree(node.child);
    node.child = nullptr;
}

bool setIn(Node* first, const char* pattern, bool flag, bool* changed)
{
    for (Node* node = first; node; node = node->next) {
        const Match found = match(*node, pattern);
        if (found == Match::kNone)
            continue;
        if (found == Match::kExact) {
            if (node->child) {
                deleteTree(node->child);
                node->child = nullptr;
                *changed = true;
            }
            if (node->enabled != flag) {
                node->enabled = flag;
                *changed = true;
            }
            return true;
        }
        const char* rest = skipComponent(*node, pattern);
        bool deeperChanged = false;
        if (!setIn(node->child, rest, flag, &deeperChanged)) {
            Node* chain = buildChain(rest, node->enabled, flag);
            chain->next = node->child;
            node->child = chain;
            deeperChanged = true;
        }
        if (deeperChanged) {
            *changed = true;
            collapse(*node);
        }
        return true;
    }
    return false;
}

uint64_t treeSize(const Node* node)
{
    uint64_t size = 0;
    for (; node; node = node->next)
        size += node->text.size() + 32 + treeSize(node->child);
    return size;
}

} // namespace

TelemetryMetricFilter::TelemetryMetricFilter() : root_(new Node {"*", true}) {}

TelemetryMetricFilter::~TelemetryMetricFilter() { deleteTree(root_); }

bool TelemetryMetricFilter::set(const char* pattern, bool enabled)
{
    if (!pattern)
        return false;
    bool changed = false;
    setIn(root_, pattern, enabled, &changed);
    if (changed)
        ++changeCount_;
    return changed;
}

bool TelemetryMetricFilter::query(const char* name) const
{
    if (!name)
        return root_->enabled;
    return queryIn(root_, name).value_or(root_->enabled);
}

bool TelemetryMetricFilter::queryCached(const char* name)
{
    auto found = cache_.find(name);
    if (found != cache_.end() && found->second.generation == changeCount_)
        return found->second.enabled;
    const bool enabled = query(name);
    cache_[name] = CacheEntry {enabled, changeCount_};
    return enabled;
}

uint64_t TelemetryMetricFilter::memorySize() const
{
    if (treeSizeGeneration_ != changeCount_) {
        treeSize_ = treeSize(root_);
        treeSizeGeneration_ = changeCount_;
    }
    return treeSize_ + 8 * cache_.size() + 80;
}

} // namespace diag
