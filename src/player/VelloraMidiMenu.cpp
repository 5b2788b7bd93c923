/*
 * Builds menu entries that change a MIDI port when clicked. velloraAppendMidiMenu() adds the
 * driver and device entries straight to the menu, while the channels are listed only when their
 * submenu is made. Each item keeps a plain pointer to the port, so the port must outlive the menu.
 */
#include "VelloraMidiMenu.hpp"
#include "MidiHostDifferences.hpp"

namespace {

struct DriverItem : ui::MenuItem {
    midi::Port* port;
    int driverId;
    void onAction(const event::Action& e) override { port->setDriverId(driverId); }
};

struct DeviceItem : ui::MenuItem {
    midi::Port* port;
    int deviceId;
    void onAction(const event::Action& e) override { port->setDeviceId(deviceId); }
};

struct ChannelItem : ui::MenuItem {
    midi::Port* port;
    int channel;
    void onAction(const event::Action& e) override { port->setChannel(channel); }
};

struct ChannelMenuItem : ui::MenuItem {
    midi::Port* port;
    ui::Menu* createChildMenu() override {
        ui::Menu* menu = new ui::Menu;
        // The list and its tick are read from the port here, when the submenu is made, so they
        // follow a driver or device chosen since the parent menu was built.
        for (int channel : port->getChannels()) {
            ChannelItem* item = createMenuItem<ChannelItem>(port->getChannelName(channel),
                                                            CHECKMARK(channel == port->channel));
            item->port = port;
            item->channel = channel;
            menu->addChild(item);
        }
        return menu;
    }
};

} // namespace

void velloraAppendMidiMenu(ui::Menu* menu, midi::Port* port) {
    menu->addChild(createMenuLabel("MIDI driver"));
    for (int driverId : velloraMidiDriverIds(*port)) {
        DriverItem* item = createMenuItem<DriverItem>(velloraMidiDriverName(*port, driverId),
                                                      CHECKMARK(driverId == port->driverId));
        item->port = port;
        item->driverId = driverId;
        menu->addChild(item);
    }
    menu->addChild(createMenuLabel("MIDI device"));
    // A negative deviceId ticks this entry, and choosing it sets -1, so the port can be left
    // without a device even when the list below is empty.
    DeviceItem* none = createMenuItem<DeviceItem>("(No device)", CHECKMARK(port->deviceId < 0));
    none->port = port;
    none->deviceId = -1;
    menu->addChild(none);
    for (int deviceId : port->getDeviceIds()) {
        DeviceItem* item = createMenuItem<DeviceItem>(port->getDeviceName(deviceId),
                                                      CHECKMARK(deviceId == port->deviceId));
        item->port = port;
        item->deviceId = deviceId;
        menu->addChild(item);
    }
    ChannelMenuItem* channels = createMenuItem<ChannelMenuItem>("MIDI channel", RIGHT_ARROW);
    channels->port = port;
    menu->addChild(channels);
}
