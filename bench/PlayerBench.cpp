// The player beside the per-folder module: what process() costs on the same instrument, how long
// a save takes to reach the first sample of the new instance, and how long the engine thread's
// longest call grows while instruments come and go.
#include "BenchSupport.hpp"
#include "player/VelloraPlayerModule.hpp"
#include "player/VelloraTrial.hpp"
#include "VelloraRackModule.hpp"

#include <benchmark/benchmark.h>
#include <csound/csound.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using bench::elapsedNs;
using bench::median;

const float SAMPLE_RATE = 48000.f;
const int CHUNK = 6144;

rack::engine::Module::ProcessArgs processArgs() {
    rack::engine::Module::ProcessArgs args;
    args.sampleRate = SAMPLE_RATE;
    args.sampleTime = 1.f / SAMPLE_RATE;
    return args;
}

void runSamples(rack::engine::Module& module, int samples) {
    const rack::engine::Module::ProcessArgs args = processArgs();
    for (int i = 0; i < samples; ++i)
        module.process(args);
}

/// A player made at the benchmark's rate, playing the file at `path`.
struct PlayingPlayer {
    explicit PlayingPlayer(const std::string& path) {
        velloraUseTrialProgram(VELLORA_TRIAL_PROGRAM);
        module = new VelloraPlayerModule;
        long before = module->playingGeneration.load();
        module->loader.load(path);
        module->loader.waitUntilSettled(60);
        for (int i = 0; i < 1000000 && module->playingGeneration.load() == before; ++i)
            runSamples(*module, 1);
    }
    PlayingPlayer(const PlayingPlayer&) = delete;
    PlayingPlayer& operator=(const PlayingPlayer&) = delete;
    ~PlayingPlayer() { delete module; }
    bool ready() const { return module->playingGeneration.load() > 0; }

    VelloraPlayerModule* module;
};

/// Writes `text` to `path` by a rename, as editors save.
void save(const std::string& path, const std::string& text) {
    std::ofstream(path + ".saving", std::ios::trunc) << text;
    std::rename((path + ".saving").c_str(), path.c_str());
}

/// The player's process() against the per-folder module's on the same voice, chunk by chunk in
/// alternating order.
void playerAgainstModule(benchmark::State& state) {
    const int ksmps = static_cast<int>(state.range(0));
    bench::QuietOutput quiet;
    APP->engine->setSampleRate(SAMPLE_RATE);
    bench::PluginFolder folder(bench::voiceInstrument(ksmps));
    VelloraRackModule perFolder;
    PlayingPlayer player(folder.instrumentPath());
    if (!player.ready() || perFolder.instrument->status() != 0) {
        state.SkipWithError("the voice did not start");
        return;
    }
    runSamples(perFolder, CHUNK);
    runSamples(*player.module, CHUNK);
    std::vector<double> playerNs, moduleNs, ratio;
    int turn = 0;
    for (auto _ : state) {
        double ns[2];
        for (int k = 0; k < 2; ++k) {
            int which = (turn + k) % 2;
            auto start = std::chrono::steady_clock::now();
            runSamples(which == 0 ? static_cast<rack::engine::Module&>(*player.module)
                                  : static_cast<rack::engine::Module&>(perFolder),
                       CHUNK);
            ns[which] = elapsedNs(start) / CHUNK;
        }
        ++turn;
        playerNs.push_back(ns[0]);
        moduleNs.push_back(ns[1]);
        ratio.push_back(ns[0] / ns[1]);
    }
    state.counters["player_ns"] = median(playerNs);
    state.counters["module_ns"] = median(moduleNs);
    state.counters["player/module"] = median(ratio);
}
BENCHMARK(playerAgainstModule)->ArgName("ksmps")->Arg(1)->Arg(32)->MinTime(2.0);

