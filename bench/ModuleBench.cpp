// The module's cost beside Csound's own. Csound is the limit: the module must cost what driving
// Csound as the design requires costs (a period every ksmps samples, the named control channels
// once per period, the audio channels through their buffers), and nothing more.
#include "BenchSupport.hpp"
#include "HeapCounter.hpp"
#include "VelloraRackModule.hpp"

#include <benchmark/benchmark.h>
#include <csound/csound.hpp>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <string>
#include <vector>

namespace {

using bench::elapsedNs;
using bench::median;

const float SAMPLE_RATE = 48000.f;
/// Samples per timed run: a whole number of periods at every ksmps measured, about 0.13 s.
const int CHUNK = 6144;

/// The voice driven without the module, by a plain loop doing exactly what the design asks of
/// any host of this instrument.
class BareVoice {
public:
    explicit BareVoice(const std::string& path) {
        bench::setUpBareCsound(csound, SAMPLE_RATE);
        status = csound.Compile(path.c_str());
        ksmps = csound.GetKsmps();
        csoundGetChannelPtr(csound.GetCsound(), &input, "fm", 18);
        csoundGetChannelPtr(csound.GetCsound(), &output, "out", 34);
        zeroDBFS = csound.Get0dBFS();
        for (int i = 0; i < 4; ++i) {
            csound.SetChannel(KNOBS[i], (double)knobValues[i]);
        }
    }

    bool ready() const { return status == 0 && input && output; }

    /// One sample, as a host module must handle it.
    void step() {
        if (index == ksmps) {
            index = 0;
            CSOUND* instance = csound.GetCsound();
            status = csoundPerformKsmps(instance);
            if (status == 0) {
                for (int i = 0; i < 4; ++i) {
                    csoundSetControlChannel(instance, KNOBS[i], (double)knobValues[i]);
                }
                light = (float)csoundGetControlChannel(instance, "glow", NULL);
            }
        }
        input[index] = (double)inputVoltage;
        outputVoltage = (float)(output[index] / zeroDBFS);
        ++index;
    }

    /// Sample by sample in a plain loop.
    void run(int samples) {
        for (int n = 0; n < samples; ++n) {
            step();
        }
        benchmark::DoNotOptimize(outputVoltage);
        benchmark::DoNotOptimize(light);
    }

    /// Csound's own cost: only the periods.
    void performOnly(int samples) {
        for (int n = 0; n < samples; n += ksmps) {
            status = csound.PerformKsmps();
        }
    }

private:
    static constexpr const char* KNOBS[4] = {"pitch", "cutoff", "resonance", "level"};
    Csound csound;
    int status = -1;
    int ksmps = 0;
    int index = 0;
    MYFLT* input = nullptr;
    MYFLT* output = nullptr;
    double zeroDBFS = 1.0;
    float knobValues[4] = {220.f, 1800.f, 0.4f, 0.5f};
    float inputVoltage = 0.5f;
    float outputVoltage = 0.f;
    float light = 0.f;
};

/// The bare loop's work behind a host module's process, called by the engine like any module:
/// what the host's per-sample call adds, apart from anything the module does.
struct BareVoiceModule : rack::engine::Module {
    explicit BareVoiceModule(const std::string& path) : voice(path) {}
    void process(const ProcessArgs& args) override { voice.step(); }
    BareVoice voice;
};

/// Modules of one instrument in the App's engine, which steps them; removed and deleted with it.
class EngineModules {
public:
    EngineModules(bench::PluginFolder& folder, int count) {
        APP->engine->setSampleRate(SAMPLE_RATE);
        bench::QuietOutput quiet;
        for (int i = 0; i < count; ++i) {
            VelloraRackModule* module = new VelloraRackModule();
            if (!module->inputs.empty()) {
                module->inputs[0].setVoltage(0.5f);
            }
            APP->engine->addModule(module);
            modules.push_back(module);
        }
    }
    EngineModules(const EngineModules&) = delete;
    EngineModules& operator=(const EngineModules&) = delete;
    ~EngineModules() {
        bench::QuietOutput quiet;
        for (VelloraRackModule* module : modules) {
            APP->engine->removeModule(module);
            delete module;
        }
    }

