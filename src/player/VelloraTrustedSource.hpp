// Where the player's instrument comes from, and whether it may run: a file on this machine is
// trusted; a patch's text alone is copied into a folder of the player's own under Rack's user
// folder and waits for the user's consent, since a Csound instrument can run programs and write
// files.
#pragma once
#include <cstddef>
#include <string>

class VelloraTrustedSource {
public:
    VelloraTrustedSource() {}
    VelloraTrustedSource(const VelloraTrustedSource&) = delete;
    VelloraTrustedSource& operator=(const VelloraTrustedSource&) = delete;
    /// Removes the copy of a patch's text and its folder.
    ~VelloraTrustedSource();

    /// Runs the file at `path` (absolute) and keeps its text for the patch.
    void useFile(const std::string& path);
    /// Copies `text`, which the patch knows as `path`, to a file of our own, not trusted.
    void useText(const std::string& text, const std::string& path);
    /// Trusts the text waiting for consent; false when nothing waits.
    bool consent();
    /// Reads the file's text again, after a change on disk.
    void rereadText();

    /// What runs or would run: the file itself, or the copy of a patch's text; "" before any.
    const std::string& source() const { return source_; }
    /// The file as the patch names it.
    const std::string& path() const { return path_; }
    /// The file's whole text when it is at most maxTextBytes long, else "".
    const std::string& text() const { return text_; }
    bool trusted() const { return trusted_; }
    /// The source is our copy of a patch's text, which nobody edits: it is not watched.
    bool isCopy() const { return !copy.empty() && source_ == copy; }

    static const size_t maxTextBytes = 1 << 20;

private:
    void removeCopy();

    std::string source_;
    std::string path_;
    std::string text_;
    bool trusted_ = true;
    /// A folder of our own for a patch's text, made on first use, and the copy in it.
    std::string folder;
    std::string copy;
};