/// The voice of the benchmark with fixed settings, its input and output through `in` and `out`
/// (Csound's own audio, spin and spout) or, with `ports`, through the audio channels of a
/// cvinput and a cvoutput line: the same work for Csound either way.
std::string fixedVoice(int ksmps, bool ports) {
    const std::string widgets = "form size(120, 380)\n"
                                "cvinput bounds(20, 330, 25, 25), channel(\"fm\")\n"
                                "cvoutput bounds(80, 330, 25, 25), channel(\"out\")\n";
    return (ports ? widgets : std::string()) +
           "<CsoundSynthesizer>\n<CsInstruments>\nsr = 48000\nksmps = " + std::to_string(ksmps) +
           "\nnchnls = 1\n0dbfs = 1\n"
           "gisaw ftgen 1, 0, 4096, 7, -1, 4096, 1\n"
           "instr 1\n" +
           (ports ? "afm chnget \"fm\"\n" : "afm in\n") +
           "aosc poscil 0.5, 220 * (1 + afm * 0.1), gisaw\n"
           "afiltered moogvcf aosc, 1800, 0.4\n" +
           (ports ? "chnset afiltered, \"out\"\n" : "out afiltered\n") +
           "endin\n</CsInstruments>\n<CsScore>\ni1 0 z\n</CsScore>\n</CsoundSynthesizer>\n";
}

/// A file performed by Csound alone, period after period, with no host around it.
class BareCsound {
public:
    explicit BareCsound(const std::string& path) {
        bench::setUpBareCsound(csound, SAMPLE_RATE);
        status = csound.Compile(path.c_str());
        ksmps = csound.GetKsmps();
    }
    bool ready() const { return status == 0; }
    void run(int samples) {
        for (int n = 0; n < samples; n += ksmps)
            csound.PerformKsmps();
    }

private:
    Csound csound;
    int status = -1;
    int ksmps = 1;
};

/// A plain file's input and output through Csound's own audio (in, out: spin and spout) against
/// the same voice through a cvinput and a cvoutput line, both in the player with every input fed;
/// beside them, the two files in Csound alone, since `in` and `out` cost Csound itself other than
/// `chnget` and `chnset` do. The four run chunk by chunk in rotating order. "player_adds_ns" is
/// the players' difference less Csound's: what the player's way to Csound's own audio costs per
/// sample beyond the channels' way, 0 when nothing.
void mainAudioAgainstChannels(benchmark::State& state) {
    const int ksmps = static_cast<int>(state.range(0));
    bench::QuietOutput quiet;
    APP->engine->setSampleRate(SAMPLE_RATE);
    bench::PluginFolder plainFolder(fixedVoice(ksmps, false));
    bench::PluginFolder portsFolder(fixedVoice(ksmps, true));
    PlayingPlayer plain(plainFolder.instrumentPath());
    PlayingPlayer ports(portsFolder.instrumentPath());
    BareCsound plainAlone(plainFolder.instrumentPath());
    BareCsound portsAlone(portsFolder.instrumentPath());
    if (!plain.ready() || !ports.ready() || !plainAlone.ready() || !portsAlone.ready()) {
        state.SkipWithError("the voice did not start");
        return;
    }
    for (PlayingPlayer* player : {&plain, &ports}) {
        for (rack::engine::Input& input : player->module->inputs)
            input.setVoltage(0.5f);
        runSamples(*player->module, CHUNK);
        bool sounds = false;
        for (rack::engine::Output& output : player->module->outputs)
            sounds = sounds || output.getVoltage() != 0.f;
        if (!sounds) {
            state.SkipWithError("a player is silent");
            return;
        }
    }
    plainAlone.run(CHUNK);
    portsAlone.run(CHUNK);
    std::vector<double> plainNs, portsNs, ratio, csoundRatio, added;
    int turn = 0;
    for (auto _ : state) {
        double ns[4];
        for (int k = 0; k < 4; ++k) {
            int which = (turn + k) % 4;
            auto start = std::chrono::steady_clock::now();
            if (which < 2)
                runSamples(*(which == 0 ? plain : ports).module, CHUNK);
            else
                (which == 2 ? plainAlone : portsAlone).run(CHUNK);
            ns[which] = elapsedNs(start) / CHUNK;
        }
        ++turn;
        plainNs.push_back(ns[0]);
        portsNs.push_back(ns[1]);
        ratio.push_back(ns[0] / ns[1]);
        csoundRatio.push_back(ns[2] / ns[3]);
        added.push_back((ns[0] - ns[1]) - (ns[2] - ns[3]));
    }
    state.counters["spout_ns"] = median(plainNs);
    state.counters["channels_ns"] = median(portsNs);
    state.counters["spout/channels"] = median(ratio);
    state.counters["csound_in_out/chn"] = median(csoundRatio);
    state.counters["player_adds_ns"] = median(added);
}
BENCHMARK(mainAudioAgainstChannels)->ArgName("ksmps")->Arg(1)->Arg(32)->MinTime(2.0);

