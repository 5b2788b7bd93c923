/*
 * Runs an instrument file in a child process and turns the way that child ended into a verdict and
 * a notice. velloraTryFile() gets the program from velloraTrialProgram(), passes it the rate, the
 * seconds and the path as text, and maps the outcome to passed, cancelled or a heading with
 * detail. The chosen program is shared between calls, under a mutex.
 */
#include "VelloraTrial.hpp"
#include "../SystemDifferences.hpp"
#include "../plugin.hpp"
#include "PlayerSystemDifferences.hpp"

#include <mutex>
#include <sstream>
#include <vector>

namespace {

const char* const CRASHED = "Csound crashed on this file";
const char* const HUNG = "Csound did not finish this file's first second";
const char* const NOT_TRIED = "The player could not try this file";
const char* const WHY =
    " The player tries every new or changed file in a process of its own before playing it, so "
    "that a file that crashes or hangs Csound cannot take down Rack; this file was not loaded, "
    "and the instrument playing goes on.";

std::mutex programMutex;
std::string chosenProgram;

std::string numberText(double value) {
    // Default stream formatting keeps six significant digits and drops trailing zeros: 44100 gives
    // "44100" and 1.0 gives "1".
    std::ostringstream text;
    text << value;
    return text.str();
}

} // namespace

std::string velloraTrialProgram() {
    {
        // The returned copy is made before the lock is released, so a velloraUseTrialProgram() on
        // another thread cannot change it halfway.
        std::lock_guard<std::mutex> lock(programMutex);
        if (!chosenProgram.empty())
            return chosenProgram;
    }
    return pluginInstance ? asset::plugin(pluginInstance, VELLORA_TRIAL_PROGRAM_NAME)
                          : std::string();
}

void velloraUseTrialProgram(const std::string& program) {
    std::lock_guard<std::mutex> lock(programMutex);
    chosenProgram = program;
}

VelloraTrialResult velloraTryFile(const std::string& path, float sampleRate, double timeLimit,
                                  const std::function<bool()>& cancelled) {
    VelloraTrialResult result;
    const std::string program = velloraTrialProgram();
    std::vector<std::string> arguments;
    arguments.push_back(numberText(sampleRate));
    arguments.push_back(numberText(VELLORA_TRIAL_SECONDS));
    // The form Csound can open, as the in-process compile gets it: a program's arguments reach it
    // in the ANSI code page on Windows.
    arguments.push_back(velloraNarrowPath(path));
    VelloraChildOutcome outcome = velloraRunChild(program, arguments, timeLimit, cancelled);
    switch (outcome.kind) {
    case VelloraChildOutcome::EXITED:
        // A file that does not compile passes too, because the host's own compile then reports the
        // error; another status, such as TRIAL_USAGE (64), gives no verdict on the file.
        if (outcome.code == TRIAL_PLAYED || outcome.code == TRIAL_DID_NOT_COMPILE) {
            result.passed = true;
            return result;
        }
        result.heading = NOT_TRIED;
        result.detail = "Its trial program (" + program + ") stopped with exit status " +
                        std::to_string(outcome.code) + "." + WHY;
        return result;
    case VelloraChildOutcome::CRASHED:
        result.heading = CRASHED;
        result.detail = "Csound's compile or first second of it ended in: " + outcome.cause +
                        "." + WHY;
        return result;
    case VelloraChildOutcome::TIMED_OUT:
        result.heading = HUNG;
        result.detail = "Its compile and first second took longer than " +
                        numberText(timeLimit) + " s, so it counts as hanging." + WHY;
        return result;
    case VelloraChildOutcome::CANCELLED:
        // Here passed stays false and heading empty, so a caller has to check cancelled before
        // taking the result for a refusal.
        result.cancelled = true;
        return result;
    case VelloraChildOutcome::NOT_STARTED:
        break;
    }
    result.heading = NOT_TRIED;
    // The path is empty when no program was chosen and pluginInstance is null; the bare name then
    // completes the sentence.
    result.detail = "Its trial program, " + (program.empty() ? std::string("vellora-trial") : program) +
                    ", could not be started (" + outcome.cause +
                    "): it belongs in the player's package; install the package again." + WHY;
    return result;
}
