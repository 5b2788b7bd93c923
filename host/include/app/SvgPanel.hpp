#pragma once

#include <app/common.hpp>
#include <widget/FramebufferWidget.hpp>
#include <widget/SvgWidget.hpp>
#include <widget/TransparentWidget.hpp>

namespace rack {
namespace app {

/** The thin frame drawn round a panel. */
struct PanelBorder : widget::TransparentWidget {
    void draw(const DrawArgs& args) override;
};

/** A module's background picture. */
struct SvgPanel : widget::FramebufferWidget {
    /** Shows svg, sizes the panel to it with the width rounded to whole RACK_GRID_WIDTHs, and
     * frames it. */
    void setBackground(std::shared_ptr<Svg> svg);
};

} // namespace app
} // namespace rack
