// One compiled Csound instrument driven by a host, one control period at a time: the instance and
// its options, the compile and what Csound said during it, the buffers of the audio channels the
// host reads and writes, and the period itself. It knows nothing of Rack's modules or of the App,
// so it can be built on any thread and handed to the engine thread afterwards.
#pragma once
#include <csound/csound.hpp>

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

/// Csound's message callback once set-up is done: writes the formatted message to standard
/// output, unchanged. Both modules install it.
void MessageCallback(CSOUND* instance, int attributes, const char* format, va_list arguments);

/// A control channel that the orchestra declares with chn_k before any instrument runs.
struct VelloraDeclaredChannel {
    std::string name;
    /// chn_k's mode: the host writes it (1, 3), reads it (2, 3).
    bool input = false;
    bool output = false;
    /// chn_k's hints: 0, 1 and the channel's value when it gives none.
    double minimum = 0.0;
    double maximum = 1.0;
    double defaultValue = 0.0;
    /// Hint type 1: whole numbers only.
    bool integer = false;
};
/// Rack's level for audio: Csound's full scale, 0dbfs, is this many volts on the ports of
/// Csound's own output and input.
const double VELLORA_VOLTS_AT_FULL_SCALE = 5.0;

class VelloraCsoundInstrument {
public:
    /// Creates an instance that opens no audio device, at `sampleRate` (Hz), and compiles the
    /// file at `path`. Csound's messages go where Csound puts them (standard output or standard
    /// error) until the owner installs a callback through csound(). Touches neither the App nor
    /// any module, so it may run on a thread of its own while the engine runs.
    VelloraCsoundInstrument(const std::string& path, float sampleRate);
    /// The same; with `takesMidi`, Csound reads MIDI input from the host (queueMidi) whatever the
    /// file's options say, as from a keyboard plugged into it.
    VelloraCsoundInstrument(const std::string& path, float sampleRate, bool takesMidi);
    VelloraCsoundInstrument(const VelloraCsoundInstrument&) = delete;
    VelloraCsoundInstrument& operator=(const VelloraCsoundInstrument&) = delete;
    /// Destroys the instance and with it every buffer handed out.
    ~VelloraCsoundInstrument();

    /// The compile's result, later that of the last period performed: non-zero means the
    /// instrument produces nothing more.
    int status() const { return *status_; }
    bool compiled() const { return compileStatus_ == 0; }
    /// The compile's first error as one line ("line N: message"); empty after a good compile.
    const std::string& compileError() const { return compileError_; }
    /// Hz: the rate the instance was made with.
    float sampleRate() const { return sampleRate_; }
    /// Samples per control period; 0 when the compile failed.
    int ksmps() const { return ksmps_; }
    /// Csound's full-scale amplitude (1 when the compile failed).
    float zeroDBFS() const { return zeroDBFS_; }
    /// Csound's own output channels (nchnls) and input channels (nchnls_i); 0 when the compile
    /// failed.
    int mainOutputCount() const { return mainOutputCount_; }
    int mainInputCount() const { return mainInputCount_; }
    /// The control channels that the orchestra's header declares (chn_k), by name; empty when
    /// the compile failed.
    const std::vector<VelloraDeclaredChannel>& declaredControlChannels() const {
        return declaredControlChannels_;
    }
    /// Seconds of audio performed so far.
    double performedSeconds() const;
    /// Hz: the rate Csound runs at, as the instance says (0 when the compile failed).
    double csoundRate() const { return compiled() ? csoundGetSr(instance_) : 0.0; }
    /// The instance itself, for what this class does not cover (message routing, tests).
    Csound& csound() { return *csound_; }

    // Set-up: these allocate. Call them after the constructor and before the first period.

    /// Csound's buffer of the audio channel `name` that the host writes, ksmps samples long. When
    /// Csound refuses the name (empty, or already a channel of another kind), a scratch buffer
    /// that nothing reads. Valid as long as the instrument; null when the compile failed.
    MYFLT* audioInput(const std::string& name);
    /// Csound's buffer of the audio channel `name` that the host reads; when Csound refuses the
    /// name, a buffer of zeros.
    MYFLT* audioOutput(const std::string& name);
    /// The numbered channels of a polyphonic port: name1 ... name<count>, one buffer each.
    std::vector<MYFLT*> audioInputs(const std::string& name, int count);
    /// As audioInputs, for the host to read. With a voice instrument, the buffers of the voices
    /// that play are cleared before every period, so that a voice that has ended leaves zeros
    /// and not its last period.
    std::vector<MYFLT*> audioOutputs(const std::string& name, int count);
    /// Channel `channel` (1 to mainOutputCount) of what the orchestra sums into its own output
    /// (spout), ksmps samples in Csound's units (0dbfs is full scale; a port puts it out at
    /// VELLORA_VOLTS_AT_FULL_SCALE). Each period performed fills it: with one channel it is spout
    /// itself, with more a copy of one channel. Null when the compile failed or the channel does
    /// not exist.
    MYFLT* mainOutput(int channel);
    /// Channel `channel` (1 to mainInputCount) of the orchestra's own input (spin), ksmps samples
    /// in Csound's units, which the next period performed reads: spin itself with one channel.
    /// Null as mainOutput.
    MYFLT* mainInput(int channel);
    /// Names the orchestra's instrument that plays one voice: voice v is its fractional instance
    /// number + v / 100, with p4 = v. False, and no voices, when the orchestra has no instrument
    /// of that name. `most` is the largest count that setVoices will be given (1 to 16).
    bool setVoiceInstrument(const std::string& name, int most);
    /// The voice instrument's number, 0 without one.
    int voiceInstrumentNumber() const { return voiceInstrument_; }
    /// The most voices that have played at once so far: an instance above them has never
    /// existed, while one below may still be in its release.
    int voicesStarted() const { return voicesStarted_; }

