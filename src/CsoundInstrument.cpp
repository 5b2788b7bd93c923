#include "CsoundInstrument.hpp"
#include "CompileMessages.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

// Csound's channel-type flags: an audio channel (2) read by the host (output, 32) or written
// by it (input, 16).
const int AUDIO_OUTPUT_CHANNEL = 34;
const int AUDIO_INPUT_CHANNEL = 18;
/// csoundKillInstance's mode that turns off only the instance whose p1 is the one given.
const int KILL_EXACT_INSTANCE = 4;

/// Csound loads its opcode libraries with its first live instance and unloads them with its
/// last. Some of them take thread-specific keys on every load and never give them back, so a
/// rack whose modules come and go a few hundred times would crash inside Csound. One idle
/// instance, kept for the life of the process, loads them once.
Csound* createResidentCsound() {
    // Signal handlers and clean-up at exit belong to the host, not to one of its plug-ins.
    csoundInitialize(CSOUNDINIT_NO_SIGNAL_HANDLER | CSOUNDINIT_NO_ATEXIT);
    return new Csound();
}

void keepOpcodeLibrariesLoaded() {
    // Never read, so volatile: the pointer must stay in memory for the instance to stay reachable.
    static Csound* volatile resident = createResidentCsound();
    (void)resident;
}

/// Letters, digits and underscores, not starting with a digit: the name goes into orchestra code.
bool isInstrumentName(const std::string& name) {
    if (name.empty() || std::isdigit((unsigned char)name[0])) {
        return false;
    }
    for (char c : name) {
        if (!std::isalnum((unsigned char)c) && c != '_') {
            return false;
        }
    }
    return true;
}

} // namespace

void MessageCallback(CSOUND* instance, int attributes, const char* format, va_list arguments) {
    vprintf(format, arguments);
}

VelloraCsoundInstrument::VelloraCsoundInstrument(const std::string& path, float sampleRate)
    : sampleRate_(sampleRate) {
    keepOpcodeLibrariesLoaded();
    csound_ = new Csound();
    instance_ = csound_->GetCsound();
    VelloraCompileMessages messages;
    csound_->SetHostData(&messages);
    csound_->SetMessageCallback(VelloraCompileMessages::receive);
    csound_->SetOption("-n");
    csound_->SetOption("-d");
    csound_->SetHostImplementedAudioIO(1, 0);
    std::string rate = "--sample-rate=" + std::to_string(sampleRate);
    csound_->SetOption(rate.c_str());
    compileStatus_ = csound_->Compile(path.c_str());
    ownStatus_ = compileStatus_;
    csound_->SetHostData(NULL);
    if (compileStatus_ != 0) {
        compileError_ = firstCompileError(messages.errors);
        return;
    }
    ksmps_ = csound_->GetKsmps();
    zeroDBFS_ = (float)csound_->Get0dBFS();
    silentSamples_.assign(ksmps_, 0.0);
    discardedSamples_.assign(ksmps_, 0.0);
}

VelloraCsoundInstrument::~VelloraCsoundInstrument() {
    delete csound_;
}

double VelloraCsoundInstrument::performedSeconds() const {
    return (double)csoundGetCurrentTimeSamples(instance_) / csoundGetSr(instance_);
}

MYFLT* VelloraCsoundInstrument::audioChannel(const std::string& name, int type,
                                             std::vector<MYFLT>& fallback) {
    if (!compiled()) {
        return NULL;
    }
    MYFLT* buffer = NULL;
    csoundGetChannelPtr(instance_, &buffer, name.c_str(), type);
    return buffer ? buffer : fallback.data();
}

MYFLT* VelloraCsoundInstrument::audioInput(const std::string& name) {
    return audioChannel(name, AUDIO_INPUT_CHANNEL, discardedSamples_);
}

MYFLT* VelloraCsoundInstrument::audioOutput(const std::string& name) {
    return audioChannel(name, AUDIO_OUTPUT_CHANNEL, silentSamples_);
}

std::vector<MYFLT*> VelloraCsoundInstrument::audioInputs(const std::string& name, int count) {
    std::vector<MYFLT*> buffers;
    for (int v = 1; v <= count; ++v) {
        buffers.push_back(audioInput(name + std::to_string(v)));
    }
    return buffers;
}

std::vector<MYFLT*> VelloraCsoundInstrument::audioOutputs(const std::string& name, int count) {
    std::vector<MYFLT*> buffers;
    for (int v = 1; v <= count; ++v) {
        buffers.push_back(audioOutput(name + std::to_string(v)));
    }
    if (voiceOutputs_.size() < buffers.size()) {
        voiceOutputs_.resize(buffers.size());
    }
    for (size_t v = 0; v < buffers.size(); ++v) {
        voiceOutputs_[v].push_back(buffers[v]);
    }
    return buffers;
}

bool VelloraCsoundInstrument::setVoiceInstrument(const std::string& name, int most) {
    voiceInstrument_ = 0;
    mostVoices_ = 0;
    if (!compiled() || !isInstrumentName(name)) {
        return false;
    }
    std::string lookUp = "ivoice nstrnum \"" + name + "\"\nreturn ivoice\n";
    MYFLT number = csoundEvalCode(instance_, lookUp.c_str());
    if (number < 1) {
        return false;
    }
    voiceInstrument_ = (int)number;
    mostVoices_ = most;
    return true;
}

void VelloraCsoundInstrument::changeVoices(int count) {
    if (voiceInstrument_ == 0) {
        return;
    }
    count = count < 0 ? 0 : count > mostVoices_ ? mostVoices_ : count;
    for (; voicesPlaying_ > count; --voicesPlaying_) {
        csoundKillInstance(instance_, voiceInstance(voicesPlaying_), NULL, KILL_EXACT_INSTANCE, 1);
    }
    while (voicesPlaying_ < count) {
        ++voicesPlaying_;
        MYFLT fields[4] = {voiceInstance(voicesPlaying_), 0.0, -1.0, (MYFLT)voicesPlaying_};
        csoundScoreEvent(instance_, 'i', fields, 4);
    }
    voicesStarted_ = std::max(voicesStarted_, voicesPlaying_);
}

void VelloraCsoundInstrument::clearVoiceOutputs() {
    // Only the voices that play are read; one that has ended would leave its last period.
    for (int v = 0; v < voicesPlaying_ && v < (int)voiceOutputs_.size(); ++v) {
        for (MYFLT* buffer : voiceOutputs_[v]) {
            // Most periods are short: a call to memset would cost more than the stores.
            for (int i = 0; i < ksmps_; ++i) {
                buffer[i] = 0.0;
            }
        }
    }
}
