// Pictures that an instrument's image lines name, read without trusting the file: it may be a
// FIFO, a device, a huge file, or an SVG made to exhaust the reader. The check runs here, in the
// plug-in, before the host's SVG parser sees the text.
#pragma once
#include <nanosvg.h>

#include <string>

/// Whether `text` stays within the picture limits (numbers, elements, nesting). `problem` says
/// which it exceeds; it may be null.
bool velloraPictureWithinLimits(const std::string& text, std::string* problem);

/// The picture at `path` parsed as `nsvgParseFromFile(path, "px", dpi)` would parse it, or null
/// when it cannot be read, is not a regular file, is larger than its cap, exceeds a limit or does
/// not parse; then `problem` (may be null) says why, empty for a file that is missing or just does
/// not parse.
NSVGimage* velloraReadPicture(const std::string& path, float dpi, std::string* problem);
