#pragma once

#include <cstdint>

namespace vm {

class ByteArray;
class Isolate;
class SharedChannel;
class String;
class Toplevel;

// The checks and work behind the natives of skellan.system.Worker and
// WorkerDomain, on the isolate a Worker object holds (null for a Worker made
// while the aggregate was closing). The player's script objects call these
// and keep the objects.
class WorkerNatives {
public:
    static constexpr int32_t kSandboxLocalWithNetwork = 2;
    static constexpr int32_t kSandboxApplication = 5;

    // A new worker isolate of the calling isolate, or null while closing;
    // TypeError 2007 naming "swf" for null bytes. Application privileges
    // are granted only where the embedder allows the caller to pass them on.
    static Isolate* createWorker(Toplevel* toplevel, ByteArray* swf, bool giveAppPrivileges,
                                 bool privilegesAllowed);
    // IllegalOperationError 1511 (started), 1521 (not the parent), 1512
    // (failed before); then the code is copied and the thread started.
    static void start(Toplevel* toplevel, Isolate* worker, ByteArray* byteCode);
    // IllegalOperationError 3732 on the primordial worker.
    static bool terminate(Toplevel* toplevel, Isolate* worker);
    // "new", "running" or "terminated"; "aborted" without an isolate.
    static String* state(Toplevel* toplevel, Isolate* worker);
    // A channel from the worker to the receiver; TypeError 2007 naming
    // "receiver" for none.
    static SharedChannel* createMessageChannel(Toplevel* toplevel, Isolate* sender, Isolate* receiver,
                                               bool receiverGiven);
};

} // namespace vm