    bool ready() const {
        for (VelloraRackModule* module : modules) {
            if (module->instrument->status() != 0) {
                return false;
            }
        }
        return !modules.empty();
    }

    /// Runs samples through the engine and returns the heap allocations made meanwhile.
    long long run(int samples) {
        long long before = support::heapAllocations();
        APP->engine->stepBlock(samples);
        return support::heapAllocations() - before;
    }

    /// Whether any module stopped during the run.
    bool stopped() const { return !ready(); }

private:
    std::vector<VelloraRackModule*> modules;
};

/// (a) the module through the engine, (b) the bare loop, (c) Csound alone, and (d) the bare
/// loop's work as a module of the engine, each on its own instance of the voice, interleaved
/// chunk by chunk in rotating order so that drift and cache effects fall on all alike. Ratios
/// are medians of the per-chunk ratios.
void moduleAgainstCsound(benchmark::State& state) {
    const int ksmps = static_cast<int>(state.range(0));
    bench::PluginFolder folder(bench::voiceInstrument(ksmps));
    EngineModules module(folder, 1);
    BareVoice bare(folder.instrumentPath());
    BareVoice alone(folder.instrumentPath());
    rack::engine::Engine hosted;
    BareVoiceModule* bareModule = new BareVoiceModule(folder.instrumentPath());
    hosted.addModule(bareModule);
    if (!module.ready() || !bare.ready() || !alone.ready() || !bareModule->voice.ready()) {
        state.SkipWithError("the voice did not compile");
        return;
    }
    // Past Csound's first periods, which initialise the instrument.
    module.run(CHUNK);
    bare.run(CHUNK);
    alone.performOnly(CHUNK);
    hosted.stepBlock(CHUNK);

    std::vector<double> moduleNs, bareNs, aloneNs, hostedNs, toBare, toAlone, toHosted;
    long long allocations = 0;
    int turn = 0;
    for (auto _ : state) {
        double ns[4];
        for (int k = 0; k < 4; ++k) {
            int which = (turn + k) % 4;
            auto start = std::chrono::steady_clock::now();
            if (which == 0) {
                allocations += module.run(CHUNK);
            } else if (which == 1) {
                bare.run(CHUNK);
            } else if (which == 2) {
                alone.performOnly(CHUNK);
            } else {
                hosted.stepBlock(CHUNK);
            }
            ns[which] = elapsedNs(start) / CHUNK;
        }
        ++turn;
        moduleNs.push_back(ns[0]);
        bareNs.push_back(ns[1]);
        aloneNs.push_back(ns[2]);
        toBare.push_back(ns[0] / ns[1]);
        hostedNs.push_back(ns[3]);
        toAlone.push_back(ns[0] / ns[2]);
        toHosted.push_back(ns[0] / ns[3]);
    }
    if (module.stopped()) {
        state.SkipWithError("the module stopped");
    }
    state.counters["module_ns"] = median(moduleNs);
    state.counters["bare_ns"] = median(bareNs);
    state.counters["csound_ns"] = median(aloneNs);
    state.counters["module/bare"] = median(toBare);
    state.counters["module/csound"] = median(toAlone);
    state.counters["bare_module_ns"] = median(hostedNs);
    state.counters["module/bare_module"] = median(toHosted);
    state.counters["allocations"] = static_cast<double>(allocations);
    state.SetItemsProcessed(state.iterations() * CHUNK);
}
BENCHMARK(moduleAgainstCsound)->ArgName("ksmps")->Arg(1)->Arg(32)->Arg(128)->MinTime(2.0);

/// The per-sample cost of one module whose control list carries extra lines.
void runModule(benchmark::State& state, const std::string& instrument) {
    bench::PluginFolder folder(instrument);
    EngineModules module(folder, 1);
    if (!module.ready()) {
        state.SkipWithError("the instrument did not compile");
        return;
    }
    module.run(CHUNK);
    std::vector<double> ns;
    long long allocations = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        allocations += module.run(CHUNK);
        ns.push_back(elapsedNs(start) / CHUNK);
    }
    state.counters["module_ns"] = median(ns);
    state.counters["allocations"] = static_cast<double>(allocations);
    state.SetItemsProcessed(state.iterations() * CHUNK);
}

