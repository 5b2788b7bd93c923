/*
 * Holds modules in a container and keeps the panels of a row from overlapping. Placing a module
 * snaps it to the grid, then pushes its neighbours outward on each side, nearest first, with each
 * moved panel setting the limit for the next.
 */
#include <app/RackWidget.hpp>
#include <app/Scene.hpp>

#include <algorithm>
#include <vector>

namespace rack {
namespace app {

Scene::Scene() : rack(new RackWidget) {
    addChild(rack);
}

RackWidget::RackWidget() : moduleContainer(new widget::Widget) {
    addChild(moduleContainer);
}

void RackWidget::addModule(ModuleWidget* mw) {
    moduleContainer->addChild(mw);
}

void RackWidget::removeModule(ModuleWidget* mw) {
    // Done while the parameter's ancestors still lead to the module, so that touchedParam does not
    // go on pointing into a module that has left the rack.
    if (touchedParam && touchedParam->getAncestorOfType<ModuleWidget>() == mw)
        touchedParam = NULL;
    moduleContainer->removeChild(mw);
}

void RackWidget::setModulePosForce(ModuleWidget* mw, math::Vec pos) {
    mw->box.pos = math::Vec(std::round(pos.x / RACK_GRID_WIDTH) * RACK_GRID_WIDTH,
                            std::round(pos.y / RACK_GRID_HEIGHT) * RACK_GRID_HEIGHT);
    auto centre = [](const widget::Widget* w) { return w->box.pos.x + w->box.size.x / 2; };
    std::vector<widget::Widget*> left, right;
    for (widget::Widget* other : moduleContainer->children) {
        if (other == mw || other->box.pos.y != mw->box.pos.y)
            continue;
        (centre(other) < centre(mw) ? left : right).push_back(other);
    }
    auto byCentre = [&](const widget::Widget* a, const widget::Widget* b) {
        return centre(a) < centre(b);
    };
    std::sort(left.begin(), left.end(), byCentre);
    std::sort(right.begin(), right.end(), byCentre);

    // A shove stops at the first panel that is already clear of the one before it.
    float limit = mw->box.pos.x;
    // In grid units: with mw at 10, a 3-wide panel at 8 moves to 7; a 5-wide one at 1 lies below 7
    // - 5 = 2, so the loop stops.
    for (auto it = left.rbegin(); it != left.rend(); ++it) {
        float x = std::round((limit - (*it)->box.size.x) / RACK_GRID_WIDTH) * RACK_GRID_WIDTH;
        if ((*it)->box.pos.x < x)
            break;
        (*it)->box.pos.x = x;
        limit = x;
    }
    limit = mw->box.pos.x + mw->box.size.x;
    for (widget::Widget* w : right) {
        float x = std::round(limit / RACK_GRID_WIDTH) * RACK_GRID_WIDTH;
        if (w->box.pos.x > x)
            break;
        w->box.pos.x = x;
        limit = x + w->box.size.x;
    }
}

} // namespace app
} // namespace rack
