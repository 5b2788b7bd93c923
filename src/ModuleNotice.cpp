/*
 * Keeps the notices of a board and hands the chosen one to readers through one atomic pointer.
 * Text is written into a notice before the release store publishes it; after that only the pointer
 * moves.
 */
#include "ModuleNotice.hpp"

const char* const VELLORA_NON_FINITE_HEADING = "the instrument puts out NaN";
const char* const VELLORA_NON_FINITE_DETAIL =
    "or an infinity: such samples reach the ports as 0 V. Look for a division by zero, or a "
    "filter or feedback that runs away.";

VelloraNoticeBoard::~VelloraNoticeBoard() {
    for (VelloraNotice* notice : kept)
        delete notice;
}

void VelloraNoticeBoard::show(const char* heading, const char* detail) {
    for (const VelloraNotice* notice : kept) {
        // The spare sits in kept as well, but it has not been published and is still to be
        // written, so it cannot count as a match.
        if (notice != spare && notice->heading == heading && notice->detail == detail) {
            current.store(notice, std::memory_order_release);
            return;
        }
    }
    VelloraNotice* fresh = spare;
    spare = NULL;
    if (!fresh) {
        fresh = new VelloraNotice;
        kept.push_back(fresh);
    }
    // No reader has seen this notice yet: it is written before the release below publishes it.
    fresh->heading.assign(heading);
    fresh->detail.assign(detail);
    current.store(fresh, std::memory_order_release);
}

void VelloraNoticeBoard::reserve(size_t headingLength, size_t detailLength) {
    if (!spare) {
        spare = new VelloraNotice;
        kept.push_back(spare);
    }
    spare->heading.reserve(headingLength);
    spare->detail.reserve(detailLength);
}