/// From a save of the file (or a Reload) to the first sample of the new instance, the engine
/// thread processing meanwhile as fast as it can: the system's notice of the save (or the
/// half-second look where there is none), the file's trial in a process of its own, its compile.
void saveToFirstSample(benchmark::State& state) {
    const bool byWatching = state.range(0) == 1;
    bench::QuietOutput quiet;
    APP->engine->setSampleRate(SAMPLE_RATE);
    bench::PluginFolder folder(bench::voiceInstrument(32));
    const std::string path = folder.instrumentPath();
    PlayingPlayer player(path);
    if (!player.ready()) {
        state.SkipWithError("the voice did not start");
        return;
    }
    std::vector<double> ms;
    int version = 0;
    for (auto _ : state) {
        const long before = player.module->playingGeneration.load();
        // Another knob count each time, so that the file differs.
        save(path, bench::voiceInstrument(32, 0, ++version % 4));
        auto start = std::chrono::steady_clock::now();
        if (!byWatching)
            player.module->loader.reload();
        while (player.module->playingGeneration.load() == before)
            runSamples(*player.module, 1);
        ms.push_back(elapsedNs(start) / 1e6);
    }
    state.counters["ms"] = median(ms);
    state.counters["longest_ms"] = *std::max_element(ms.begin(), ms.end());
}
BENCHMARK(saveToFirstSample)->ArgName("watching")->Arg(0)->Arg(1)->Iterations(8)->UseRealTime();

/// The engine thread's longest process() call, with and without a storm of reloads on the
/// worker (one every 20 ms), and the longest of the calls that took a new instance, against the
/// cost of one control period. The longest call of all, hand-over or not, is mostly the system's
/// scheduling: such calls come thousands of samples away from any hand-over.
void stallDuringReloads(benchmark::State& state) {
    const bool storm = state.range(0) == 1;
    bench::QuietOutput quiet;
    APP->engine->setSampleRate(SAMPLE_RATE);
    bench::PluginFolder folder(bench::voiceInstrument(32));
    const std::string path = folder.instrumentPath();
    PlayingPlayer player(path);
    if (!player.ready()) {
        state.SkipWithError("the voice did not start");
        return;
    }
    runSamples(*player.module, CHUNK);
    const rack::engine::Module::ProcessArgs args = processArgs();
    double longest = 0, total = 0;
    long samples = 0;
    long handOvers = 0;
    std::vector<double> handOverNs;
    for (auto _ : state) {
        const long before = player.module->playingGeneration.load();
        std::atomic<bool> done(false);
        std::thread reloads([&] {
            for (int i = 0; storm && i < 10; ++i) {
                player.module->loader.reload();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            player.module->loader.waitUntilSettled(60);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            done.store(true);
        });
        while (!done.load()) {
            const long generation = player.module->playingGeneration.load();
            auto start = std::chrono::steady_clock::now();
            player.module->process(args);
            double ns = elapsedNs(start);
            if (player.module->playingGeneration.load() != generation)
                handOverNs.push_back(ns);
            longest = std::max(longest, ns);
            total += ns;
            ++samples;
        }
        reloads.join();
        handOvers += player.module->playingGeneration.load() - before;
    }
    state.counters["longest_us"] = longest / 1e3;
    state.counters["longest_hand_over_us"] =
        handOverNs.empty() ? 0.0 : *std::max_element(handOverNs.begin(), handOverNs.end()) / 1e3;
    state.counters["median_hand_over_us"] = median(handOverNs) / 1e3;
    state.counters["period_us"] = total / samples * 32 / 1e3;
    state.counters["hand_overs"] = static_cast<double>(handOvers);
}
BENCHMARK(stallDuringReloads)->ArgName("storm")->Arg(0)->Arg(1)->Iterations(3)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
