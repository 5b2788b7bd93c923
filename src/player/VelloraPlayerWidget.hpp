// The player's panel: a fixed pool of port widgets, which exist from the start because Rack
// attaches a patch's cables before it steps a panel, and the widgets of the instrument playing,
// rebuilt in step() whenever another instrument starts playing.
#pragma once
#include "../plugin.hpp"
#include "VelloraPlayerInstance.hpp"
#include "VelloraPlayerModule.hpp"

#include <memory>
#include <string>
#include <vector>

/// The click target that runs an instrument known only from a patch's text.
struct VelloraConsentButton : widget::OpaqueWidget {
    /// Not owned.
    VelloraPlayerModule* player = NULL;
    static const char* const caption;

    void draw(const widget::Widget::DrawArgs& args) override;
    void onButton(const event::Button& e) override;
};

/// The click target on the notice of a score that has ended: plays it again from the start.
struct VelloraRestartButton : widget::OpaqueWidget {
    /// Not owned.
    VelloraPlayerModule* player = NULL;
    static const char* const caption;

    void draw(const widget::Widget::DrawArgs& args) override;
    void onButton(const event::Button& e) override;
};

struct VelloraPlayerWidget : app::ModuleWidget {
    /// With a null module (the browser's preview) it shows how to load an instrument.
    explicit VelloraPlayerWidget(VelloraPlayerModule* module);
    ~VelloraPlayerWidget() override {}

    /// Follows the instrument playing: rebuilds the controls when it changed, shows and hides
    /// the ports, copies the notice to show.
    void step() override;
    /// The panel, then a veil over ports whose channel has gone, then the notice.
    void draw(const widget::Widget::DrawArgs& args) override;
    /// "Load instrument...", "Reload", "Restart", "Reload on save" and the file's path.
    void appendContextMenu(ui::Menu* menu) override;
    /// A dropped .csd file is loaded; anything else goes on to the rack.
    void onPathDrop(const event::PathDrop& e) override;

    /// The description shown; null before any.
    const std::shared_ptr<const VelloraPlayerDescription>& shownDescription() const {
        return shown;
    }

private:
    /// `awaitsConsent`: the instrument has not been agreed to, so its pictures are read only
    /// from beside its file or from the plug-in's folder.
    void rebuild(const std::shared_ptr<const VelloraPlayerDescription>& description,
                 bool awaitsConsent);
    void placePorts();

    VelloraPlayerModule* player;
    std::shared_ptr<const VelloraPlayerDescription> shown;
    /// The widgets of the shown instrument, which the next rebuild deletes. Owned by the tree.
    std::vector<widget::Widget*> built;
    /// The pool, by slot. Owned by the tree.
    app::PortWidget* inputPorts[PLAYER_INPUTS];
    app::PortWidget* outputPorts[PLAYER_OUTPUTS];
    /// Per pool port: the shown instrument has a channel in that slot.
    bool inputUsed[PLAYER_INPUTS] = {};
    bool outputUsed[PLAYER_OUTPUTS] = {};
    VelloraConsentButton* consent;
    VelloraRestartButton* restart;
    /// The notice copied from the module in step(), which draw() shows.
    VelloraNotice notice;
};
