// A notice that a module shows on its panel when it falls silent, handed from the engine thread,
// which writes it, to the interface thread, which draws it.
#pragma once
#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

/// What a module's panel says once its instrument has put out a sample that is not a number.
extern const char* const VELLORA_NON_FINITE_HEADING;
extern const char* const VELLORA_NON_FINITE_DETAIL;

/// Never changed once shown.
struct VelloraNotice {
    /// What happened: "Csound could not compile".
    std::string heading;
    /// Why, or what to do; may be empty.
    std::string detail;
};

/// One writer (the thread that runs the module) shows and clears notices; any thread reads the
/// one shown. A notice is published whole through an atomic pointer and never changed or freed
/// while the board lives, since a reader may still hold it; showing a text that a kept notice
/// already holds shows that notice again, so the board keeps one notice per distinct text.
class VelloraNoticeBoard {
public:
    VelloraNoticeBoard() : current(NULL), spare(NULL) {}
    VelloraNoticeBoard(const VelloraNoticeBoard&) = delete;
    VelloraNoticeBoard& operator=(const VelloraNoticeBoard&) = delete;
    /// Frees every notice: no reader may be left.
    ~VelloraNoticeBoard();

    /// The notice to show, or null. Valid for as long as the board.
    const VelloraNotice* shown() const { return current.load(std::memory_order_acquire); }

    /// Shows a notice with this text. Allocates nothing when a kept notice holds the same text
    /// or the spare one has room for it.
    void show(const char* heading, const char* detail);
    void clear() { current.store(NULL, std::memory_order_release); }
    /// Makes ready a spare notice with room for a heading and a detail of these lengths, so that
    /// a later show allocates nothing.
    void reserve(size_t headingLength, size_t detailLength);

private:
    std::atomic<const VelloraNotice*> current;
    /// Every notice made, shown or not. Owned.
    std::vector<VelloraNotice*> kept;
    /// A kept notice that was never shown, or null.
    VelloraNotice* spare;
};
