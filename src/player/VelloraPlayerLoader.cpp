/*
 * Turns requests to play or show an instrument into compiled instances on one worker thread, so
 * that the requesting thread need not wait for Csound. The public methods leave a single pending
 * request under the mutex and wake run(), which settles on a source and either shows a preview
 * that awaits consent or calls compile(). That tries the file, compiles it and posts the instance
 * to the mailbox, filing its description under a generation number by which panelState() finds it.
 * The worker releases the mutex for slow work and sets busy meanwhile, so settled() can tell.
 */
#include "VelloraPlayerLoader.hpp"
#include "../BoundedFile.hpp"
#include "../SystemDifferences.hpp"
#include "VelloraChosenFiles.hpp"
#include "VelloraDefaultPanel.hpp"

#include <unistd.h>

#include <chrono>
#include <functional>
#include <iostream>

namespace {

const char* const COMPILE_FAILED = "Csound could not compile";
const char* const AWAITS_CONSENT = "This patch carries its instrument as text only";
const char* const AWAITS_CONSENT_DETAIL =
    "Its file is not on this machine. A Csound instrument can run programs and write files: "
    "run it only if you trust the patch.";
const char* const NOT_CHOSEN = "This patch names a file not chosen on this machine";
// Starts with a space because showPatch() puts the path in front of it.
const char* const NOT_CHOSEN_DETAIL =
    " was not opened from this player here, and the patch carries no copy of it. A Csound "
    "instrument can run programs and write files: run it only if you trust the patch.";
const char* const TEXT_TOO_LARGE = "This patch's instrument is too large to load";
const char* const LEFT_OUT = "Not every control found a slot; left out:";

/// How often the worker looks for requests, a new engine rate and retired instances.
const std::chrono::milliseconds TICK(20);

// With a working folder of /work, a.csd becomes /work/a.csd. An empty path stays empty, and a
// relative one is returned as it is when the working folder cannot be found.
std::string absolute(const std::string& path) {
    if (path.empty() || velloraIsAbsolutePath(path))
        return path;
    const std::string folder = velloraWorkingFolder();
    return folder.empty() ? path : folder + "/" + path;
}

} // namespace

VelloraPlayerLoader::VelloraPlayerLoader(float sampleRate)
    : table(PLAYER_CAPACITIES), engineRate(sampleRate) {
    // Started in the body, when every member has been initialised, because run() uses them at
    // once.
    worker = std::thread(&VelloraPlayerLoader::run, this);
}

VelloraPlayerLoader::~VelloraPlayerLoader() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Besides ending run(), this cancels a trial under way, whose superseded check reads it.
        // The join then waits for whatever step the worker is in, so no member is destroyed while
        // in use.
        stopping = true;
    }
    wake.notify_all();
    worker.join();
}

void VelloraPlayerLoader::load(const std::string& path) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        // There is one request slot, not a queue: a newer load replaces one that the worker has
        // not taken yet.
        request = LOAD;
        requestedPath = absolute(path);
    }
    velloraRememberChosenFile(absolute(path));
    wake.notify_all();
}

void VelloraPlayerLoader::loadFromPatch(const std::string& path, const std::string& text,
                                        bool textTooLarge) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        request = LOAD_PATCH;
        requestedPath = path;
        requestedText = text;
        requestedTextTooLarge = textTooLarge;
    }
    wake.notify_all();
}

void VelloraPlayerLoader::loadText(const std::string& text, const std::string& path) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        request = LOAD_TEXT;
        requestedPath = path;
        requestedText = text;
    }
    wake.notify_all();
}

void VelloraPlayerLoader::consent() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        request = CONSENT;
    }
    wake.notify_all();
}

void VelloraPlayerLoader::reload() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        // A reload gives way to any waiting request, as replacing a load with it would lose the
        // newly chosen file.
        if (request == NONE)
            request = RELOAD;
    }
    wake.notify_all();
}

