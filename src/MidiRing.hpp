// MIDI messages handed from whatever thread receives them (a driver's, or the engine thread when
// another module sends through a loopback device) to the engine thread, in a fixed ring: neither
// side locks or allocates. Several threads may push at once; one thread takes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

/// One channel or system message of 1 to 3 bytes, status first.
struct VelloraMidiMessage {
    /// The engine frame it is meant for (Rack 2's timestamp); -1 for as soon as possible.
    int64_t frame = -1;
    uint8_t bytes[3] = {0, 0, 0};
    uint8_t size = 0;
};

class VelloraMidiRing {
public:
    /// Messages it holds at most; a push beyond them is dropped, as Rack drops messages past its
    /// input queue's limit.
    static const size_t capacity = 1024;

    VelloraMidiRing() {
        for (size_t i = 0; i < capacity; ++i)
            cells_[i].sequence.store(i, std::memory_order_relaxed);
    }
    VelloraMidiRing(const VelloraMidiRing&) = delete;
    VelloraMidiRing& operator=(const VelloraMidiRing&) = delete;

    /// Any thread. False when the ring is full and the message was dropped.
    bool push(const VelloraMidiMessage& message) {
        size_t position = pushPosition_.load(std::memory_order_relaxed);
        for (;;) {
            Cell& cell = cells_[position % capacity];
            const size_t sequence = cell.sequence.load(std::memory_order_acquire);
            const std::ptrdiff_t lead = (std::ptrdiff_t)sequence - (std::ptrdiff_t)position;
            if (lead == 0) {
                if (pushPosition_.compare_exchange_weak(position, position + 1,
                                                        std::memory_order_relaxed))
                    break;
            } else if (lead < 0) {
                return false;
            } else {
                position = pushPosition_.load(std::memory_order_relaxed);
            }
        }
        Cell& cell = cells_[position % capacity];
        cell.message = message;
        cell.sequence.store(position + 1, std::memory_order_release);
        return true;
    }

    /// The taking thread: the oldest message, or null when none is complete yet. It stays in the
    /// ring until pop().
    const VelloraMidiMessage* front() const {
        const Cell& cell = cells_[takePosition_ % capacity];
        if (cell.sequence.load(std::memory_order_acquire) != takePosition_ + 1)
            return nullptr;
        return &cell.message;
    }
    /// The taking thread, after front() gave a message: removes it.
    void pop() {
        cells_[takePosition_ % capacity].sequence.store(takePosition_ + capacity,
                                                        std::memory_order_release);
        ++takePosition_;
    }

private:
    struct Cell {
        /// Equal to the push position that may fill it; one more once filled; the next lap's
        /// position once taken.
        std::atomic<size_t> sequence;
        VelloraMidiMessage message;
    };
    Cell cells_[capacity];
    std::atomic<size_t> pushPosition_{0};
    /// The taking thread's own.
    size_t takePosition_ = 0;
};
