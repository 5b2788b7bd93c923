/*
 * Loads Csound instruments on a worker thread, so that neither the engine nor the interface waits
 * for a compile. Callers leave one request under the mutex; run takes it, and compile or showText
 * does the slow part with the mutex released. A finished instance travels to the engine through
 * the atomic pending slot and comes back through the retired slots to be deleted away from it. An
 * instrument that arrives as text is only described until consent sets trusted. Each compile takes
 * a generation number, by which panelState pairs the playing instance with its description.
 */
#include "PlayerLoader.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

// Serves both the panel and standard output, so a change of wording also changes the line that the
// headless runner looks for.
const char* const COMPILE_FAILED = "Csound could not compile";
const char* const AWAITS_CONSENT = "This patch carries its instrument as text only";
const char* const AWAITS_CONSENT_DETAIL =
    "Its file is not on this machine. A Csound instrument can run programs and write files: "
    "run it only if you trust the patch.";
const char* const LEFT_OUT = "Not every control found a slot; left out:";


/// How often the worker looks for requests, a new engine rate and retired instances.
const std::chrono::milliseconds TICK(20);
/// How often it looks at the file.
const std::chrono::milliseconds WATCH_INTERVAL(500);

// Resolves a relative path when the load is asked for, so that a later change of working folder
// cannot point the worker at another file. The path comes back unchanged if the folder cannot be
// read.
std::string absolute(const std::string& path) {
    if (path.empty() || path[0] == '/')
        return path;
    char folder[4096];
    if (!getcwd(folder, sizeof folder))
        return path;
    return std::string(folder) + "/" + path;
}

// A text over the limit comes back empty rather than cut short, and so does a file that cannot be
// opened.
std::string readText(const std::string& path, size_t limit) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    std::string whole = text.str();
    return whole.size() <= limit ? whole : std::string();
}

/// The file name of a patch's "path", for the copy of its text in our own folder: never a name
/// that would leave the folder.
std::string baseName(const std::string& path) {
    // "songs/a.csd" gives "a.csd"; "songs/" leaves an empty name and "songs/.." leaves "..", so
    // both become "Instrument.csd".
    std::string::size_type slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return name.empty() || name == "." || name == ".." ? std::string("Instrument.csd") : name;
}

} // namespace

VelloraPlayerLoader::VelloraPlayerLoader(float sampleRate)
    : table(PLAYER_CAPACITIES), pending(NULL), engineRate(sampleRate) {
    for (std::atomic<VelloraPlayerInstance*>& slot : retired)
        slot.store(NULL);
    // Started last: run reads the retired slots and the other members at once, so they must be set
    // before the thread exists.
    worker = std::thread(&VelloraPlayerLoader::run, this);
}

VelloraPlayerLoader::~VelloraPlayerLoader() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    // A compile under way is finished first. Only after the join can pending and the retired slots
    // be emptied without the worker filling or freeing them at the same time.
    worker.join();
    delete pending.exchange(NULL);
    freeRetired();
    if (!textFolder.empty()) {
        std::remove((textFolder + "/" + baseName(source)).c_str());
        rmdir(textFolder.c_str());
    }
}

void VelloraPlayerLoader::load(const std::string& path) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        request = LOAD;
        requestedPath = absolute(path);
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
        // A reload gives way to a request still waiting, since a load or a consent compiles the
        // source anyway.
        if (request == NONE)
            request = RELOAD;
    }
    wake.notify_all();
}

void VelloraPlayerLoader::setReloadOnSave(bool on) {
    std::lock_guard<std::mutex> lock(mutex);
    reloadOnSave_ = on;
}

bool VelloraPlayerLoader::reloadOnSave() const {
    std::lock_guard<std::mutex> lock(mutex);
    return reloadOnSave_;
}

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
    return path_;
}

