#include <app.hpp>
#include <app/Scene.hpp>
#include <engine/Engine.hpp>
#include <window.hpp>

namespace rack {

App::App() : engine(new engine::Engine), window(new Window), scene(new app::Scene) {}

App::~App() {
    delete scene;
    delete window;
    delete engine;
}

App* appGet() {
    // Never destroyed: modules and widgets that outlive main (a plug-in's globals) may still
    // reach it while the process exits.
    static App* app = new App;
    return app;
}

} // namespace rack
