#include "CsoundInstrument.hpp"
#include "BoundedFile.hpp"
#include "CompileMessages.hpp"
#include "PanelLimits.hpp"

#include <csound/csound_type_system.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <unistd.h>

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

/// Csound opens MIDI input inside csoundStart, on the thread that starts it: the instrument whose
/// queued messages the read callback takes.
thread_local VelloraCsoundInstrument* instrumentStarting = NULL;

// The host implements MIDI: whatever device a file's options name (-M0, -+rtmidi=virtual),
// Csound opens these instead of one of its own, so that no such option fails the compile.
int openMidiIn(CSOUND*, void** userData, const char*) {
    *userData = instrumentStarting;
    return 0;
}

int openMidiOut(CSOUND*, void** userData, const char*) {
    *userData = NULL;
    return 0;
}

int readMidi(CSOUND*, void* userData, unsigned char* buffer, int capacity) {
    // Null when Csound opened its MIDI input outside the constructor's start.
    return userData ? static_cast<VelloraCsoundInstrument*>(userData)->takeMidi(buffer, capacity)
                    : 0;
}

int writeMidiNowhere(CSOUND*, void*, const unsigned char*, int bytes) {
    return bytes;
}

int closeMidi(CSOUND*, void*) {
    return 0;
}

void implementMidi(CSOUND* instance) {
    csoundSetHostImplementedMIDIIO(instance, 1);
    csoundSetExternalMidiInOpenCallback(instance, openMidiIn);
    csoundSetExternalMidiReadCallback(instance, readMidi);
    csoundSetExternalMidiInCloseCallback(instance, closeMidi);
    csoundSetExternalMidiOutOpenCallback(instance, openMidiOut);
    csoundSetExternalMidiWriteCallback(instance, writeMidiNowhere);
    csoundSetExternalMidiOutCloseCallback(instance, closeMidi);
}

/// invalue's callback: the control channel of that name, which the host's knobs write. invalue's
/// set-up has made the channel, so the look-up finds it and creates nothing. Runs inside the
/// period: no lock, no allocation.
void readControlChannel(CSOUND* instance, const char* name, void* value, const void* type) {
    const CS_TYPE* valueType = static_cast<const CS_TYPE*>(type);
    // A string invalue keeps its empty text.
    if (valueType && valueType->varTypeName && valueType->varTypeName[0] == 'k')
        *static_cast<MYFLT*>(value) = csoundGetControlChannel(instance, name, NULL);
}

/// outvalue's callback. Once one is set, outvalue itself stores its value in the control channel
/// of that name, where the host's lights read it: nothing more to do.
void keepOutvalueInChannel(CSOUND*, const char*, void*, const void*) {}

/// The control channels known after the start: those the header declares.
std::vector<VelloraDeclaredChannel> listDeclaredControlChannels(CSOUND* instance) {
    std::vector<VelloraDeclaredChannel> declared;
    controlChannelInfo_t* list = NULL;
    const int count = csoundListChannels(instance, &list);
    for (int i = 0; i < count; ++i) {
        const controlChannelInfo_t& info = list[i];
        if ((info.type & CSOUND_CHANNEL_TYPE_MASK) != CSOUND_CONTROL_CHANNEL)
            continue;
        VelloraDeclaredChannel channel;
        channel.name = info.name;
        channel.input = (info.type & CSOUND_INPUT_CHANNEL) != 0;
        channel.output = (info.type & CSOUND_OUTPUT_CHANNEL) != 0;
        if (info.hints.behav != CSOUND_CONTROL_CHANNEL_NO_HINTS &&
            info.hints.max > info.hints.min) {
            channel.minimum = info.hints.min;
            channel.maximum = info.hints.max;
            channel.defaultValue = info.hints.dflt;
            channel.integer = info.hints.behav == CSOUND_CONTROL_CHANNEL_INT;
        } else {
            channel.defaultValue = std::min(
                1.0, std::max(0.0, (double)csoundGetControlChannel(instance, info.name, NULL)));
        }
        declared.push_back(channel);
    }
    if (list)
        csoundDeleteChannelList(instance, list);
    return declared;
}

/// Whether a MIDI file that the <CsOptions> of the file at `path` name (-F NAME, -FNAME,
/// --midifile=NAME) is missing: Csound looks for it in the current folder and in the file's own.
/// One that exists plays as in Csound; a missing one would fail the start. Read word by word: a
/// false alarm costs only the stand-in below.
bool optionsNameMissingMidiFile(const std::string& path) {
    std::string text;
    bool truncated = false;
    if (velloraReadFileStart(path, VELLORA_MAX_TEXT_BYTES, text, &truncated) != VELLORA_READ_OK) {
        return false;
    }
    const std::string::size_type start = text.find("<CsOptions>");
    if (start == std::string::npos) {
        return false;
    }
    std::istringstream options(text.substr(start, text.find("</CsOptions>", start) - start));
    const std::string::size_type slash = path.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string word;
    while (options >> word) {
        std::string name;
        if (word == "-F") {
            options >> name;
        } else if (word.compare(0, 2, "-F") == 0) {
            name = word.substr(2);
        } else if (word.compare(0, 11, "--midifile=") == 0) {
            name = word.substr(11);
        } else {
            continue;
        }
        const bool absolute = !name.empty() && (name[0] == '/' || name[0] == '\\' ||
                                                (name.size() > 1 && name[1] == ':'));
        const bool found = !name.empty() && (access(name.c_str(), R_OK) == 0 ||
                                             (!absolute && access((folder + name).c_str(), R_OK) == 0));
        if (!found) {
            return true;
        }
    }
    return false;
}

