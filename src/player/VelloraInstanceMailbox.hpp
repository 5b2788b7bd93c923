// The lock-free way between the player's worker and the engine thread: the worker posts one
// finished instance at a time, the engine thread takes it at a period boundary and hands the
// instances it no longer plays back for freeing.
#pragma once
#include "VelloraPlayerInstance.hpp"

#include <atomic>

class VelloraInstanceMailbox {
public:
    VelloraInstanceMailbox();
    VelloraInstanceMailbox(const VelloraInstanceMailbox&) = delete;
    VelloraInstanceMailbox& operator=(const VelloraInstanceMailbox&) = delete;
    /// Frees what it still holds; neither thread may use it any more.
    ~VelloraInstanceMailbox();

    // The engine thread: lock-free and allocation-free.

    /// The newest finished instance, or null; the caller owns it from then on.
    VelloraPlayerInstance* takePending();
    /// Hands an instance back for freeing; false when the queue is full (try again later).
    bool retire(VelloraPlayerInstance* instance);

    // The worker.

    /// Offers `instance` (owned from here on) to the engine thread; frees the one posted before
    /// if the engine thread never took it.
    void post(VelloraPlayerInstance* instance);
    /// Frees the instances the engine thread has handed back.
    void freeRetired();

private:
    std::atomic<VelloraPlayerInstance*> pending;
    static const int retiredCapacity = 8;
    std::atomic<VelloraPlayerInstance*> retired[retiredCapacity];
};