std::string VelloraPlayerLoader::text() const {
    std::lock_guard<std::mutex> lock(mutex);
    return text_;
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
    // Until consent, the preview takes the place of the description of whatever still plays.
    if (!trusted && preview) {
        state.description = preview;
        state.awaitsConsent = true;
        return state;
    }
    // Generations only grow, so those below the playing one are done with. With 2, 3 and 4 kept
    // and 3 playing, 2 goes, while 4 stays for the instance that the engine has yet to take.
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
    // Without a trusted source no compile will follow the engine's rate, so a difference there
    // must not count as unsettled work.
    bool rateFollowed = source.empty() || !trusted || compiledRate == engineRate.load();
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
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

VelloraPlayerInstance* VelloraPlayerLoader::takePending() {
    // The relaxed look spares the usual empty case an atomic exchange. The exchange then makes the
    // caller the owner, and its acquire pairs with the release in compile, so the instance is seen
    // fully built.
    if (pending.load(std::memory_order_relaxed) == NULL)
        return NULL;
    return pending.exchange(NULL, std::memory_order_acq_rel);
}

// Looking and storing are two steps, which holds only while a single thread retires: the worker
// does nothing to a slot but empty it. False means that every slot is full and the caller still
// owns the instance.
bool VelloraPlayerLoader::retire(VelloraPlayerInstance* instance) {
    for (std::atomic<VelloraPlayerInstance*>& slot : retired) {
        if (slot.load(std::memory_order_relaxed) == NULL) {
            slot.store(instance, std::memory_order_release);
            return true;
        }
    }
    return false;
}

void VelloraPlayerLoader::setSampleRate(float sampleRate) {
    engineRate.store(sampleRate);
}

void VelloraPlayerLoader::freeRetired() {
    for (std::atomic<VelloraPlayerInstance*>& slot : retired)
        delete slot.exchange(NULL, std::memory_order_acq_rel);
}

// A fingerprint compared only for equality, such as "35 100.7 12" for size, modification time and
// inode. The inode tells apart a file put in place by a rename. Empty means that the file cannot
// be examined.
std::string VelloraPlayerLoader::stamp(const std::string& path) {
    struct stat info;
    if (path.empty() || stat(path.c_str(), &info) != 0)
        return std::string();
    std::ostringstream text;
    text << info.st_size << ' ' << info.st_mtim.tv_sec << '.' << info.st_mtim.tv_nsec << ' '
         << info.st_ino;
    return text.str();
}

void VelloraPlayerLoader::run() {
    std::unique_lock<std::mutex> lock(mutex);
    std::chrono::steady_clock::time_point nextLook = std::chrono::steady_clock::now();
    while (!stopping) {
        // The wait releases the mutex. A notification sent while the worker is compiling is lost,
        // but the request stays stored and is found within a tick.
        wake.wait_for(lock, TICK);
        if (stopping)
            break;
        // Deleting instances can take a while, so it runs without the mutex that the panel's calls
        // need.
        lock.unlock();
        freeRetired();
        lock.lock();

        // Taken and cleared before the work, so that a request made during a compile is kept for
        // the next pass. The mutex stays held until compile or showText sets busy, so settled
        // cannot see a gap between the two.
        Request taken = request;
        request = NONE;
        float rate = engineRate.load();
        if (taken == LOAD) {
            source = requestedPath;
            path_ = requestedPath;
            trusted = true;
            sourceIsCopy = false;
            preview.reset();
            text_ = readText(source, maxTextBytes);
            sourceStamp = stamp(source);
            compile(lock, source, rate);
        } else if (taken == LOAD_TEXT) {
            showText(lock);
        } else if (taken == CONSENT && !trusted && !source.empty()) {
            trusted = true;
            preview.reset();
            compile(lock, source, rate);
        } else if ((taken == RELOAD && trusted && !source.empty()) ||
                   (trusted && !source.empty() && rate != compiledRate)) {
            if (taken == RELOAD)
                text_ = readText(source, maxTextBytes);
            sourceStamp = stamp(source);
            compile(lock, source, rate);
        } else if (trusted && reloadOnSave_ && !source.empty() && !sourceIsCopy &&
                   std::chrono::steady_clock::now() >= nextLook) {
            nextLook = std::chrono::steady_clock::now() + WATCH_INTERVAL;
            std::string now = stamp(source);
            // A file that is gone (an editor between its delete and its rename) waits for the
            // next look.
            if (!now.empty() && now != sourceStamp) {
                // Stamped before the text is read and compiled: a save during either changes the
                // stamp again and is caught at the next look, while a file that fails to compile
                // is not tried again until it changes.
                sourceStamp = now;
                text_ = readText(source, maxTextBytes);
                compile(lock, source, rate);
            }
        }
    }
}

// Writes the patch's text to a file of our own and describes it without compiling it. Called and
// left with the lock held. path_ keeps the patch's path, while source names the copy that consent
// will compile.
void VelloraPlayerLoader::showText(std::unique_lock<std::mutex>& lock) {
    if (textFolder.empty()) {
        char folder[] = "/tmp/vellora-player-XXXXXX";
        if (mkdtemp(folder))
            textFolder = folder;
    } else {
        std::remove(source.c_str());
    }
    path_ = requestedPath;
    text_ = requestedText;
    source = textFolder + "/" + baseName(requestedPath);
    {
        std::ofstream copy(source, std::ios::binary);
        copy << requestedText;
    }
    trusted = false;
    sourceIsCopy = true;
    busy = true;
    // The description places controls in a copy of the table that is dropped here; the real table
    // changes only when a compile succeeds.
    VelloraSlotTable placed = table;
    lock.unlock();
    std::vector<bool> isNewInSlot;
    std::shared_ptr<const VelloraPlayerDescription> description =
        velloraDescribeInstrument(source, path_, placed, &isNewInSlot);
    lock.lock();
    busy = false;
    preview = description;
    noticeHeading = AWAITS_CONSENT;
    noticeDetail = AWAITS_CONSENT_DETAIL;
}

// Called and left with the lock held, but released in between, so whatever the slow part needs is
// copied first. The table and the notice change only after the result is known.
void VelloraPlayerLoader::compile(std::unique_lock<std::mutex>& lock, const std::string& file,
                                  float rate) {
    busy = true;
    VelloraSlotTable placed = table;
    std::string shownPath = path_;
    std::map<std::string, float> values = savedValues;
    long generation = nextGeneration++;
    // Set before the outcome is known; otherwise a file that fails would differ from the engine's
    // rate at each tick and be compiled again without end.
    compiledRate = rate;
    const bool replacing = publishedGeneration != 0;
    lock.unlock();

    std::vector<bool> isNewInSlot;
    std::shared_ptr<const VelloraPlayerDescription> description =
        velloraDescribeInstrument(file, shownPath, placed, &isNewInSlot);
    VelloraPlayerInstance* instance =
        new VelloraPlayerInstance(file, rate, description, isNewInSlot, values);
    instance->generation = generation;
    bool compiled = instance->instrument.compiled();
    // Copied out now, because a failed instance is deleted before the notice is written.
    std::string error = instance->instrument.compileError();
    // Csound allocates an instrument's instance in the period where its note starts. A file
    // that replaces another performs that period here, so that the engine thread allocates
    // nothing; its outputs are faded in only from its next period on. The first file of a player
    // starts on the engine thread, as the per-folder module does, sample for sample.
    if (compiled && replacing)
        instance->instrument.performPeriod();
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
    // Values from the patch serve one successful compile, so a later reload does not bring them
    // back; after a failure they remain for the next try.
    savedValues.clear();
    // Stored before the instance is handed over, so that panelState finds the description as soon
    // as the engine reports this generation.
    descriptions[generation] = description;
    publishedGeneration = generation;
    noticeHeading.clear();
    noticeDetail.clear();
    if (!description->leftOut.empty()) {
        noticeHeading = LEFT_OUT;
        for (size_t i = 0; i < description->leftOut.size(); ++i)
            noticeDetail += (i ? ", " : "") + description->leftOut[i];
    }

    // An instance that the engine never took is this thread's to free.
    delete pending.exchange(instance, std::memory_order_acq_rel);
}
