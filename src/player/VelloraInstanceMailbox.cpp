/*
 * Moves ownership of instances between two threads by swapping atomic pointers: `pending` carries
 * the newest one to the engine thread, and the `retired` slots carry played ones back, so that the
 * engine thread never has to delete.
 */
#include "VelloraInstanceMailbox.hpp"

VelloraInstanceMailbox::VelloraInstanceMailbox() : pending(NULL) {
    for (std::atomic<VelloraPlayerInstance*>& slot : retired)
        slot.store(NULL);
}

VelloraInstanceMailbox::~VelloraInstanceMailbox() {
    delete pending.exchange(NULL);
    freeRetired();
}

VelloraPlayerInstance* VelloraInstanceMailbox::takePending() {
    if (pending.load(std::memory_order_relaxed) == NULL)
        return NULL;
    return pending.exchange(NULL, std::memory_order_acq_rel);
}

// Only the engine thread fills slots and the worker only empties them, so a slot seen empty stays
// so until the store. The release pairs with the acquire in freeRetired. On false the caller still
// owns the instance.
bool VelloraInstanceMailbox::retire(VelloraPlayerInstance* instance) {
    for (std::atomic<VelloraPlayerInstance*>& slot : retired) {
        if (slot.load(std::memory_order_relaxed) == NULL) {
            slot.store(instance, std::memory_order_release);
            return true;
        }
    }
    return false;
}

void VelloraInstanceMailbox::post(VelloraPlayerInstance* instance) {
    // An instance that the engine never took is this thread's to free.
    delete pending.exchange(instance, std::memory_order_acq_rel);
}

void VelloraInstanceMailbox::freeRetired() {
    for (std::atomic<VelloraPlayerInstance*>& slot : retired)
        delete slot.exchange(NULL, std::memory_order_acq_rel);
}
