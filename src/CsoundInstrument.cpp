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
/// Rack's level for audio: Csound's full scale, 0dbfs, is this many volts.
const double VOLTS_AT_FULL_SCALE = 5.0;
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

// The host implements MIDI: whatever device a file's options name (-M0, -+rtmidi=virtual),
// Csound opens these instead of one of its own, so that no such option fails the compile.
int openMidi(CSOUND*, void** userData, const char*) {
    *userData = NULL;
    return 0;
}

int readNoMidi(CSOUND*, void*, unsigned char*, int) {
    return 0;
}

int writeMidiNowhere(CSOUND*, void*, const unsigned char*, int bytes) {
    return bytes;
}

int closeMidi(CSOUND*, void*) {
    return 0;
}

void implementMidi(CSOUND* instance) {
    csoundSetHostImplementedMIDIIO(instance, 1);
    csoundSetExternalMidiInOpenCallback(instance, openMidi);
    csoundSetExternalMidiReadCallback(instance, readNoMidi);
    csoundSetExternalMidiInCloseCallback(instance, closeMidi);
    csoundSetExternalMidiOutOpenCallback(instance, openMidi);
    csoundSetExternalMidiWriteCallback(instance, writeMidiNowhere);
    csoundSetExternalMidiOutCloseCallback(instance, closeMidi);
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
    csound_->SetHostImplementedAudioIO(1, 0);
    std::string rate = "--sample-rate=" + std::to_string(sampleRate);
    csound_->SetOption(rate.c_str());
    const char* arguments[] = {"csound", path.c_str()};
    compileStatus_ = csoundCompileArgs(instance_, 2, arguments);
    if (compileStatus_ == 0) {
        // After the file's <CsOptions> and before the start, so that these win over them: no
        // audio device or sound file, and no MIDI device but the host's.
        for (const char* option : {"-n", "-d", "-+rtaudio=null", "-+rtmidi=hostbased"}) {
            csound_->SetOption(option);
        }
        // Over those of the MIDI module that the compile loaded.
        implementMidi(instance_);
        compileStatus_ = csoundStart(instance_);
    }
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
    mainOutputCount_ = (int)csound_->GetNchnls();
    mainInputCount_ = (int)csound_->GetNchnlsInput();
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

MYFLT* VelloraCsoundInstrument::mainOutput(int channel) {
    if (!compiled() || channel < 1 || channel > mainOutputCount_) {
        return NULL;
    }
    mainOutputs_.resize((size_t)mainOutputCount_ * ksmps_, 0.0);
    return mainOutputs_.data() + (size_t)(channel - 1) * ksmps_;
}

MYFLT* VelloraCsoundInstrument::mainInput(int channel) {
    if (!compiled() || channel < 1 || channel > mainInputCount_) {
        return NULL;
    }
    mainInputs_.resize((size_t)mainInputCount_ * ksmps_, 0.0);
    return mainInputs_.data() + (size_t)(channel - 1) * ksmps_;
}

void VelloraCsoundInstrument::moveMainInputs() {
    MYFLT* spin = csoundGetSpin(instance_);
    const double scale = zeroDBFS_ / VOLTS_AT_FULL_SCALE;
    const int channels = mainInputCount_;
    for (int c = 0; c < channels; ++c) {
        const MYFLT* samples = mainInputs_.data() + (size_t)c * ksmps_;
        for (int i = 0; i < ksmps_; ++i) {
            spin[i * channels + c] = samples[i] * scale;
        }
    }
}

void VelloraCsoundInstrument::moveMainOutputs() {
    const MYFLT* spout = csoundGetSpout(instance_);
    const int channels = mainOutputCount_;
    for (int c = 0; c < channels; ++c) {
        MYFLT* samples = mainOutputs_.data() + (size_t)c * ksmps_;
        for (int i = 0; i < ksmps_; ++i) {
            samples[i] = spout[i * channels + c] * VOLTS_AT_FULL_SCALE;
        }
    }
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
