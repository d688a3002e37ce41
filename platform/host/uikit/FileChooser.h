#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform::ui {

// The document picker of open and save dialogs. Shown, it answers on a later turn of the main
// loop with the host's next file choice (HostConfig::fileChoices): the chosen paths, or none for
// a cancel. Without configured choices every dialog cancels.
class FileChooser
{
public:
    // The chosen paths; empty when the user cancelled.
    using Answer = std::function<void(const std::vector<std::string>& paths)>;

    FileChooser() = default;
    // A chooser that goes answers nobody.
    ~FileChooser();
    FileChooser(const FileChooser&) = delete;
    FileChooser& operator=(const FileChooser&) = delete;

    // A save dialog proposes name; an open dialog for one file keeps only the first path chosen.
    void present(bool save, bool many, const std::string& name, Answer answer);
    bool isPresented() const;
    void dismiss();

    // The next dialog answers with this choice (in HostConfig::fileChoices' form) before any of
    // the host's own.
    static void scriptNextChoice(const std::string& choice);

private:
    uint64_t serial_ = 0;
};

} // namespace platform::ui