void VelloraPlayerLoader::setReloadOnSave(bool on) {
    std::lock_guard<std::mutex> lock(mutex);
    reloadOnSave_ = on;
}

void VelloraPlayerLoader::setTrialTimeLimit(double seconds) {
    std::lock_guard<std::mutex> lock(mutex);
    trialTimeLimit = seconds;
}

bool VelloraPlayerLoader::reloadOnSave() const {
    std::lock_guard<std::mutex> lock(mutex);
    return reloadOnSave_;
}

// To be called before the load that needs the values: compile() copies them as it starts and
// clears them once it succeeds, so a later reload leaves the knobs where they are.
void VelloraPlayerLoader::setSavedValues(const std::map<std::string, float>& values) {
    std::lock_guard<std::mutex> lock(mutex);
    savedValues = values;
}

void VelloraPlayerLoader::setSlotTable(json_t* tableJ) {
    std::lock_guard<std::mutex> lock(mutex);
    table.fromJson(tableJ);
}

std::string VelloraPlayerLoader::path() const {
    std::lock_guard<std::mutex> lock(mutex);
    return source.path();
}

std::string VelloraPlayerLoader::text() const {
    std::lock_guard<std::mutex> lock(mutex);
    return source.text();
}

json_t* VelloraPlayerLoader::slotTableJson() const {
    std::lock_guard<std::mutex> lock(mutex);
    return table.toJson();
}

VelloraPlayerPanelState VelloraPlayerLoader::panelState(long playingGeneration) {
    std::lock_guard<std::mutex> lock(mutex);
    VelloraPlayerPanelState state;
    state.noticeHeading = noticeHeading;
    state.noticeDetail = noticeDetail;
    // Advice shows only while there is no notice, and comes back by itself when the notice clears.
    if (noticeHeading.empty() && !adviceHeading.empty()) {
        state.noticeHeading = adviceHeading;
        state.noticeDetail = adviceDetail;
        state.noticeIsAdvice = true;
    }
    // A preview awaiting consent hides the description of whatever is still playing.
    if (!source.trusted() && preview) {
        state.description = preview;
        state.awaitsConsent = true;
        return state;
    }
    // Generations newer than the one playing are kept, since the engine may not have taken them
    // yet. With 3, 4 and 5 filed and 4 playing, 3 is erased, 4 is shown and 5 waits.
    while (!descriptions.empty() && descriptions.begin()->first < playingGeneration)
        descriptions.erase(descriptions.begin());
    // Before anything plays, the panel already shows the file that will.
    std::map<long, std::shared_ptr<const VelloraPlayerDescription>>::iterator playing =
        playingGeneration == 0 && !descriptions.empty() ? --descriptions.end()
                                                        : descriptions.find(playingGeneration);
    if (playing != descriptions.end())
        state.description = playing->second;
    return state;
}

bool VelloraPlayerLoader::settled() const {
    std::lock_guard<std::mutex> lock(mutex);
    // A rate change counts as unfinished work: compiled at 44100 with the engine now at 48000,
    // this is false until the worker has started again at the new rate. A source that is empty or
    // lacks consent is not compiled for a rate, so it does not hold this up.
    bool rateFollowed =
        source.source().empty() || !source.trusted() || compiledRate == engineRate.load();
    return request == NONE && !busy && rateFollowed;
}

bool VelloraPlayerLoader::waitUntilSettled(double seconds) const {
    std::chrono::steady_clock::time_point end =
        std::chrono::steady_clock::now() +
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(seconds));
    while (!settled()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        // The mutex is free during the sleep, which lets the worker get on.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void VelloraPlayerLoader::setSampleRate(float sampleRate) {
    // Takes no lock and wakes nobody; the worker compares the rate on its next tick.
    engineRate.store(sampleRate);
}