/// Controls that are neither parameters nor lights: the walk passes over them each period.
void growthWithLabels(benchmark::State& state) {
    runModule(state, bench::voiceInstrument(32, static_cast<int>(state.range(0))));
}
BENCHMARK(growthWithLabels)->ArgName("labels")->Arg(0)->Arg(16)->Arg(64)->Arg(256)->MinTime(1.0);

/// Parameters: one named channel set each per period. The voice has 4 of its own.
void growthWithParameters(benchmark::State& state) {
    runModule(state, bench::voiceInstrument(32, 0, static_cast<int>(state.range(0)) - 4));
}
BENCHMARK(growthWithParameters)->ArgName("params")->Arg(4)->Arg(64)->Arg(256)->MinTime(1.0);

/// Construction (compile included) as the widget section grows, half labels and half knobs.
void setupTime(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    bench::PluginFolder folder(bench::voiceInstrument(32, lines / 2, lines / 2));
    APP->engine->setSampleRate(SAMPLE_RATE);
    bench::QuietOutput quiet;
    for (auto _ : state) {
        VelloraRackModule* module = new VelloraRackModule();
        state.PauseTiming();
        if (module->instrument->status() != 0) {
            state.SkipWithError("the instrument did not compile");
        }
        delete module;
        state.ResumeTiming();
    }
}
BENCHMARK(setupTime)->ArgName("lines")->Arg(0)->Arg(64)->Arg(256)->Arg(1024)->Arg(4096)->Unit(
    benchmark::kMillisecond);

/// A change of the engine's rate, which re-creates the module's Csound instance (the engine
/// thread stalls this long per module); the widget section is not read again, so extra lines
/// cost nothing here.
void rateChange(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    bench::PluginFolder folder(bench::voiceInstrument(32, lines / 2, lines / 2));
    APP->engine->setSampleRate(44100.f);
    bench::QuietOutput quiet;
    VelloraRackModule* module = new VelloraRackModule();
    APP->engine->addModule(module);
    bool high = false;
    for (auto _ : state) {
        high = !high;
        APP->engine->setSampleRate(high ? SAMPLE_RATE : 44100.f);
        if (module->instrument->status() != 0) {
            state.SkipWithError("the instrument did not compile");
            break;
        }
    }
    APP->engine->removeModule(module);
    delete module;
}
BENCHMARK(rateChange)->ArgName("lines")->Arg(0)->Arg(1024)->Unit(benchmark::kMillisecond);

/// Modules of the instrument that pluginInstance names, in an engine of their own: every input is
/// fed a cable of `channels` channels at 0.5 V, and every output is cabled.
class CabledModules {
public:
    CabledModules(int count, int channels) {
        APP->engine->setSampleRate(SAMPLE_RATE);
        bench::QuietOutput quiet;
        for (int i = 0; i < count; ++i) {
            VelloraRackModule* module = new VelloraRackModule();
            for (rack::engine::Input& input : module->inputs) {
                input.channels = static_cast<uint8_t>(channels);
                for (int c = 0; c < channels; ++c) {
                    input.setVoltage(0.5f, c);
                }
            }
            for (rack::engine::Output& output : module->outputs) {
                output.channels = 1;
            }
            engine.addModule(module);
            modules.push_back(module);
        }
    }

    bool ready() const {
        for (VelloraRackModule* module : modules) {
            if (module->instrument->status() != 0) {
                return false;
            }
        }
        return !modules.empty();
    }

    long long run(int samples) {
        long long before = support::heapAllocations();
        engine.stepBlock(samples);
        return support::heapAllocations() - before;
    }

