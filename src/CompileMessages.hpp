// What Csound says while it compiles an instrument: passed on to where it would have gone without
// a handler, with the lines Csound marks as errors kept for the panel.
#pragma once
#include <csound/csound.h>

#include <cstdarg>
#include <string>

/// Installed as Csound's message callback for the compile, with the collector as the instance's
/// host data. Every message goes where Csound's own output puts it (standard output for those
/// marked CSOUNDMSG_STDOUT, standard error for the rest); those marked CSOUNDMSG_ERROR are also
/// appended to `errors`. With null host data the messages are only passed on.
struct VelloraCompileMessages {
    /// The error messages, in order, as Csound formatted them. The CSD reader's reason for
    /// failing ("Could not find <CsoundSynthesizer> tag"), which Csound sends as a plain message,
    /// comes before its "Reading CSD failed".
    std::string errors;
    /// The last message that was not an error.
    std::string lastMessage;

    static void receive(CSOUND* instance, int attributes, const char* format, va_list arguments);
};

/// The first error of Csound's error text as one line: "line N: message" when Csound names a
/// line, else the message alone; empty when the text holds nothing.
std::string firstCompileError(const std::string& errors);
