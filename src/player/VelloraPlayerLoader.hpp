// The player's worker: a loop that takes the interface thread's requests, reads and compiles
// instrument files off the engine and interface threads, reloads the file when its watch sees it
// saved, and passes instances to and from the engine thread through the mailbox.
#pragma once
#include "VelloraFileWatch.hpp"
#include "VelloraInstanceMailbox.hpp"
#include "VelloraPlayerInstance.hpp"
#include "VelloraSlotTable.hpp"
#include "VelloraTrial.hpp"
#include "VelloraTrustedSource.hpp"

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

/// What the panel shows, copied out for the interface thread.
struct VelloraPlayerPanelState {
    /// The controls to draw; null before any instrument.
    std::shared_ptr<const VelloraPlayerDescription> description;
    /// Why the sound is not what the file says (a failed compile, an instrument waiting for
    /// consent, controls left out); empty heading when there is nothing to say.
    std::string noticeHeading;
    std::string noticeDetail;
    /// The description came from a patch's text alone and waits for the user's consent.
    bool awaitsConsent = false;
    /// The notice is advice on a file that plays (channels without a knob): what the engine
    /// reports goes over it.
    bool noticeIsAdvice = false;
};

class VelloraPlayerLoader {
public:
    /// Starts the worker for a player whose engine runs at `sampleRate`.
    explicit VelloraPlayerLoader(float sampleRate);
    VelloraPlayerLoader(const VelloraPlayerLoader&) = delete;
    VelloraPlayerLoader& operator=(const VelloraPlayerLoader&) = delete;
    /// Stops the worker and frees every instance not playing: the owner frees those it holds.
    ~VelloraPlayerLoader();

    // The interface thread (and tests). Each call returns at once; the work is the worker's.

    /// Loads the file at `path` (made absolute), which the user chose, and runs it; the choice
    /// is kept in the player's settings.
    void load(const std::string& path);
    /// Shows the instrument `text`, known as `path`, without running it until consent().
    void loadText(const std::string& text, const std::string& path);
    /// What a patch gives: runs the file at `path` when the user chose it on this machine or it
    /// holds exactly `text`; otherwise shows `text` (or, without one, says which file the patch
    /// names) and waits for consent(). `textTooLarge`: the patch's text was over maxTextBytes
    /// and is not kept; the panel says so.
    void loadFromPatch(const std::string& path, const std::string& text, bool textTooLarge);
    /// Runs the instrument that loadText showed.
    void consent();
    /// Compiles the current file again.
    void reload();
    void setReloadOnSave(bool on);
    bool reloadOnSave() const;
    /// Seconds that a file's trial in a process of its own may take before it counts as hanging.
    void setTrialTimeLimit(double seconds);
    /// Values by channel that the next instance starts its parameters at.
    void setSavedValues(const std::map<std::string, float>& values);
    void setSlotTable(json_t* tableJ);

    /// The absolute path, "" before any instrument.
    std::string path() const;
    /// The file's whole text when it is at most maxTextBytes long, else "".
    std::string text() const;
    json_t* slotTableJson() const;
    VelloraPlayerPanelState panelState(long playingGeneration);
    /// True once no request waits, no compile runs and the last one was made at the engine's
    /// rate: what the engine takes next is final. For tests and the headless runner.
    bool settled() const;
    /// Waits until settled() or `seconds` pass; returns settled().
    bool waitUntilSettled(double seconds) const;

    // The engine thread: lock-free and allocation-free.

    /// The newest finished instance, or null; the caller owns it from then on.
    VelloraPlayerInstance* takePending() { return mailbox.takePending(); }
    /// Hands an instance back for freeing; false when the queue is full (try again later).
    bool retire(VelloraPlayerInstance* instance) { return mailbox.retire(instance); }
    /// The engine's rate has changed: the worker compiles the current file again at it.
    void setSampleRate(float sampleRate);

    static const size_t maxTextBytes = VelloraTrustedSource::maxTextBytes;

private:
    enum Request { NONE, LOAD, LOAD_TEXT, LOAD_PATCH, CONSENT, RELOAD };

    void run();
    /// Tries `source` in a process of its own, then compiles it under the lock's guard of the
    /// shared state, publishing the result.
    void compile(std::unique_lock<std::mutex>& lock, const std::string& source, float rate);
    void showText(std::unique_lock<std::mutex>& lock);
    /// Shows what a patch gives and decides, off the interface thread, whether it may run.
    void showPatch(std::unique_lock<std::mutex>& lock, float rate);

    mutable std::mutex mutex;
    mutable std::condition_variable wake;
    bool stopping = false;
    Request request = NONE;
    std::string requestedPath;
    std::string requestedText;
    bool requestedTextTooLarge = false;
    /// What runs or would run, and whether it may.
    VelloraTrustedSource source;
    VelloraFileWatch watch;
    bool reloadOnSave_ = true;
    double trialTimeLimit = VELLORA_TRIAL_TIME_LIMIT;
    std::map<std::string, float> savedValues;
    VelloraSlotTable table;
    std::string noticeHeading;
    std::string noticeDetail;
    /// Advice on the instance published last, shown when there is no notice.
    std::string adviceHeading;
    std::string adviceDetail;
    std::shared_ptr<const VelloraPlayerDescription> preview;
    /// Descriptions of the instances made, by generation, until the panel has moved past them.
    std::map<long, std::shared_ptr<const VelloraPlayerDescription>> descriptions;
    long nextGeneration = 1;
    /// The generation published last; 0 before the first.
    long publishedGeneration = 0;
    /// A file is being read or compiled with the lock released.
    bool busy = false;

    VelloraInstanceMailbox mailbox;
    std::atomic<float> engineRate;
    float compiledRate = 0.f;
    std::thread worker;
};