/// A Standard MIDI File of one empty track, made once for the process and removed at its end.
/// Csound has no option that takes back a file's -F, so this file stands in for the one named:
/// Csound finds it ended in the first period and reads no further.
class EmptyMidiFile {
public:
    EmptyMidiFile() {
        // The temporary folder: TMPDIR as POSIX names it, else TMP or TEMP as Windows does.
        std::string folder = "/tmp";
        for (const char* name : {"TEMP", "TMP", "TMPDIR"}) {
            const char* value = std::getenv(name);
            if (value && *value) {
                folder = value;
            }
        }
        std::string pattern = folder + "/vellora-no-midi-XXXXXX";
        const int fd = mkstemp(&pattern[0]);
        if (fd < 0) {
            return;
        }
        static const unsigned char bytes[] = {'M', 'T', 'h', 'd', 0,  0,    0,    6,   0,
                                              0,   0,   1,   0,   96, 'M',  'T',  'r', 'k',
                                              0,   0,   0,   4,   0,  0xFF, 0x2F, 0};
        if (write(fd, bytes, sizeof bytes) == (ssize_t)sizeof bytes) {
            path = pattern;
        } else {
            std::remove(pattern.c_str());
        }
        close(fd);
    }
    ~EmptyMidiFile() {
        if (!path.empty()) {
            std::remove(path.c_str());
        }
    }
    /// Empty when the file could not be made.
    std::string path;
};

/// The host implements MIDI: a MIDI file that the options name is not read (a missing one would
/// fail the start), and the performance does not end with it (-T).
void replaceMidiFile(CSOUND* instance) {
    static const EmptyMidiFile empty;
    if (!empty.path.empty()) {
        csoundSetOption(instance, ("--midifile=" + empty.path).c_str());
    }
    CSOUND_PARAMS parameters;
    csoundGetParams(instance, &parameters);
    parameters.terminate_on_midi = 0;
    csoundSetParams(instance, &parameters);
}

} // namespace

void MessageCallback(CSOUND* instance, int attributes, const char* format, va_list arguments) {
    vprintf(format, arguments);
}

VelloraCsoundInstrument::VelloraCsoundInstrument(const std::string& path, float sampleRate)
    : VelloraCsoundInstrument(path, sampleRate, false) {}

VelloraCsoundInstrument::VelloraCsoundInstrument(const std::string& path, float sampleRate,
                                                 bool takesMidi)
    : sampleRate_(sampleRate) {
    keepOpcodeLibrariesLoaded();
    csound_ = new Csound();
    instance_ = csound_->GetCsound();
    VelloraCompileMessages messages;
    csound_->SetHostData(&messages);
    csound_->SetMessageCallback(VelloraCompileMessages::receive);
    csound_->SetHostImplementedAudioIO(1, 0);
    // invalue and outvalue reach the same control channels as chnget and chnset.
    csoundSetInputChannelCallback(instance_, readControlChannel);
    csoundSetOutputChannelCallback(instance_, keepOutvalueInChannel);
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
        // Any device name: the host's callbacks serve it.
        if (takesMidi)
            csound_->SetOption("-M0");
        if (optionsNameMissingMidiFile(path)) {
            replaceMidiFile(instance_);
        }
        // Over those of the MIDI module that the compile loaded.
        implementMidi(instance_);
        instrumentStarting = this;
        compileStatus_ = csoundStart(instance_);
        instrumentStarting = NULL;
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
    declaredControlChannels_ = listDeclaredControlChannels(instance_);
}

int VelloraCsoundInstrument::moveMidi(unsigned char* buffer, int capacity) {
    int count = std::min(capacity, midiQueued_ - midiTaken_);
    std::copy(midiBytes_ + midiTaken_, midiBytes_ + midiTaken_ + count, buffer);
    midiTaken_ += count;
    if (midiTaken_ == midiQueued_)
        midiQueued_ = midiTaken_ = 0;
    return count;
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

MYFLT* VelloraCsoundInstrument::mainBuffer(int channel, int count, MYFLT* csoundBuffer,
                                           std::vector<MYFLT>& deinterleaved, MYFLT*& taken) {
    if (!compiled() || channel < 1 || channel > count) {
        return NULL;
    }
    // One channel is Csound's buffer as it is: nothing to copy. Csound reads spin and leaves it
    // alone: with no input device (-n), nothing refills it.
    if (count == 1) {
        return csoundBuffer;
    }
    deinterleaved.resize((size_t)count * ksmps_, 0.0);
    taken = csoundBuffer;
    return deinterleaved.data() + (size_t)(channel - 1) * ksmps_;
}

MYFLT* VelloraCsoundInstrument::mainOutput(int channel) {
    return mainBuffer(channel, mainOutputCount_, compiled() ? csoundGetSpout(instance_) : NULL,
                      mainOutputs_, spout_);
}

MYFLT* VelloraCsoundInstrument::mainInput(int channel) {
    return mainBuffer(channel, mainInputCount_, compiled() ? csoundGetSpin(instance_) : NULL,
                      mainInputs_, spin_);
}

void VelloraCsoundInstrument::moveMainInputs() {
    MYFLT* spin = spin_;
    const MYFLT* samples = mainInputs_.data();
    const int channels = mainInputCount_;
    const int frames = ksmps_;
    for (int c = 0; c < channels; ++c, samples += frames) {
        for (int i = 0; i < frames; ++i) {
            spin[i * channels + c] = samples[i];
        }
    }
}

void VelloraCsoundInstrument::moveMainOutputs() {
    const MYFLT* spout = spout_;
    MYFLT* samples = mainOutputs_.data();
    const int channels = mainOutputCount_;
    const int frames = ksmps_;
    for (int c = 0; c < channels; ++c, samples += frames) {
        for (int i = 0; i < frames; ++i) {
            samples[i] = spout[i * channels + c];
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
