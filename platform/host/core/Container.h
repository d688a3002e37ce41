#pragma once

#include <string>

namespace platform::host {

// The application's sandbox folders: Documents, Library/Caches, Library/Application Support,
// Library/Preferences and tmp under one root.
class Container
{
public:
    // Uses (and creates) the folders under root.
    explicit Container(std::string root);
    // A fresh root under the system's temporary folder, removed with the container.
    static Container makeTemporary();
    // $XDG_DATA_HOME/ravelmoor, or ~/.local/share/ravelmoor.
    static std::string defaultRoot();

    Container(Container&& other) noexcept;
    Container& operator=(Container&&) = delete;
    Container(const Container&) = delete;
    Container& operator=(const Container&) = delete;
    ~Container();

    const std::string& root() const { return root_; }
    std::string documents() const { return root_ + "/Documents"; }
    std::string caches() const { return root_ + "/Library/Caches"; }
    std::string applicationSupport() const { return root_ + "/Library/Application Support"; }
    std::string preferences() const { return root_ + "/Library/Preferences"; }
    std::string library() const { return root_ + "/Library"; }
    // With a trailing "/", as the platform's temporary directory is handed out.
    std::string tmp() const { return root_ + "/tmp/"; }
    // Whether every folder exists (creation can fail on a read-only root).
    bool ready() const { return ready_; }

    // The container of the running host; null until one is installed.
    static const Container* current();
    static void setCurrent(const Container* container);

private:
    Container(std::string root, bool removeOnDestroy);

    std::string root_;
    bool removeOnDestroy_ = false;
    bool ready_ = false;
};

} // namespace platform::host
