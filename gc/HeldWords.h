#pragma once

#include "gc/GCRoot.h"

#include <cstddef>
#include <initializer_list>
#include <type_traits>
#include <vector>

namespace gc {

// Words in order that a native keeps in its own memory while it allocates (arguments it builds
// for a call, values it copies before calling out): a fresh object held only there has no count
// and no other reference, so the words are one root range scanned as the native stack is, and
// neither marking nor a reap frees what they hold. The range follows the words when they move.
// Only the thread that runs the collector may use it.
template <typename Word>
class HeldWords
{
    static_assert(sizeof(Word) == sizeof(void*) && std::is_trivially_copyable_v<Word>, "held words are tagged pointers");

public:
    explicit HeldWords(GC* collector) : root_(collector, words_) {}
    HeldWords(GC* collector, std::initializer_list<Word> words) : HeldWords(collector) { assign(words.begin(), words.end()); }
    HeldWords(GC* collector, const Word* first, const Word* last) : HeldWords(collector) { assign(first, last); }
    HeldWords(const HeldWords&) = delete;
    HeldWords& operator=(const HeldWords&) = delete;

    void push_back(Word word)
    {
        words_.push_back(word);
        track();
    }
    void insert(const Word* first, const Word* last)
    {
        words_.insert(words_.end(), first, last);
        track();
    }
    void reserve(size_t count)
    {
        words_.reserve(count);
        track();
    }
    void assign(const Word* first, const Word* last)
    {
        words_.assign(first, last);
        track();
    }
    void clear() { words_.clear(); }
    size_t size() const { return words_.size(); }
    bool empty() const { return words_.empty(); }
    Word* data() { return words_.data(); }
    const Word* data() const { return words_.data(); }
    Word& operator[](size_t index) { return words_[index]; }
    Word operator[](size_t index) const { return words_[index]; }
    typename std::vector<Word>::const_iterator begin() const { return words_.begin(); }
    typename std::vector<Word>::const_iterator end() const { return words_.end(); }

private:
    class Root final : public GCRoot
    {
    public:
        Root(GC* collector, const std::vector<Word>& words) : GCRoot(collector, kStackMemory, nullptr, 0), words_(words) {}
        size_t rangeSize() const override { return words_.size() * sizeof(Word); }

    private:
        const std::vector<Word>& words_;
    };

    void track()
    {
        if (words_.data() != root_.start())
            root_.setRange(words_.data(), words_.capacity() * sizeof(Word));
    }

    std::vector<Word> words_;
    Root root_;
};

} // namespace gc
