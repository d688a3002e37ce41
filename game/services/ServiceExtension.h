#pragma once

#include "vm/core/Atom.h"

#include <initializer_list>
#include <string>

namespace extensions {
class ExtensionRegistry;
}

namespace vm {
class MethodEnv;
}

namespace game {

// The game's ad, rating, sharing, analytics and keyboard requests leave through the program's
// ravelmoor.services extension, as they would reach vendor libraries on a device; the extension's
// record of each call lands in the game's service log.
class ServiceExtension
{
public:
    static constexpr const char* kId = "ravelmoor.services";

    // Registers the extension, its folder inside the bundle, as one of the process's extensions
    // and sends what it records to the service log. Main thread, before any script runs.
    static void install(extensions::ExtensionRegistry& registry, const std::string& bundlePath);
    static void uninstall();

    // Calls one of the extension's functions in a context made for the call. Where the program
    // links no such extension, nothing is called.
    static void call(vm::MethodEnv* env, const char* function, std::initializer_list<vm::Atom> arguments = {});
};

} // namespace game
