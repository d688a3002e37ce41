#pragma once

#include "platform/host/cg/FontCatalog.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::ui {

// UIFont: an installed face at a point size, with the face's vertical metrics. Shared: whoever
// keeps a font holds a reference (retain/release of the platform).
class Font
{
public:
    // fontWithName:size: by PostScript or family name; null when no installed face answers.
    static std::shared_ptr<const Font> fontWithName(const std::string& name, double size);
    // systemFontOfSize:; null only when no font is installed at all.
    static std::shared_ptr<const Font> systemFontOfSize(double size);
    // familyNames, sorted.
    static std::vector<std::string> familyNames();

    const std::string& fontName() const { return face_.postScriptName; }
    const std::string& familyName() const { return face_.family; }
    double pointSize() const { return pointSize_; }
    // Above the baseline (positive) and below it (negative), in points.
    double ascender() const { return ascender_; }
    double descender() const { return descender_; }
    // From one baseline to the next.
    double lineHeight() const { return ascender_ - descender_; }
    // The font's description: class, name, family and size.
    std::string description() const;
    const host::InstalledFont& face() const { return face_; }

private:
    Font(host::InstalledFont face, double size, double ascender, double descender);
    static std::shared_ptr<const Font> make(host::InstalledFont face, double size);

    host::InstalledFont face_;
    double pointSize_;
    double ascender_;
    double descender_;
};

} // namespace platform::ui
