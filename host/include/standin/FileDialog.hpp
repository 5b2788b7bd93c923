// What the stand-in's file dialog answers, and what it was last asked.
#pragma once

#include <string>
#include <vector>

namespace standin {

/** The next osdialog_file call returns this path (empty: the user cancels), once; without an
 * answer a dialog is cancelled. */
void answerNextFileDialog(const std::string& path);

/** The last dialog's folder and its filters' patterns, in order ("csd"). */
struct FileDialogRequest {
    std::string folder;
    std::vector<std::string> patterns;
};
FileDialogRequest lastFileDialog();

} // namespace standin
