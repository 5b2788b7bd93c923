// Opens a plug-in folder as the host does: reads plugin.json, loads plugin.so, calls its init.
#pragma once

#include <plugin/Plugin.hpp>

#include <string>

namespace standin {

/** Loads the plug-in in folder (a trailing "/" is dropped from its path) by Rack's rules. The
 * library is opened with RTLD_NOW | RTLD_LOCAL and its `init` called with a new record whose
 * path is the folder; then the manifest's facts are taken: a slug of letters, digits, "-" and
 * "_", a version starting with "1.", a name; each "modules" entry names the model of the same
 * slug, which must exist, and models no entry names are dropped. Returns the record, owned by the
 * caller (free it with unloadPlugin), or null with a one-line message naming the file at fault in
 * *error, in Rack's words where Rack refuses the manifest. A library can be loaded once at a
 * time: its models are made by its static code. */
rack::plugin::Plugin* loadPlugin(const std::string& folder, std::string* error);

/** Deletes the record and its models, then closes the library. Null is fine. */
void unloadPlugin(rack::plugin::Plugin* plugin);

} // namespace standin
