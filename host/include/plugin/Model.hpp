#pragma once

#include <common.hpp>

namespace rack {

namespace engine {
struct Module;
} // namespace engine

namespace app {
struct ModuleWidget;
} // namespace app

namespace plugin {

struct Plugin;

/** One kind of module that a plug-in offers: makes its modules and their panels. */
struct Model {
    /** Set by Plugin::addModel. Not owned. */
    Plugin* plugin = NULL;
    /** Unique within the plug-in. */
    std::string slug;
    /** Shown in the module browser. */
    std::string name;
    std::string description;

    virtual ~Model() {}
    /** A new module, owned by the caller. */
    virtual engine::Module* createModule() { return NULL; }
    /** A new module and its panel; the panel owns the module and is owned by the caller. */
    virtual app::ModuleWidget* createModuleWidget() { return NULL; }
    /** A panel without a module, for previews; owned by the caller. */
    virtual app::ModuleWidget* createModuleWidgetNull() { return NULL; }
};

} // namespace plugin
} // namespace rack
