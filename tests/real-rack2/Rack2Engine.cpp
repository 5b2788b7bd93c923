// Rack 2's own part in HostDifferencesTest: a context and an engine, with no window and no scene,
// as a headless Rack 2 has. Plug-ins may not call these (rack.hpp marks them as errors), so this
// file includes Rack's headers directly, as Rack's own sources do.
#include <context.hpp>
#include <engine/Engine.hpp>

void startRack2Engine() {
    rack::contextSet(new rack::Context);
    rack::contextGet()->engine = new rack::engine::Engine;
}

void setRack2SampleRate(float rate) {
    rack::contextGet()->engine->setSampleRate(rate);
}