void VelloraPlayerLoader::run() {
    std::unique_lock<std::mutex> lock(mutex);
    while (!stopping) {
        // A wake-up missed while the worker was busy does no harm: the request stays in its field,
        // and the wait ends after one tick anyway.
        wake.wait_for(lock, TICK);
        if (stopping)
            break;
        lock.unlock();
        // Done without the mutex, so that freeing old instances does not hold up callers of the
        // other methods.
        mailbox.freeRetired();
        lock.lock();

        Request taken = request;
        // Cleared under the same lock in which the branches below set busy, so settled() cannot
        // see a gap between a request being taken and its work starting.
        request = NONE;
        float rate = engineRate.load();
        // Keeps reloads, rate changes and saves from compiling a source that has no consent yet.
        const bool runnable = source.trusted() && !source.source().empty();
        if (taken == LOAD) {
            source.useFile(requestedPath);
            preview.reset();
            watch.see(source.source());
            compile(lock, source.source(), rate);
        } else if (taken == LOAD_TEXT) {
            showText(lock);
        } else if (taken == LOAD_PATCH) {
            showPatch(lock, rate);
        } else if (taken == CONSENT && source.consent()) {
            preview.reset();
            compile(lock, source.source(), rate);
        } else if ((taken == RELOAD && runnable) || (runnable && rate != compiledRate)) {
            watch.see(source.source());
            compile(lock, source.source(), rate);
        } else if (runnable && reloadOnSave_ && !source.isCopy() &&
                   watch.changedWhenDue(source.source(), std::chrono::steady_clock::now())) {
            compile(lock, source.source(), rate);
        }
    }
}

void VelloraPlayerLoader::showText(std::unique_lock<std::mutex>& lock) {
    source.useText(requestedText, requestedPath);
    busy = true;
    // The preview places its controls in a copy of the table, which is then dropped, so text that
    // is merely shown does not disturb the slots of the instrument playing.
    VelloraSlotTable placed = table;
    const std::string copy = source.source();
    const std::string shownPath = source.path();
    lock.unlock();
    std::vector<bool> isNewInSlot;
    std::shared_ptr<const VelloraPlayerDescription> description =
        velloraDescribeInstrument(copy, shownPath, placed, &isNewInSlot);
    lock.lock();
    busy = false;
    preview = description;
    noticeHeading = AWAITS_CONSENT;
    noticeDetail = AWAITS_CONSENT_DETAIL;
}

void VelloraPlayerLoader::showPatch(std::unique_lock<std::mutex>& lock, float rate) {
    const std::string path = requestedPath;
    const std::string text = requestedText;
    const bool textTooLarge = requestedTextTooLarge;
    busy = true;
    lock.unlock();
    // Reads the file (within its cap, without blocking), so not on the interface thread.
    const bool mayRun = velloraMayRunWithoutConsent(path, text);
    lock.lock();
    busy = false;
    if (mayRun) {
        source.useFile(path);
        preview.reset();
        watch.see(source.source());
        compile(lock, source.source(), rate);
    } else if (textTooLarge) {
        noticeHeading = TEXT_TOO_LARGE;
        noticeDetail = "Its text is larger than " + velloraSizeText(maxTextBytes) +
                       ", the most a patch may carry; nothing of it was kept.";
    } else if (!text.empty()) {
        showText(lock);
    } else if (!path.empty()) {
        source.useUntrustedFile(path);
        // Holds only the path: the panel names the file but shows no controls from it before
        // consent.
        std::shared_ptr<VelloraPlayerDescription> named(new VelloraPlayerDescription);
        named->path = path;
        preview = named;
        noticeHeading = NOT_CHOSEN;
        noticeDetail = path + NOT_CHOSEN_DETAIL;
    }
}

