/*
 * Implements osdialog's file dialog without showing one. A path left by answerNextFileDialog() is
 * handed to the next osdialog_file() call, which also records the folder and patterns it was given
 * for lastFileDialog(). The filter functions build and free the linked lists that such a call
 * takes.
 */
#include <osdialog.h>
#include <standin/FileDialog.hpp>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>

namespace standin {
namespace {

// Guards the three variables below, which the dialog call and the functions around it share.
std::mutex dialogMutex;
bool answered = false;
std::string answer;
FileDialogRequest lastRequest;

// Allocated with malloc, terminator included, because the receiver releases it with free(), as
// osdialog_filters_free() does.
char* copyOf(const std::string& text) {
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

} // namespace

void answerNextFileDialog(const std::string& path) {
    std::lock_guard<std::mutex> lock(dialogMutex);
    answered = true;
    answer = path;
}

FileDialogRequest lastFileDialog() {
    std::lock_guard<std::mutex> lock(dialogMutex);
    return lastRequest;
}

} // namespace standin

extern "C" char* osdialog_file(osdialog_file_action action, const char* path,
                               const char* filename, osdialog_filters* filters) {
    std::lock_guard<std::mutex> lock(standin::dialogMutex);
    // Starts from a fresh request, so patterns of an earlier dialog do not pile up.
    standin::lastRequest = standin::FileDialogRequest();
    standin::lastRequest.folder = path ? path : "";
    for (osdialog_filters* f = filters; f; f = f->next)
        for (osdialog_filter_patterns* p = f->patterns; p; p = p->next)
            standin::lastRequest.patterns.push_back(p->pattern);
    // An answer serves one call only. With none waiting, or with an empty path, the result is
    // NULL, which is how osdialog reports a cancelled dialog.
    bool give = standin::answered && !standin::answer.empty();
    standin::answered = false;
    return give ? standin::copyOf(standin::answer) : NULL;
}

// Parses groups split by semicolons: "Audio:wav,aiff;Text:txt" gives a filter Audio with the
// patterns wav and aiff, then a filter Text with txt. The caller frees the list with
// osdialog_filters_free().
extern "C" osdialog_filters* osdialog_filters_parse(const char* str) {
    osdialog_filters* first = NULL;
    // Points at the link to fill next, so the first and later entries are appended alike and keep
    // their order.
    osdialog_filters** nextFilter = &first;
    std::istringstream groups(str ? str : "");
    std::string group;
    while (std::getline(groups, group, ';')) {
        std::string::size_type colon = group.find(':');
        // calloc leaves the links null, which ends both lists without further work.
        osdialog_filters* filter = static_cast<osdialog_filters*>(std::calloc(1, sizeof *filter));
        filter->name = standin::copyOf(group.substr(0, colon));
        osdialog_filter_patterns** nextPattern = &filter->patterns;
        // A group without a colon becomes a name with no patterns.
        std::istringstream patterns(colon == std::string::npos ? "" : group.substr(colon + 1));
        std::string pattern;
        while (std::getline(patterns, pattern, ',')) {
            osdialog_filter_patterns* p = static_cast<osdialog_filter_patterns*>(
                std::calloc(1, sizeof *p));
            p->pattern = standin::copyOf(pattern);
            *nextPattern = p;
            nextPattern = &p->next;
        }
        *nextFilter = filter;
        nextFilter = &filter->next;
    }
    return first;
}

extern "C" void osdialog_filters_free(osdialog_filters* filters) {
    while (filters) {
        osdialog_filters* next = filters->next;
        for (osdialog_filter_patterns* p = filters->patterns; p;) {
            // The link is read before its node is freed.
            osdialog_filter_patterns* nextPattern = p->next;
            std::free(p->pattern);
            std::free(p);
            p = nextPattern;
        }
        std::free(filters->name);
        std::free(filters);
        filters = next;
    }
}
