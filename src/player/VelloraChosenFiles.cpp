/*
 * Keeps a JSON list of the files the user picked, and decides from that list, or from a file's own
 * content, whether an instrument may run at once. Paths go through velloraRunnableFile before they
 * are stored or looked up, so both sides of a comparison are resolved paths. The list is read from
 * disk for each lookup and rewritten whole for each choice, with settingsMutex held throughout.
 */
#include "VelloraChosenFiles.hpp"
#include "../BoundedFile.hpp"
#include "../SystemDifferences.hpp"
#include "../plugin.hpp"
#include "VelloraTrustedSource.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

/// The newest choices kept; older ones fall out of the list.
const size_t KEPT_CHOICES = 1000;
/// The settings file holds paths only: this is far above KEPT_CHOICES of them.
const size_t MAX_SETTINGS_BYTES = 8 << 20;

/// Players of one Rack share the settings file.
std::mutex settingsMutex;

bool startsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::string(prefix).size(), prefix) == 0;
}

// Callers hold settingsMutex. A failed read or text that is not JSON gives an empty list: Jansson
// then returns null, which its lookup, array loop and json_decref all accept.
std::vector<std::string> readChoices() {
    std::vector<std::string> choices;
    std::string text;
    if (velloraReadFile(velloraChosenFilesPath(), MAX_SETTINGS_BYTES, text) != VELLORA_READ_OK)
        return choices;
    json_error_t error;
    json_t* rootJ = json_loadb(text.data(), text.size(), 0, &error);
    json_t* filesJ = json_object_get(rootJ, "chosenFiles");
    size_t index;
    json_t* fileJ;
    json_array_foreach(filesJ, index, fileJ) {
        // Other types are skipped because json_string_value gives null for them, and a std::string
        // cannot be built from null.
        if (json_is_string(fileJ))
            choices.push_back(json_string_value(fileJ));
    }
    // The paths were copied into `choices`, so the tree can go. filesJ is a borrowed reference and
    // must not be released itself.
    json_decref(rootJ);
    return choices;
}

void writeChoices(const std::vector<std::string>& choices) {
    json_t* rootJ = json_object();
    json_t* filesJ = json_array();
    for (const std::string& choice : choices)
        json_array_append_new(filesJ, json_string(choice.c_str()));
    // The object takes over filesJ here, so releasing rootJ later frees both.
    json_object_set_new(rootJ, "chosenFiles", filesJ);
    // A whole new file renamed over the old, so that a reader never sees half of one.
    const std::string path = velloraChosenFilesPath();
    const std::string written = path + ".new";
    char* text = json_dumps(rootJ, JSON_INDENT(2));
    json_decref(rootJ);
    FILE* file = text ? velloraOpenFile(written, "wb") : NULL;
    if (file) {
        const size_t length = std::strlen(text);
        const bool whole = std::fwrite(text, 1, length, file) == length;
        // fclose writes out the last buffered bytes, so its result counts too. It stands first so
        // that the file is closed even after a short write; on either failure the old settings
        // stay in place.
        if (std::fclose(file) == 0 && whole)
            velloraReplaceFile(written, path);
    }
    std::free(text);
}

} // namespace

std::string velloraChosenFilesPath() {
    return asset::user("VelloraPlayer.json");
}

void velloraRememberChosenFile(const std::string& path) {
    std::string file = velloraRunnableFile(path);
    if (file.empty())
        return;
    // Held from the read to the write; otherwise two players could each read the same list and the
    // later write would drop the other's choice.
    std::lock_guard<std::mutex> lock(settingsMutex);
    std::vector<std::string> choices = readChoices();
    std::vector<std::string> kept;
    // Dropping an earlier entry for the same file moves it to the end as the newest, so the trim
    // below takes the longest unchosen: with 1001 entries, the first one goes.
    for (const std::string& choice : choices)
        if (choice != file)
            kept.push_back(choice);
    kept.push_back(file);
    if (kept.size() > KEPT_CHOICES)
        kept.erase(kept.begin(), kept.end() - KEPT_CHOICES);
    writeChoices(kept);
}

bool velloraWasChosen(const std::string& path) {
    std::string file = velloraRunnableFile(path);
    if (file.empty())
        return false;
    std::lock_guard<std::mutex> lock(settingsMutex);
    for (const std::string& choice : readChoices())
        if (choice == file)
            return true;
    return false;
}

std::string velloraRunnableFile(const std::string& path) {
    if (path.empty())
        return std::string();
    // The folder tests look at the resolved path, not the one given. Their closing slash keeps a
    // folder such as /device from matching /dev.
    std::string file = velloraResolvedPath(path);
    if (file.empty() || startsWith(file, "/proc/") || startsWith(file, "/sys/") ||
        startsWith(file, "/dev/") || !velloraIsRegularFile(file))
        return std::string();
    return file;
}

bool velloraMayRunWithoutConsent(const std::string& path, const std::string& text) {
    if (velloraRunnableFile(path).empty())
        return false;
    if (velloraWasChosen(path))
        return true;
    // An empty `text` never matches, or any empty file would count as the patch's own.
    std::string content;
    return !text.empty() &&
           velloraReadFile(path, VelloraTrustedSource::maxTextBytes, content) == VELLORA_READ_OK &&
           content == text;
}
