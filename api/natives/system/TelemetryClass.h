#pragma once

#include "vm/core/Atom.h"
#include "vm/objects/ClassClosure.h"

namespace vm {
class String;
}

namespace api {

// The class object of Telemetry: custom metrics and command handlers of movie script, handed to
// the player's telemetry session. Without a connection the metrics go nowhere and the getters
// answer 0 and false.
class TelemetryClass : public vm::ClassClosure {
public:
    explicit TelemetryClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);

    double get_spanMarker();
    bool get_connected();
    // Names beginning with "." belong to the runtime (ArgumentError 2004); nothing goes before the
    // root movie asked for detailed metrics.
    void sendMetric(vm::String* metric, vm::Atom value);
    void sendSpanMetric(vm::String* metric, double startSpanMarker, vm::Atom value);
    bool registerCommandHandler(vm::String* commandName, vm::VMObject* handler);
    // Only code of the registrant's security domain may take a handler away.
    bool unregisterCommandHandler(vm::String* commandName);
};

} // namespace api
