// Everything a plug-in sees of the host.
#pragma once

#include <app.hpp>
#include <asset.hpp>
#include <color.hpp>
#include <common.hpp>
#include <helpers.hpp>
#include <logger.hpp>
#include <math.hpp>
#include <midi.hpp>
#include <random.hpp>
#include <string.hpp>
#include <svg.hpp>
#include <system.hpp>
#include <window.hpp>

#include <app/Knob.hpp>
#include <app/LightWidget.hpp>
#include <app/ModuleLightWidget.hpp>
#include <app/ModuleWidget.hpp>
#include <app/MultiLightWidget.hpp>
#include <app/ParamWidget.hpp>
#include <app/PortWidget.hpp>
#include <app/RackWidget.hpp>
#include <app/Scene.hpp>
#include <app/SvgPanel.hpp>
#include <app/SvgPort.hpp>
#include <app/SvgScrew.hpp>
#include <app/Switch.hpp>
#include <app/common.hpp>

#include <engine/Engine.hpp>
#include <engine/Light.hpp>
#include <engine/Module.hpp>
#include <engine/Param.hpp>
#include <engine/ParamQuantity.hpp>
#include <engine/Port.hpp>

#include <plugin/Model.hpp>
#include <plugin/Plugin.hpp>

#include <ui/Menu.hpp>
#include <ui/MenuItem.hpp>
#include <ui/MenuLabel.hpp>
#include <ui/common.hpp>

#include <widget/FramebufferWidget.hpp>
#include <widget/OpaqueWidget.hpp>
#include <widget/SvgWidget.hpp>
#include <widget/TransparentWidget.hpp>
#include <widget/Widget.hpp>

namespace rack {

// The names plug-ins use unqualified.
using namespace math;
using namespace widget;
using namespace ui;
using namespace app;
using plugin::Model;
using plugin::Plugin;
using namespace engine;

} // namespace rack