    int outputChannels() const { return modules.front()->outputs[0].getChannels(); }

private:
    /// Owns the modules.
    rack::engine::Engine engine;
    std::vector<VelloraRackModule*> modules;
};

/// Two sets of modules run chunk by chunk in turns; the ratio is the median of first / second.
void compare(benchmark::State& state, CabledModules& first, CabledModules& second,
             const char* firstName, const char* secondName) {
    if (!first.ready() || !second.ready()) {
        state.SkipWithError("the voice did not compile");
        return;
    }
    first.run(CHUNK);
    second.run(CHUNK);
    std::vector<double> firstNs, secondNs, ratios;
    long long allocations = 0;
    int turn = 0;
    for (auto _ : state) {
        double ns[2];
        for (int k = 0; k < 2; ++k) {
            int which = (turn + k) % 2;
            auto start = std::chrono::steady_clock::now();
            allocations += (which == 0 ? first : second).run(CHUNK);
            ns[which] = elapsedNs(start) / CHUNK;
        }
        ++turn;
        firstNs.push_back(ns[0]);
        secondNs.push_back(ns[1]);
        ratios.push_back(ns[0] / ns[1]);
    }
    state.counters[std::string(firstName) + "_ns"] = median(firstNs);
    state.counters[std::string(secondName) + "_ns"] = median(secondNs);
    state.counters["ratio"] = median(ratios);
    state.counters["allocations"] = static_cast<double>(allocations);
    state.SetItemsProcessed(state.iterations() * CHUNK);
}

/// Sixteen voices in one module (one Csound, sixteen instances) against sixteen mono modules of
/// the same voice (sixteen Csounds).
void sixteenVoices(benchmark::State& state) {
    const int ksmps = static_cast<int>(state.range(0));
    bench::PluginFolder folder(bench::polyVoiceInstrument(ksmps));
    CabledModules poly(1, 16);
    folder.setInstrument(bench::voiceInstrument(ksmps));
    CabledModules mono(16, 1);
    compare(state, poly, mono, "one_module", "sixteen_modules");
    if (poly.ready() && poly.outputChannels() != 16) {
        state.SkipWithError("the poly module did not play 16 voices");
    }
}
BENCHMARK(sixteenVoices)->ArgName("ksmps")->Arg(32)->Arg(1)->MinTime(2.0);

/// What the polyphonic ports cost beyond the voice: one voice of the poly module (16 input
/// channels written and 16 output channels kept up every sample) against the mono module.
void polyPlumbing(benchmark::State& state) {
    const int ksmps = static_cast<int>(state.range(0));
    bench::PluginFolder folder(bench::polyVoiceInstrument(ksmps));
    CabledModules poly(1, 1);
    folder.setInstrument(bench::voiceInstrument(ksmps));
    CabledModules mono(1, 1);
    compare(state, poly, mono, "poly", "mono");
}
BENCHMARK(polyPlumbing)->ArgName("ksmps")->Arg(1)->Arg(32)->MinTime(2.0);

/// Many modules in one engine on one thread: the real-time factor is seconds of audio made per
/// second of running time, so above 1 keeps up with a 48 kHz host.
void manyModules(benchmark::State& state) {
    const int ksmps = static_cast<int>(state.range(1));
    bench::PluginFolder folder(bench::voiceInstrument(ksmps));
    EngineModules modules(folder, static_cast<int>(state.range(0)));
    if (!modules.ready()) {
        state.SkipWithError("the voice did not compile");
        return;
    }
    modules.run(CHUNK);
    std::vector<double> factors;
    long long allocations = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        allocations += modules.run(CHUNK);
        factors.push_back(CHUNK / SAMPLE_RATE * 1e9 / elapsedNs(start));
    }
    state.counters["realtime_factor"] = median(factors);
    state.counters["allocations"] = static_cast<double>(allocations);
    state.SetItemsProcessed(state.iterations() * CHUNK);
}
BENCHMARK(manyModules)->ArgNames({"modules", "ksmps"})->Args({64, 32})->Args({64, 1})->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
