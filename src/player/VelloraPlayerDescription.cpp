#include "VelloraPlayerDescription.hpp"

#include <fstream>
#include <mutex>

namespace {

/// The reader keeps colours in one process-wide array, so two players must not read at once.
std::mutex readerMutex;

std::string folderOf(const std::string& path) {
    std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

bool exists(const std::string& path) {
    return std::ifstream(path).good();
}

/// A relative picture name is found beside the instrument or, for an instrument kept in a
/// plug-in's res/ folder (as the Demo is), from the folder above, as the packaging finds it.
std::string pictureFile(const std::string& folder, const std::string& file) {
    if (file.empty() || file[0] == '/')
        return file;
    std::string above = folderOf(folder) + "/" + file;
    return !exists(folder + "/" + file) && exists(above) ? above : file;
}

} // namespace

std::shared_ptr<const VelloraPlayerDescription> velloraDescribeInstrument(
    const std::string& source, const std::string& path, VelloraSlotTable& table,
    std::vector<bool>* isNewInSlot) {
    std::shared_ptr<VelloraPlayerDescription> description(new VelloraPlayerDescription);
    description->path = path;
    description->folder = folderOf(source);
    {
        std::lock_guard<std::mutex> lock(readerMutex);
        description->controls = VelloraParser::getVelloraControlVector(source);
    }
    for (VelloraControl& control : description->controls) {
        if (control.type == "form" && control.sizeWidth > 0)
            description->width = control.sizeWidth;
        if (control.type == "image")
            control.file = pictureFile(description->folder, control.file);
    }
    VelloraSlotAssignment assignment = table.assign(description->controls);
    description->slotOfControl = assignment.slotOfControl;
    description->leftOut = assignment.leftOut;
    *isNewInSlot = assignment.isNewInSlot;
    return description;
}
