#include "BundledOpcodes.hpp"

#include <rack.hpp>

#include <csound/csound.hpp>

namespace {

/// Csound keeps this pointer, not a copy.
std::string bundledOpcodeFolder;

} // namespace

void useBundledOpcodes(const std::string& pluginFolder) {
    bundledOpcodeFolder = pluginFolder + "/lib/csound-plugins";
    if (rack::system::isDirectory(bundledOpcodeFolder)) {
        csoundSetOpcodedir(bundledOpcodeFolder.c_str());
    }
}
