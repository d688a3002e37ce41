#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace display {

class SObject;
struct GlyphRunInfo;

// Read access for scripts to the static text of one movie clip. It keeps the path from the movie's
// root to the clip, by depths or by instance names, and finds the clip again for every call, so that
// it answers nothing once the clip is gone.
class TextSnapshot {
public:
    static constexpr int32_t maxPathLength = 32;

    // Null unless the clip is a sprite with a timeline at most 32 levels below root.
    static std::unique_ptr<TextSnapshot> create(SObject& clip, bool byName, SObject* root);
    // Clears the selection of every item object, unless the player is shutting down.
    void destroy(bool shuttingDown);

    SObject* resolve() const;
    SObject* itemObject(SObject& clip, int32_t item) const;
    int32_t charCount() const { return charCount_; }
    int32_t itemCount() const { return int32_t(items_.size()); }
    const std::u16string& text() const { return text_; }

    void setSelected(int32_t start, int32_t end, bool on);
    bool getSelected(int32_t start, int32_t end) const;
    std::u16string getText(int32_t start, int32_t end, bool perObject) const;
    std::u16string getSelectedText(bool perObject) const;
    int32_t findText(int32_t start, const std::u16string& text, bool caseSensitive) const;
    void setSelectColor(uint32_t color);
    // The character at (x, y) (pixels in the clip's space), else the nearest one within maxDistance
    // pixels, else -1.
    int32_t hitTestTextNearPos(double x, double y, double maxDistance) const;
    // The glyphs of the range in item order; false when an item's glyphs cannot be walked.
    bool getTextRunInfo(int32_t start, int32_t end, std::vector<GlyphRunInfo>& out) const;

private:
    struct Item {
        int32_t count = 0;
        int32_t depth = 0;
        int32_t tabIndex = -1;
        std::string name;
    };
    // One item's share of a range: its object and the part's first and last characters.
    struct Part {
        SObject* object;
        int32_t item;
        int32_t from;
        int32_t to;
    };

    TextSnapshot() = default;
    bool build(SObject& clip);
    // The parts of a normalised range in item order; empty when the clip is gone or the range is.
    std::vector<Part> parts(int32_t start, int32_t end) const;

    std::vector<int32_t> pathDepths_;
    std::vector<std::string> pathNames_;
    int32_t charCount_ = 0;
    std::vector<Item> items_;
    std::u16string text_;
    SObject* root_ = nullptr;
    bool byName_ = false;
};

} // namespace display