// Enters and leaves with the mutex held, and releases it for the trial and the compile. It works
// on copies taken first, and stores the new slot table only on success, so a failure leaves the
// slots as they were.
void VelloraPlayerLoader::compile(std::unique_lock<std::mutex>& lock, const std::string& file,
                                  float rate) {
    busy = true;
    VelloraSlotTable placed = table;
    std::string shownPath = source.path();
    std::map<std::string, float> values = savedValues;
    long generation = nextGeneration++;
    // Set before the outcome is known; otherwise a file that fails would be compiled again on
    // every tick because its rate still differed.
    compiledRate = rate;
    const bool replacing = publishedGeneration != 0;
    const double timeLimit = trialTimeLimit;
    lock.unlock();

    // A request for another file makes this trial moot: it is killed, and the request is served
    // next. A Reload of this file waits for it, and then tries the file again.
    std::function<bool()> superseded = [this] {
        std::lock_guard<std::mutex> guard(mutex);
        return stopping || (request != NONE && request != RELOAD);
    };
    VelloraTrialResult trial;
    for (;;) {
        // Stamped before the trial, so that a save at any point during it shows as a difference. A
        // failed or cancelled trial ends the loop whatever the stamp says.
        const std::string tried = VelloraFileWatch::stamp(file);
        trial = velloraTryFile(file, rate, timeLimit, superseded);
        // A save during the trial would reach Csound untried: the new text is tried instead.
        if (trial.cancelled || !trial.passed || VelloraFileWatch::stamp(file) == tried)
            break;
    }
    if (!trial.passed) {
        lock.lock();
        busy = false;
        // No notice is set, as the request that cancelled the trial is still waiting and run()
        // takes it next.
        if (trial.cancelled)
            return;
        std::cout << trial.heading << std::endl;
        noticeHeading = trial.heading;
        noticeDetail = trial.detail;
        return;
    }

    // What the patch keeps once this compile has played: the text as it is now.
    std::string text;
    velloraReadFile(file, maxTextBytes, text);

    // Csound's own audio takes ports by its channel counts, known once the file has compiled.
    VelloraPlayerInstance::Describe describe = [&](const VelloraCsoundInstrument& compiled,
                                                   std::vector<bool>* isNewInSlot) {
        return velloraDescribeInstrument(file, shownPath, placed, isNewInSlot,
                                         compiled.mainOutputCount(), compiled.mainInputCount(),
                                         compiled.declaredControlChannels());
    };
    VelloraPlayerInstance* instance = new VelloraPlayerInstance(file, rate, describe, values);
    std::shared_ptr<const VelloraPlayerDescription> description = instance->description;
    instance->generation = generation;
    bool compiled = instance->instrument.compiled();
    std::string error = instance->instrument.compileError();
    // Csound allocates an instrument's instance in the period where its note starts. A file
    // that replaces another performs that period here, so that the engine thread allocates
    // nothing; its outputs are faded in only from its next period on. The first file of a player
    // starts on the engine thread, as the per-folder module does, sample for sample.
    if (compiled && replacing) {
        instance->instrument.performPeriod();
        instance->core.clearNonFiniteOutputs();
    }
    if (!compiled) {
        delete instance;
        instance = NULL;
    }

    lock.lock();
    busy = false;
    if (!compiled) {
        // The instance playing goes on: only the notice changes. The line on standard output
        // is the per-folder module's, which the headless runner looks for.
        std::cout << COMPILE_FAILED << std::endl;
        noticeHeading = COMPILE_FAILED;
        noticeDetail = error;
        return;
    }
    table = placed;
    savedValues.clear();
    if (source.source() == file)
        source.played(text);
    descriptions[generation] = description;
    publishedGeneration = generation;
    noticeHeading.clear();
    noticeDetail.clear();
    if (!description->leftOut.empty()) {
        noticeHeading = LEFT_OUT;
        for (size_t i = 0; i < description->leftOut.size(); ++i)
            noticeDetail += (i ? ", " : "") + description->leftOut[i];
    }
    adviceHeading.clear();
    adviceDetail.clear();
    if (!description->undeclaredReads.empty()) {
        adviceHeading = velloraUndeclaredHeading(description->undeclaredReads);
        adviceDetail = VELLORA_UNDECLARED_DETAIL;
    }

    // Comes last, after the description is filed, so that panelState() can find this generation as
    // soon as it plays. The worker gives up the pointer here and must not use the instance again.
    mailbox.post(instance);
}
