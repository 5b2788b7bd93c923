/*
 * Connects MIDI inputs to devices through a registry of drivers, which starts with a built-in
 * driver offering one device. A Port picks a driver, then an Input subscribes itself to one of
 * that driver's devices, and the device passes messages on to its subscribers by channel.
 * sendMidi() feeds the built-in device directly. The driver has to be chosen before the device,
 * since changing it drops the device.
 */
#include <midi.hpp>
#include <standin/MidiSource.hpp>
#include <string.hpp>

namespace rack {
namespace midi {

namespace {

struct StandInDevice : InputDevice {};

struct StandInDriver : Driver {
    StandInDevice device;
    std::string getName() override { return "Stand-in"; }
    std::vector<int> getInputDeviceIds() override { return {0}; }
    std::string getInputDeviceName(int deviceId) override {
        return deviceId == 0 ? "Stand-in MIDI in" : "";
    }
    InputDevice* subscribeInput(int deviceId, Input* input) override {
        if (deviceId != 0)
            return NULL;
        device.subscribe(input);
        return &device;
    }
    void unsubscribeInput(int deviceId, Input* input) override {
        if (deviceId == 0)
            device.unsubscribe(input);
    }
};

struct Registry {
    /** In the order registered. */
    std::vector<int> driverIds;
    /** Owned, for the life of the process. */
    std::map<int, Driver*> drivers;
    // The same object as in the map, kept by its own type so that sendMidi() can reach its device.
    StandInDriver* standIn;
    /** Not owned. */
    std::set<Input*> inputs;
};

Registry& registry() {
    // Made on first use and never deleted, so an Input destroyed late, while the program exits,
    // can still unregister.
    static Registry* made = [] {
        Registry* registry = new Registry;
        registry->standIn = new StandInDriver;
        registry->driverIds.push_back(standin::MIDI_DRIVER_ID);
        registry->drivers[standin::MIDI_DRIVER_ID] = registry->standIn;
        return registry;
    }();
    return *made;
}

} // namespace

void InputDevice::subscribe(Input* input) {
    // Subscribers form a set, so subscribing twice does not deliver a message twice.
    subscribed.insert(input);
}

void InputDevice::unsubscribe(Input* input) {
    subscribed.erase(input);
}

void InputDevice::onMessage(Message message) {
    for (Input* input : subscribed)
        if (input->channel < 0 || message.getStatus() == 0xf ||
            message.getChannel() == input->channel)
            input->onMessage(message);
}

std::vector<int> Port::getDriverIds() {
    return registry().driverIds;
}

std::string Port::getDriverName(int driverId) {
    auto found = registry().drivers.find(driverId);
    return found == registry().drivers.end() ? "" : found->second->getName();
}

void Port::setDriverId(int driverId) {
    // Done while the old driver is still set, because the input is unsubscribed through it. An
    // unknown id then leaves the port with no driver and id -1.
    setDeviceId(-1);
    driver = NULL;
    this->driverId = -1;
    auto found = registry().drivers.find(driverId);
    if (found != registry().drivers.end()) {
        driver = found->second;
        this->driverId = driverId;
    }
}

std::string Port::getChannelName(int channel) {
    // Channels count from 0 inside and from 1 on screen: 0 reads "Channel 1".
    return channel == -1 ? "All channels" : string::f("Channel %d", channel + 1);
}

void Port::setChannel(int channel) {
    this->channel = channel;
}

json_t* Port::toJson() {
    json_t* rootJ = json_object();
    json_object_set_new(rootJ, "driver", json_integer(driverId));
    // The device is saved by name rather than by id, and left out when it has no name.
    std::string deviceName = getDeviceName(deviceId);
    if (!deviceName.empty())
        json_object_set_new(rootJ, "deviceName", json_string(deviceName.c_str()));
    json_object_set_new(rootJ, "channel", json_integer(channel));
    return rootJ;
}

void Port::fromJson(json_t* rootJ) {
    // The driver is restored first: setting it clears the device, and the names below are looked
    // up among its devices. A missing key leaves that setting as it was.
    json_t* driverJ = json_object_get(rootJ, "driver");
    if (driverJ)
        setDriverId((int)json_integer_value(driverJ));
    json_t* deviceNameJ = json_object_get(rootJ, "deviceName");
    if (deviceNameJ) {
        // Rack reads the name without checking its type: a patch must not get here without one.
        std::string deviceName = json_string_value(deviceNameJ);
        // The first device with the saved name is taken. If none matches, the device is not
        // changed here.
        for (int deviceId : getDeviceIds()) {
            if (getDeviceName(deviceId) == deviceName) {
                setDeviceId(deviceId);
                break;
            }
        }
    }
    json_t* channelJ = json_object_get(rootJ, "channel");
    if (channelJ)
        channel = (int)json_integer_value(channelJ);
}

Input::Input() {
    registry().inputs.insert(this);
    reset();
}

Input::~Input() {
    // Unsubscribes from the device, which would otherwise keep a pointer to a destroyed input.
    setDriverId(-1);
    registry().inputs.erase(this);
}

void Input::reset() {
    channel = -1;
    // The built-in driver is registered before any other, so it is the one chosen here. No device
    // is selected yet.
    if (!registry().driverIds.empty())
        setDriverId(registry().driverIds[0]);
}

std::vector<int> Input::getDeviceIds() {
    return driver ? driver->getInputDeviceIds() : std::vector<int>();
}

std::string Input::getDeviceName(int deviceId) {
    return driver ? driver->getInputDeviceName(deviceId) : "";
}

void Input::setDeviceId(int deviceId) {
    // Leaves the old device before joining another, so an input listens to one at a time. A
    // negative id only disconnects.
    if (driver && this->deviceId >= 0) {
        driver->unsubscribeInput(this->deviceId, this);
        inputDevice = NULL;
    }
    this->deviceId = -1;
    if (driver && deviceId >= 0) {
        inputDevice = driver->subscribeInput(deviceId, this);
        this->deviceId = deviceId;
    }
}

std::vector<int> Input::getChannels() {
    std::vector<int> channels;
    // Gives 17 entries: -1 for all channels, then 0 to 15.
    for (int c = -1; c < 16; c++)
        channels.push_back(c);
    return channels;
}

void addDriver(int driverId, Driver* driver) {
    registry().driverIds.push_back(driverId);
    registry().drivers[driverId] = driver;
}

} // namespace midi
} // namespace rack

namespace standin {

// Delivers on the caller's thread: the subscribers' onMessage() calls have returned when this
// does.
void sendMidi(const rack::midi::Message& message) {
    rack::midi::registry().standIn->device.onMessage(message);
}

std::size_t connectMidiInputs() {
    // Walks a copy, so an input registered meanwhile does not disturb the loop.
    std::set<rack::midi::Input*> inputs = rack::midi::registry().inputs;
    for (rack::midi::Input* input : inputs) {
        input->setDriverId(MIDI_DRIVER_ID);
        // Has to follow setDriverId(), which resets the device to none.
        input->setDeviceId(0);
    }
    return inputs.size();
}

} // namespace standin
