#include "VelloraPlayerDescription.hpp"
#include "../BoundedFile.hpp"
#include "../PanelLimits.hpp"
#include "../SystemDifferences.hpp"
#include "../VelloraRackWidget.hpp"
#include "VelloraDefaultPanel.hpp"
#include "VelloraMainAudioPorts.hpp"

#include <algorithm>
#include <mutex>

namespace {

/// The reader keeps colours in one process-wide array, so two players must not read at once.
std::mutex readerMutex;

std::string folderOf(const std::string& path) {
    std::string::size_type slash = velloraLastSeparator(path);
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

/// Seen without opening it: opening a FIFO would wait for a writer.
bool exists(const std::string& path) {
    return velloraIsRegularFile(path);
}

/// A relative picture name is found beside the instrument or, for an instrument kept in a
/// plug-in's res/ folder (as the Demo is), from the folder above, as the packaging finds it.
std::string pictureFile(const std::string& folder, const std::string& file) {
    if (file.empty() || velloraIsAbsolutePath(file))
        return file;
    std::string above = folderOf(folder) + "/" + file;
    return !exists(folder + "/" + file) && exists(above) ? above : file;
}

/// The title, knobs and lights of a file without a widget section, above its ports.
void addDefaultPanel(VelloraPlayerDescription& description, const std::string& source,
                     int mainOutputs, int mainInputs,
                     const std::vector<VelloraDeclaredChannel>& declared) {
    std::vector<VelloraControl> ports;
    velloraAddMainAudioPorts(ports, mainOutputs, mainInputs, description.width);
    int portsTop = 380;
    for (const VelloraControl& port : ports)
        portsTop = std::min(portsTop, port.bounds[1]);
    description.controls = velloraDefaultPanel(description.path.empty() ? source : description.path,
                                               declared, 380 - portsTop + 4, &description.width);
    std::vector<std::string> names;
    for (const VelloraDeclaredChannel& channel : declared)
        names.push_back(channel.name);
    std::string text;
    velloraReadFile(source, VELLORA_MAX_TEXT_BYTES, text);
    description.undeclaredReads = velloraUndeclaredChannelReads(text, names);
}

} // namespace

std::shared_ptr<const VelloraPlayerDescription> velloraDescribeInstrument(
    const std::string& source, const std::string& path, VelloraSlotTable& table,
    std::vector<bool>* isNewInSlot) {
    return velloraDescribeInstrument(source, path, table, isNewInSlot, 0, 0);
}

std::shared_ptr<const VelloraPlayerDescription> velloraDescribeInstrument(
    const std::string& source, const std::string& path, VelloraSlotTable& table,
    std::vector<bool>* isNewInSlot, int mainOutputs, int mainInputs) {
    return velloraDescribeInstrument(source, path, table, isNewInSlot, mainOutputs, mainInputs,
                                     std::vector<VelloraDeclaredChannel>());
}

std::shared_ptr<const VelloraPlayerDescription> velloraDescribeInstrument(
    const std::string& source, const std::string& path, VelloraSlotTable& table,
    std::vector<bool>* isNewInSlot, int mainOutputs, int mainInputs,
    const std::vector<VelloraDeclaredChannel>& declared) {
    std::shared_ptr<VelloraPlayerDescription> description(new VelloraPlayerDescription);
    description->path = path;
    // A patch's text stands for the file at its path: its pictures are the ones beside that.
    description->folder = velloraIsAbsolutePath(path) ? folderOf(path) : folderOf(source);
    {
        std::lock_guard<std::mutex> lock(readerMutex);
        VelloraWidgetSection section = VelloraParser::readWidgetSection(source);
        description->controls = section.controls;
        description->limitNotices = section.limitNotices;
    }
    for (VelloraControl& control : description->controls) {
        if (control.type == "form" && control.sizeWidth > 0)
            description->width = velloraFormWidth(control, NULL);
        if (control.type == "image")
            control.file = pictureFile(description->folder, control.file);
    }
    // Only a compiled file knows its declared channels: the patch's preview has no panel yet.
    if (description->controls.empty() && (mainOutputs > 0 || mainInputs > 0 || !declared.empty()))
        addDefaultPanel(*description, source, mainOutputs, mainInputs, declared);
    velloraAddMainAudioPorts(description->controls, mainOutputs, mainInputs, description->width);
    VelloraSlotAssignment assignment = table.assign(description->controls);
    description->slotOfControl = assignment.slotOfControl;
    description->leftOut = assignment.leftOut;
    *isNewInSlot = assignment.isNewInSlot;
    return description;
}
