#pragma once

#include <common.hpp>
#include <plugin/Model.hpp>

namespace rack {
namespace plugin {

/** A loaded plug-in: its folder, its manifest's facts and its models. */
struct Plugin {
    /** Owned: deleted with the plug-in. */
    std::vector<Model*> models;
    /** The plug-in's folder, without a trailing "/". */
    std::string path;
    /** The dlopen handle of its library. Not closed by the destructor: the loader closes it
     * after the models, whose code lives in the library, are gone. */
    void* handle = NULL;

    std::string slug;
    std::string version;
    std::string license;
    std::string name;
    std::string brand;
    std::string author;
    std::string authorEmail;
    std::string authorUrl;
    std::string pluginUrl;
    std::string manualUrl;
    std::string sourceUrl;
    std::string donateUrl;

    Plugin() {}
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;
    ~Plugin();

    /** Takes ownership of model, which must belong to no plug-in yet, sets its plugin and offers
     * it under its slug. */
    void addModel(Model* model);
    /** Null when no model has that slug; characters a slug may not hold are ignored. */
    Model* getModel(std::string slug);
};

} // namespace plugin
} // namespace rack