    /// Keeps the position and the status in the owner's `position` and `status` from now on,
    /// with their present values, so that the owner's members are the instrument's state.
    void keepStateIn(int* position, int* status) {
        *position = *position_;
        *status = *status_;
        position_ = position;
        status_ = status;
    }

    // The engine thread: nothing below allocates or takes a lock of its own.

    /// Position of the current sample within the period, 0 to ksmps.
    int position() const { return *position_; }
    /// The buffers hold a whole period: the next sample needs performPeriod first.
    bool periodFull() const { return *position_ == ksmps_; }
    /// Moves to the next sample.
    void advance() { ++*position_; }
    /// Voices for the next period, 0 to the most given to setVoiceInstrument: voices above the
    /// count are turned off (their release allowed), new ones start with the next period. Does
    /// nothing without a voice instrument.
    void setVoices(int count) {
        if (count != voicesPlaying_)
            changeVoices(count);
    }
    /// Starts the position anew and performs one period. Returns the new status.
    int performPeriod() {
        *position_ = 0;
        if (voicesPlaying_ > 0)
            clearVoiceOutputs();
        if (!mainInputs_.empty())
            moveMainInputs();
        *status_ = csoundPerformKsmps(instance_);
        if (!mainOutputs_.empty())
            moveMainOutputs();
        return *status_;
    }
    /// Sets a control channel by name (Csound creates it when it does not exist).
    void setControl(const char* name, double value) {
        csoundSetControlChannel(instance_, name, value);
    }
    double control(const char* name) { return csoundGetControlChannel(instance_, name, NULL); }
    /// Queues a MIDI message (1 to 3 bytes, status first) for the next period, which reads all
    /// that are queued. False, and nothing queued, when the period's room is full: the message
    /// waits for a later period. Without MIDI input (takesMidi) nothing ever reads them.
    bool queueMidi(const uint8_t* bytes, int size) {
        if (size < 1 || size > midiRoom - midiQueued_)
            return false;
        for (int i = 0; i < size; ++i)
            midiBytes_[midiQueued_ + i] = bytes[i];
        midiQueued_ += size;
        return true;
    }
    /// Csound's MIDI read callback: moves up to `capacity` queued bytes into `buffer`; returns
    /// how many.
    int takeMidi(unsigned char* buffer, int capacity) {
        if (midiQueued_ == midiTaken_)
            return 0;
        return moveMidi(buffer, capacity);
    }

private:
    int moveMidi(unsigned char* buffer, int capacity);
    void changeVoices(int count);
    /// Zeros the output buffers of the voices that play, before a period.
    void clearVoiceOutputs();
    void moveMainInputs();
    void moveMainOutputs();
    MYFLT* audioChannel(const std::string& name, int type, std::vector<MYFLT>& fallback);
    /// p1 of voice v: the instrument's number + v / 100, the same double every time.
    MYFLT voiceInstance(int voice) const { return (MYFLT)voiceInstrument_ + (MYFLT)voice / 100.0; }

    Csound* csound_;
    CSOUND* instance_;
    int compileStatus_;
    int ownStatus_;
    std::string compileError_;
    float sampleRate_;
    int ksmps_ = 0;
    float zeroDBFS_ = 1.f;
    int ownPosition_ = 0;
    /// Where the position and the status are kept: here, or where keepStateIn put them.
    int* position_ = &ownPosition_;
    int* status_ = &ownStatus_;
    int mainOutputCount_ = 0;
    int mainInputCount_ = 0;
    std::vector<VelloraDeclaredChannel> declaredControlChannels_;

    /// Csound's own channels, de-interleaved: channel c's ksmps samples from c * ksmps. Empty
    /// until a port asks for one, so that an instrument without such ports copies nothing.
    std::vector<MYFLT> mainOutputs_;
    std::vector<MYFLT> mainInputs_;
    /// Csound's own interleaved buffers, made once at the start; taken with the first port of
    /// two or more channels, which are copied in and out.
    MYFLT* spout_ = NULL;
    MYFLT* spin_ = NULL;
    /// mainOutput's and mainInput's way: Csound's buffer for one channel, else channel's part
    /// of `deinterleaved`, with Csound's buffer kept in `taken` for the copies.
    MYFLT* mainBuffer(int channel, int count, MYFLT* csoundBuffer,
                      std::vector<MYFLT>& deinterleaved, MYFLT*& taken);

    /// ksmps zeros, read through output channels that Csound refused.
    std::vector<MYFLT> silentSamples_;
    /// ksmps samples, written and never read, for input channels that Csound refused.
    std::vector<MYFLT> discardedSamples_;
    /// The numbered output buffers of each voice, voice v's at v - 1; those of the voices that
    /// play are cleared before each period.
    std::vector<std::vector<MYFLT*>> voiceOutputs_;
    int voiceInstrument_ = 0;
    int mostVoices_ = 0;
    int voicesPlaying_ = 0;
    int voicesStarted_ = 0;

    /// Bytes of MIDI one period takes at most: a thousand three-byte messages.
    static const int midiRoom = 3072;
    unsigned char midiBytes_[midiRoom];
    int midiQueued_ = 0;
    int midiTaken_ = 0;
};
