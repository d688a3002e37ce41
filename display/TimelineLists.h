#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace display {

class ScriptThread;
struct STElement;

// Timelines created since the frame step last looked, newest first. Removal leaves a hole so
// that running walks stay valid; the last walk to end compacts the list.
class NewScriptThreadList {
public:
    class Iterator {
    public:
        explicit Iterator(NewScriptThreadList& list);
        ~Iterator();
        Iterator(const Iterator&) = delete;
        Iterator& operator=(const Iterator&) = delete;
        ScriptThread* next();

    private:
        NewScriptThreadList& list_;
        size_t position_;
    };

    void add(ScriptThread* timeline);
    void remove(ScriptThread* timeline);
    void clear();
    size_t length() const { return entries_.size(); }
    int32_t liveCount() const { return live_; }
    // The recorded position of a listed timeline, or -1.
    int32_t positionOf(const ScriptThread* timeline) const;

private:
    void compactIfSparse();

    std::vector<ScriptThread*> entries_;
    std::unordered_map<const ScriptThread*, size_t> positions_;
    int32_t live_ = 0;
    int32_t iterators_ = 0;
};

// A list of timelines that the frame step visits (stream sound, still loading), newest first;
// removing the element a walk stands on moves the walk to the next one.
class ScriptThreadList {
public:
    class Iterator {
    public:
        explicit Iterator(ScriptThreadList& list);
        ~Iterator();
        Iterator(const Iterator&) = delete;
        Iterator& operator=(const Iterator&) = delete;
        ScriptThread* next();

    private:
        friend class ScriptThreadList;
        ScriptThreadList& list_;
        STElement* current_;
    };

    ScriptThreadList() = default;
    ~ScriptThreadList();
    ScriptThreadList(const ScriptThreadList&) = delete;
    ScriptThreadList& operator=(const ScriptThreadList&) = delete;

    void add(ScriptThread* timeline);
    void remove(const ScriptThread* timeline);
    bool contains(const ScriptThread* timeline) const;

private:
    STElement* head_ = nullptr;
    std::vector<Iterator*> iterators_;
};

} // namespace display
