// Where Rack v1 and Rack 2 differ for the player's panel, which replaces its widgets and reshapes
// its parameters while the module lives.
#pragma once
#include "../HostDifferences.hpp"

#include <algorithm>
#include <string>

/// Gives a parameter's quantity a new range, default and name in place: the host and other
/// modules hold pointers to it, so it is never replaced.
inline void velloraReshapeQuantity(engine::ParamQuantity& quantity, float minValue,
                                   float maxValue, float defaultValue, const std::string& name) {
    quantity.minValue = minValue;
    quantity.maxValue = maxValue;
    quantity.defaultValue = defaultValue;
#ifdef VELLORA_RACK2
    quantity.name = name;
#else
    quantity.label = name;
#endif
}

/// Names a port after the channel it now carries, in the tooltip Rack 2 shows; Rack v1 shows no
/// port names.
inline void velloraNamePort(engine::Module& module, bool input, int portId,
                            const std::string& name) {
#ifdef VELLORA_RACK2
    engine::PortInfo* info = input ? module.inputInfos[portId] : module.outputInfos[portId];
    if (info)
        info->name = name;
#else
    (void)module;
    (void)input;
    (void)portId;
    (void)name;
#endif
}

/// Forgets a parameter widget that is about to be deleted: Rack v1 lists them beside the
/// children; Rack 2 finds them among the children.
inline void velloraForgetParamWidget(app::ModuleWidget& panel, app::ParamWidget* widget) {
#ifdef VELLORA_RACK2
    (void)panel;
    (void)widget;
#else
    panel.params.erase(std::remove(panel.params.begin(), panel.params.end(), widget),
                       panel.params.end());
#endif
}

/// Moves the panel's right-hand neighbours aside after it has grown, as Rack's own resizing
/// panels do, when the panel sits in the rack.
inline void velloraMakeRoom(app::ModuleWidget& panel) {
    if (panel.parent && APP->scene && APP->scene->rack)
        APP->scene->rack->setModulePosForce(&panel, panel.box.pos);
}

/// Clears the host's pointer to a parameter widget about to be deleted (MIDI mapping reads it).
inline void velloraForgetTouchedParam(app::ParamWidget* widget) {
    if (APP->scene && APP->scene->rack && APP->scene->rack->touchedParam == widget)
        APP->scene->rack->touchedParam = NULL;
}
