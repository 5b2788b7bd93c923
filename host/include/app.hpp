#pragma once

#include <common.hpp>

namespace rack {

namespace engine {
struct Engine;
} // namespace engine

struct Window;

namespace app {
struct Scene;
} // namespace app

/** The host's one set of shared services. */
struct App {
    /** Owned. */
    engine::Engine* engine = NULL;
    /** Owned. */
    Window* window = NULL;
    /** The rack the panels sit in. Owned. */
    app::Scene* scene = NULL;

    App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;
    ~App();
};

/** The host's App, made with its engine and window on first use and kept for the whole
 * process. */
App* appGet();

/** Shorthand for appGet(). */
#define APP rack::appGet()

} // namespace rack
