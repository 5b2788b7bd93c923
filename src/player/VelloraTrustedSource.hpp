// Where the player's instrument comes from, and whether it may run: a file that the user chose
// on this machine, or that holds exactly the patch's text, is trusted; a patch's text alone is
// copied into a folder of the player's own under Rack's user folder, and it and any other file
// that a patch names wait for the user's consent, since a Csound instrument can run programs and
// write files.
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

    /// Runs the file at `path` (absolute); its text is kept for the patch once it has played.
    void useFile(const std::string& path);
    /// The file at `path`, which a patch names, waits for consent; no text of it is kept until
    /// it has played.
    void useUntrustedFile(const std::string& path);
    /// Copies `text`, which the patch knows as `path`, to a file of our own, not trusted.
    void useText(const std::string& text, const std::string& path);
    /// Trusts the text waiting for consent; false when nothing waits.
    bool consent();
    /// The text that has just played, kept for the patch.
    void played(const std::string& text) { text_ = text; }

    /// What runs or would run: the file itself, or the copy of a patch's text; "" before any.
    const std::string& source() const { return source_; }
    /// The file as the patch names it.
    const std::string& path() const { return path_; }
    /// What the patch keeps: the text that played last, or that came with the patch; "" else.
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
