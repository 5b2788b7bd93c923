// Trying an instrument file in a process of its own before it first plays in the host's: its
// compile and its first second, exactly as the player would make them, in the trial program. A
// file that crashes or hangs Csound there never reaches the host, which would go down with it.
#pragma once
#include <functional>
#include <string>

/// How the trial program ends by itself (its exit status).
enum VelloraTrialStatus {
    /// It compiled and performed its time, or its score ended sooner.
    TRIAL_PLAYED = 0,
    /// Csound did not compile it: the host's own compile says why.
    TRIAL_DID_NOT_COMPILE = 3,
    /// It was not given a rate, a time and a file.
    TRIAL_USAGE = 64
};

/// Seconds of audio that a trial performs after the compile.
const double VELLORA_TRIAL_SECONDS = 1.0;
/// The longest a trial may take, compile included, before it counts as a hang.
const double VELLORA_TRIAL_TIME_LIMIT = 10.0;

/// What trying a file found.
struct VelloraTrialResult {
    /// The file may go on to the host's own compile (it played, or it did not compile).
    bool passed = false;
    /// The caller gave up on the trial: nothing is known of the file.
    bool cancelled = false;
    /// Why the file does not play, for the notice: empty when it passed or was cancelled.
    std::string heading;
    std::string detail;
};

/// The trial program: the one where velloraUseTrialProgram put it, else the one in the player's
/// plug-in folder.
std::string velloraTrialProgram();
/// For a host whose player is not in its own package (tests, benchmarks).
void velloraUseTrialProgram(const std::string& program);

/// Compiles the file at `path` at `sampleRate` (Hz) in the trial program and performs its first
/// VELLORA_TRIAL_SECONDS, for at most `timeLimit` seconds. `cancelled` is asked every few
/// milliseconds; when it returns true the trial is killed.
VelloraTrialResult velloraTryFile(const std::string& path, float sampleRate, double timeLimit,
                                  const std::function<bool()>& cancelled);
