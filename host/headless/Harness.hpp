// One plug-in folder loaded as the host loads it, with its module and panel, run sample by
// sample on the stand-in engine. Shared by rack-headless and the tests.
#pragma once

#include "MidiFile.hpp"
#include "Signals.hpp"

#include <rack.hpp>
#include <standin/RasterRenderer.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace headless {

class ProgressBar;

/// A cable plugged into one input port: one signal per channel, 1 to 16. Not owned.
struct InputFeed {
    int index;
    std::vector<const SignalSource*> channels;
};

struct RunResult {
    int64_t frames = 0;
    /// The first frame in which the module wrote none of its outputs (a module stops writing
    /// when its performance ends), or -1 when it always wrote or has no outputs.
    int64_t silentFrom = -1;
    /// For each output, the most channels it carried at once.
    std::vector<int> mostChannels;
};

/// Receives the outputs block by block: block[channel][frame within the block], in volts, the
/// recorded channels of output 0 first, then those of output 1 and so on.
using BlockSink = std::function<void(const std::vector<std::vector<float>>& block)>;

class HeadlessModule {
public:
    /// Loads the plug-in in folder and asks the plug-in's first model for a module and its
    /// panel, or for the module browser's preview panel (no module) when preview holds, with the
    /// engine at 44100 Hz; then switches the engine to sampleRate, as Rack does when it opens a
    /// patch. With patch data (a JSON file), the module receives it through dataFromJson, as
    /// Rack gives a module its part of a patch. With an instrument file, the module receives it
    /// as the user's choice (the player's menu) before the rate changes. With either, the
    /// constructor waits until the plug-in has settled (the player plug-in offers that wait; a
    /// plug-in without it is refused an instrument). Throws RunError with a one-line reason.
    HeadlessModule(const std::string& folder, float sampleRate, bool preview = false,
                   const std::string& instrument = "", const std::string& data = "");
    HeadlessModule(const HeadlessModule&) = delete;
    HeadlessModule& operator=(const HeadlessModule&) = delete;
    /// Deletes the panel (and with it the module), then unloads the plug-in.
    ~HeadlessModule();

    rack::plugin::Plugin* plugin() const { return plugin_; }
    /// Whether the plug-in plays a file given with --instrument (the player does).
    bool takesInstrument() const { return takesInstrument_; }
    rack::plugin::Model* model() const { return model_; }
    /// Owned.
    rack::app::ModuleWidget* panel() const { return panel_; }
    /// Owned by the panel; null for a preview.
    rack::engine::Module* module() const { return module_; }
    /// The outputs that run() records: all of the module's, or for a player those up to the
    /// last one its panel shows.
    size_t outputCount() const { return outputCount_; }
    /// Hz: the rate that Csound runs at in the module's instance, as the instance says; 0 when it
    /// has none running or the plug-in cannot say.
    double csoundRate() const;
    /// What a player's panel says about its file instead of playing it (a trial that crashed or
    /// hung, a file waiting for consent): heading, then detail, a line each; empty otherwise.
    std::string playerNotice() const;

    /// Writes what the module's dataToJson gives to `path` (a JSON file). Throws RunError when it
    /// cannot.
    void saveData(const std::string& path) const;

    /// Sets host parameter index through its quantity, which keeps it within its range, and
    /// returns the value it took. Throws UsageError for an index the module does not have.
    float setParam(int index, float value);

    /// How many channels of each output the runs record, 1 to 16 (1 each until set); channels
    /// above an output's count record 0 V.
    void recordChannels(const std::vector<int>& perOutput) { recorded_ = perOutput; }
    /// The channels that the runs record, all outputs together.
    size_t recordedChannels() const;

    /// Runs frames samples. Each feed drives its input port with as many channels as it has
    /// signals, as a cable does; the other inputs stay unconnected at 0 V. Throws UsageError for
    /// a feed whose input does not exist.
    RunResult run(int64_t frames, const std::vector<InputFeed>& inputs, const BlockSink& sink,
                  ProgressBar* progress = nullptr);
    /// The same, returning the whole of each recorded channel: result[channel][frame], in volts.
    std::vector<std::vector<float>> run(int64_t frames, const std::vector<InputFeed>& inputs,
                                        RunResult* result = nullptr);

    /// Plays `messages` into the module's MIDI inputs, each at its time in the runs' sample time
    /// from the next frame run on (the runs so far count, so give them before the first run to
    /// play from its start). Throws RunError when the module has no MIDI input.
    void playMidi(std::vector<TimedMidiMessage> messages);

    /// Steps the widget tree so that knobs and lights show the current values, records one
    /// frame and renders it at scale pixels per panel unit.
    standin::RasterImage renderPanel(float scale = 2.f);

private:
    /// Sends the MIDI messages whose time has come by the frame about to run.
    void sendMidiDue();

    bool takesInstrument_ = false;
    rack::plugin::Plugin* plugin_ = nullptr;
    rack::plugin::Model* model_ = nullptr;
    rack::app::ModuleWidget* panel_ = nullptr;
    rack::engine::Module* module_ = nullptr;
    size_t outputCount_ = 0;
    std::vector<int> recorded_;
    std::vector<TimedMidiMessage> midi_;
    size_t nextMidi_ = 0;
    /// Frames run so far, all runs together: the MIDI file's clock.
    int64_t framesRun_ = 0;
};

} // namespace headless
