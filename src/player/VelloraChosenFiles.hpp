// Which instrument files may run without the user's consent. A patch travels, and its "path" can
// name any file on the receiving machine; only a file that the user chose here (the menu, a
// drop, a file dialog), or one that holds exactly the patch's own text, runs at once.
#pragma once
#include <string>

/// The player's settings file under Rack's user folder, which keeps the files the user chose.
std::string velloraChosenFilesPath();

/// Records that the user chose the file at `path` on this machine.
void velloraRememberChosenFile(const std::string& path);

/// Whether the user chose the file at `path` on this machine.
bool velloraWasChosen(const std::string& path);

/// The resolved path of `path` when it is a regular file outside /proc, /sys and /dev (no file
/// of those may run, whoever names it); empty otherwise.
std::string velloraRunnableFile(const std::string& path);

/// Whether the file at `path` may run without consent: a runnable file that the user chose, or
/// whose whole content is exactly `text` (a file that the patch was saved with, unchanged).
bool velloraMayRunWithoutConsent(const std::string& path, const std::string& text);
