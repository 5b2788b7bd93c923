/*
 * Draws the player's panel and turns clicks, menu choices and dropped files into requests to the
 * loader. On each frame step() asks the loader for the panel state, rebuilds the control widgets
 * when the description is a different object, picks the one notice to show and places the buttons
 * and ports. The ports are a fixed pool made in the constructor; a rebuild only moves and names
 * them, so cables keep their port widgets. draw() then paints over the finished panel, using the
 * flags and the notice that step() left. Without a module, as in Rack's module browser, the panel
 * keeps the notice set at construction and its ports and buttons stay hidden.
 */
#include "VelloraPlayerWidget.hpp"
#include "../VelloraRackWidget.hpp"
#include "PlayerHostDifferences.hpp"
#include "VelloraMidiMenu.hpp"
#include "../SystemDifferences.hpp"

#include <osdialog.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

const char* const NO_INSTRUMENT = "No instrument";
const char* const NO_INSTRUMENT_DETAIL =
    "Drop a .csd file on this panel, or right-click and choose Load instrument...";
// In osdialog's filter form: the label shown, a colon, then the extension.
const char* const CSD_FILTER = "Csound instrument (.csd):csd";
const float CONSENT_MARGIN = 8.f;
const float CONSENT_TOP = 30.f;
// Room for the caption on three lines, as it wraps on the narrowest panels.
const float CONSENT_HEIGHT = 48.f;
const float RESTART_HEIGHT = 22.f;
const char* const SCORE_ENDED_DETAIL =
    "the score is over. Restart plays it again; i1 0 z keeps an instrument on.";

/// "Csound performance ended at 2.0 s:", as the per-folder module says it.
std::string scoreEndedHeading(double seconds) {
    char heading[96];
    // Short performances get more digits: 0.25 gives "0.250 s", while 2 gives "2.0 s".
    std::snprintf(heading, sizeof heading,
                  seconds < 1.0 ? "Csound performance ended at %.3f s:"
                                : "Csound performance ended at %.1f s:",
                  seconds);
    return heading;
}

bool isInstrumentFile(const std::string& path) {
    // The name must be longer than the suffix, so a bare ".csd" is refused. The comparison is
    // case-sensitive: "a.CSD" is refused too.
    return path.size() > 4 && path.compare(path.size() - 4, 4, ".csd") == 0;
}

std::string folderOf(const std::string& path) {
    std::string::size_type slash = velloraLastSeparator(path);
    // Empty for a path without a separator, which makes the file dialog open without a starting
    // folder.
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

struct LoadItem : ui::MenuItem {
    VelloraPlayerModule* player;
    void onAction(const event::Action& e) override {
        std::string folder = folderOf(player->loader.path());
        osdialog_filters* filters = osdialog_filters_parse(CSD_FILTER);
        char* path = osdialog_file(OSDIALOG_OPEN, folder.empty() ? NULL : folder.c_str(), NULL,
                                   filters);
        osdialog_filters_free(filters);
        // Null when the user cancels; the current instrument then stays. Otherwise the string
        // belongs to this function and is freed once load() has returned.
        if (!path)
            return;
        player->loader.load(path);
        std::free(path);
    }
};

/// Loads one of the instruments that the player's package carries.
struct ExampleItem : ui::MenuItem {
    VelloraPlayerModule* player;
    std::string path;
    // Goes through load(), as a file picked in the dialog does, so an example counts as the user's
    // choice and needs no consent.
    void onAction(const event::Action& e) override { player->loader.load(path); }
};

/// The instrument files in the package's examples/ folder, sorted by name.
std::vector<std::string> exampleFiles() {
    std::vector<std::string> files;
    // The entries are full paths, which load() can take as they are. An empty result makes the
    // menu leave out its Examples heading.
    for (const std::string& entry : system::getEntries(asset::plugin(pluginInstance, "examples")))
        if (entry.size() > 4 && entry.compare(entry.size() - 4, 4, ".csd") == 0)
            files.push_back(entry);
    std::sort(files.begin(), files.end());
    return files;
}

struct ReloadItem : ui::MenuItem {
    VelloraPlayerModule* player;
    void onAction(const event::Action& e) override { player->loader.reload(); }
};

struct RestartItem : ui::MenuItem {
    VelloraPlayerModule* player;
    // restart() asks the loader for a reload, so the score starts again in a newly compiled
    // instance and not by rewinding the one playing.
    void onAction(const event::Action& e) override { player->restart(); }
};

struct ReloadOnSaveItem : ui::MenuItem {
    VelloraPlayerModule* player;
    void onAction(const event::Action& e) override {
        // Reads the setting at the click and not when the menu was built, so it flips whatever
        // holds now.
        player->loader.setReloadOnSave(!player->loader.reloadOnSave());
    }
};

// Darkens the port and strikes it through from top left to bottom right. The box is in the panel's
// coordinates, so this must be called from the panel's own drawing.
void veilPort(NVGcontext* vg, const app::PortWidget& port) {
    nvgBeginPath(vg);
    nvgRect(vg, port.box.pos.x, port.box.pos.y, port.box.size.x, port.box.size.y);
    nvgFillColor(vg, nvgRGBA(20, 20, 20, 170));
    nvgFill(vg);
    nvgBeginPath(vg);
    nvgMoveTo(vg, port.box.pos.x, port.box.pos.y);
    nvgLineTo(vg, port.box.pos.x + port.box.size.x, port.box.pos.y + port.box.size.y);
    nvgStrokeWidth(vg, 2);
    nvgStrokeColor(vg, nvgRGBA(255, 90, 70, 255));
    nvgStroke(vg);
}

/// A caption, wrapped and centred, on a yellow rounded box of `size`.
void drawCaptionButton(NVGcontext* vg, math::Vec size, const char* caption) {
    nvgBeginPath(vg);
    nvgRoundedRect(vg, 0, 0, size.x, size.y, 4);
    nvgFillColor(vg, nvgRGBA(230, 200, 60, 255));
    nvgFill(vg);
    std::shared_ptr<Font> font = velloraLoadPanelFont();
    // The box is already drawn, so without a font the button still shows, only blank.
    if (!font || font->handle < 0)
        return;
    nvgFontSize(vg, 12);
    nvgFontFaceId(vg, font->handle);
    nvgTextLetterSpacing(vg, 0);
    nvgTextLineHeight(vg, 1);
    nvgTextAlign(vg, NVG_ALIGN_CENTER | NVG_ALIGN_TOP);
    // A text box grows downwards from its first line: centre the wrapped lines as a whole.
    const float width = size.x - 8;
    NVGtextRow rows[4];
    // Counts at most the four rows that the array holds. Three lines of height 15 in a 48 high box
    // would start at (48 - 45) / 2 = 1.5.
    int lines = nvgTextBreakLines(vg, caption, NULL, width, rows, 4);
    float lineHeight = 0;
    nvgTextMetrics(vg, NULL, NULL, &lineHeight);
    nvgFillColor(vg, nvgRGBA(20, 20, 20, 255));
    nvgTextBox(vg, 4, (size.y - lines * lineHeight) / 2, width, caption, NULL);
}

} // namespace

const char* const VelloraConsentButton::caption = "Run this patch's instrument";

void VelloraConsentButton::draw(const widget::Widget::DrawArgs& args) {
    drawCaptionButton(args.vg, box.size, caption);
}

void VelloraConsentButton::onButton(const event::Button& e) {
    // Only a left press counts. `player` is null when the panel has no module, but the button is
    // then hidden and Rack sends hidden widgets no clicks.
    if (e.action == GLFW_PRESS && e.button == GLFW_MOUSE_BUTTON_LEFT) {
        player->loader.consent();
        e.consume(this);
    }
}

const char* const VelloraRestartButton::caption = "Restart";

void VelloraRestartButton::draw(const widget::Widget::DrawArgs& args) {
    drawCaptionButton(args.vg, box.size, caption);
}

void VelloraRestartButton::onButton(const event::Button& e) {
    if (e.action == GLFW_PRESS && e.button == GLFW_MOUSE_BUTTON_LEFT) {
        player->restart();
        // Consuming the press makes this button its target, so that the panel beneath does not
        // take it as the start of a drag.
        e.consume(this);
    }
}

VelloraPlayerWidget::VelloraPlayerWidget(VelloraPlayerModule* module) : player(module) {
    setModule(module);
    setPanel(velloraLoadSvg(asset::plugin(pluginInstance, "res/VelloraRack.svg")));
    // Eight of Rack's 15-pixel grid units, kept until the first description brings its own width.
    box.size.x = 120;
    // The whole pool from the start, hidden: Rack v1 attaches cables before the first step.
    const auto hiddenPort = [module](bool input, int slot) {
        VelloraPort* port = new VelloraPort;
        port->module = module;
        port->type = velloraPortType(input);
        // The slot number is the port number that cables are saved with, so each widget stays with
        // its slot for life.
        port->portId = slot;
        port->visible = false;
        return port;
    };
    for (int slot = 0; slot < PLAYER_INPUTS; ++slot) {
        inputPorts[slot] = hiddenPort(true, slot);
        addInput(inputPorts[slot]);
    }
    for (int slot = 0; slot < PLAYER_OUTPUTS; ++slot) {
        outputPorts[slot] = hiddenPort(false, slot);
        addOutput(outputPorts[slot]);
    }
    consent = new VelloraConsentButton;
    consent->player = module;
    consent->visible = false;
    addChild(consent);
    restart = new VelloraRestartButton;
    restart->player = module;
    restart->visible = false;
    addChild(restart);
    // step() changes the notice only when there is a module, so this text is what a panel without
    // one keeps showing.
    notice.heading = NO_INSTRUMENT;
    notice.detail = NO_INSTRUMENT_DETAIL;
}

void VelloraPlayerWidget::step() {
    if (player) {
        VelloraPlayerPanelState state = player->loader.panelState(player->playingGeneration.load());
        // Compares pointers, not contents. `shown` shares ownership of the old description, so its
        // address cannot be reused by a new one and mistaken for it.
        if (state.description && state.description != shown)
            rebuild(state.description, state.awaitsConsent);
        const VelloraNotice* engineNotice = player->notices.shown();
        const double endedAt = player->scoreEndedAt.load(std::memory_order_relaxed);
        const bool scoreEnded = engineNotice && endedAt >= 0.0;
        // The loader's notice comes first, except that mere advice gives way to the engine's. With
        // advice on missing knobs and a score that has ended, the panel reports the ended score.
        if (!state.noticeHeading.empty() && !(engineNotice && state.noticeIsAdvice)) {
            notice.heading = state.noticeHeading;
            notice.detail = state.noticeDetail;
        } else if (scoreEnded) {
            notice.heading = scoreEndedHeading(endedAt);
            notice.detail = SCORE_ENDED_DETAIL;
        } else if (engineNotice) {
            notice = *engineNotice;
        } else if (!shown) {
            notice.heading = NO_INSTRUMENT;
            notice.detail = NO_INSTRUMENT_DETAIL;
        } else {
            notice.heading.clear();
            notice.detail.clear();
        }
        VelloraLimitsNotice* limits = velloraFindLimitsNotice(*this);
        if (limits) {
            // The limits notice is folded into this one only while there is a heading to join;
            // with no heading it is left unfolded.
            limits->folded = !notice.heading.empty();
            if (limits->folded)
                notice = velloraWithLimits(notice, limits);
        }
        consent->visible = state.awaitsConsent;
        consent->box.pos = math::Vec(CONSENT_MARGIN, CONSENT_TOP);
        consent->box.size = math::Vec(box.size.x - 2 * CONSENT_MARGIN, CONSENT_HEIGHT);
        // Both buttons sit at the same corner, so Restart gives way while consent is awaited.
        restart->visible = scoreEnded && !state.awaitsConsent;
        restart->box.pos = math::Vec(CONSENT_MARGIN, CONSENT_TOP);
        restart->box.size = math::Vec(box.size.x - 2 * CONSENT_MARGIN, RESTART_HEIGHT);
        placePorts();
    }
    app::ModuleWidget::step();
}

void VelloraPlayerWidget::rebuild(
    const std::shared_ptr<const VelloraPlayerDescription>& description, bool awaitsConsent) {
    // Helpers elsewhere may remember a parameter's widget, so it is forgotten before it is
    // deleted. removeChild() must also come first: Rack expects a widget to have no parent when it
    // is destroyed.
    for (widget::Widget* widget : built) {
        app::ParamWidget* param = dynamic_cast<app::ParamWidget*>(widget);
        if (param) {
            velloraForgetTouchedParam(param);
            velloraForgetParamWidget(*this, param);
        }
        removeChild(widget);
        delete widget;
    }
    built.clear();
    shown = description;

    const std::vector<VelloraControl>& controls = description->controls;
    std::vector<int> hostIndex = description->slotOfControl;
    for (size_t i = 0; i < controls.size(); ++i) {
        int slot = hostIndex[i];
        if (slot >= 0 && controls[i].isParameter && player->paramQuantities[slot]) {
            const VelloraControl& control = controls[i];
            velloraReshapeQuantity(*player->paramQuantities[slot], control.range[0],
                                   control.range[1], control.range[2], control.channel);
        }
    }

    // Marks the last child before the controls are added at the back. The list is not empty, since
    // the ports and buttons are in it, and appending leaves a list iterator valid.
    std::list<widget::Widget*>::iterator last = --children.end();
    VelloraPanelSources sources;
    sources.folder = description->folder;
    sources.readerNotices = description->limitNotices;
    // Before consent, pictures only from beside the patch's file or from the plug-in's folder.
    if (awaitsConsent) {
        sources.pictureFolders.push_back(description->folder);
        sources.pictureFolders.push_back(pluginInstance->path);
    }
    float width = (float)velloraAddControlWidgets(*this, controls, player, hostIndex, sources,
                                                  false);
    // Collected before the ports and buttons move to the back; otherwise they would land in
    // `built` and be deleted by the next rebuild.
    for (std::list<widget::Widget*>::iterator it = ++last; it != children.end(); ++it)
        built.push_back(*it);

    // The ports and the consent button stay above the controls.
    for (int slot = 0; slot < PLAYER_INPUTS; ++slot) {
        // Rack draws children in list order and offers clicks in reverse, so taking a port out and
        // adding it again puts it on top for both.
        removeChild(inputPorts[slot]);
        addChild(inputPorts[slot]);
        inputUsed[slot] = false;
    }
    for (int slot = 0; slot < PLAYER_OUTPUTS; ++slot) {
        removeChild(outputPorts[slot]);
        addChild(outputPorts[slot]);
        outputUsed[slot] = false;
    }
    removeChild(consent);
    addChild(consent);
    removeChild(restart);
    addChild(restart);
    for (size_t i = 0; i < controls.size(); ++i) {
        int slot = hostIndex[i];
        // A negative slot means the control was given no place in the module's pools, so there is
        // no port to move.
        if (slot < 0)
            continue;
        // Ports are placed by the clamped bounds, not by those written in the file.
        const VelloraControl placed = velloraClampGeometry(controls[i], NULL);
        math::Vec corner((float)placed.bounds[0], (float)placed.bounds[1]);
        if (controls[i].type == "cvinput") {
            inputPorts[slot]->box.pos = corner;
            inputUsed[slot] = true;
            velloraNamePort(*player, true, slot, controls[i].channel);
        } else if (controls[i].type == "cvoutput") {
            outputPorts[slot]->box.pos = corner;
            outputUsed[slot] = true;
            velloraNamePort(*player, false, slot, controls[i].channel);
        }
    }

    if (width != box.size.x) {
        // Set before velloraMakeRoom(), which is given only the widget and so has to find the new
        // width in it.
        box.size.x = width;
        velloraMakeRoom(*this);
    }
}

void VelloraPlayerWidget::placePorts() {
    // A port whose channel has gone stays while a cable holds it, and goes with the cable.
    for (int slot = 0; slot < PLAYER_INPUTS; ++slot)
        inputPorts[slot]->visible = inputUsed[slot] || player->inputs[slot].isConnected();
    for (int slot = 0; slot < PLAYER_OUTPUTS; ++slot)
        outputPorts[slot]->visible = outputUsed[slot] || player->outputs[slot].isConnected();
}

void VelloraPlayerWidget::draw(const widget::Widget::DrawArgs& args) {
    // The base class draws the ports and controls first, so the veils and the notice land on top
    // of them.
    app::ModuleWidget::draw(args);
    nvgSave(args.vg);
    for (int slot = 0; slot < PLAYER_INPUTS; ++slot)
        if (inputPorts[slot]->visible && !inputUsed[slot])
            veilPort(args.vg, *inputPorts[slot]);
    for (int slot = 0; slot < PLAYER_OUTPUTS; ++slot)
        if (outputPorts[slot]->visible && !outputUsed[slot])
            veilPort(args.vg, *outputPorts[slot]);
    if (!notice.heading.empty()) {
        // Clear of the ports and of the consent button, which the notice points to.
        std::vector<math::Rect> keepClear = velloraPortRects(*this);
        if (consent->visible)
            keepClear.push_back(consent->box);
        if (restart->visible)
            keepClear.push_back(restart->box);
        velloraDrawNotice(args.vg, notice, box.size, keepClear);
    }
    nvgRestore(args.vg);
}

void VelloraPlayerWidget::appendContextMenu(ui::Menu* menu) {
    if (!player)
        return;
    std::string path = player->loader.path();
    menu->addChild(createMenuLabel(path.empty() ? std::string("No instrument") : path));
    LoadItem* load = createMenuItem<LoadItem>("Load instrument...");
    load->player = player;
    menu->addChild(load);
    ReloadItem* reload = createMenuItem<ReloadItem>("Reload");
    reload->player = player;
    // With no path there is no file to compile again, so Reload and Restart are greyed out.
    reload->disabled = path.empty();
    menu->addChild(reload);
    RestartItem* restartItem = createMenuItem<RestartItem>("Restart");
    restartItem->player = player;
    restartItem->disabled = path.empty();
    menu->addChild(restartItem);
    ReloadOnSaveItem* watch =
        createMenuItem<ReloadOnSaveItem>("Reload on save", CHECKMARK(player->loader.reloadOnSave()));
    watch->player = player;
    menu->addChild(watch);
    velloraAppendMidiMenu(menu, &player->midiInput);
    const std::vector<std::string> examples = exampleFiles();
    if (examples.empty())
        return;
    menu->addChild(createMenuLabel("Examples"));
    for (const std::string& file : examples) {
        const size_t slash = velloraLastSeparator(file);
        // For "/x/Bell.csd" the separator is at 2 and the size is 11, so 11 - 2 - 5 = 4 characters
        // from index 3 give "Bell". The 5 is the four-character suffix plus one for the separator.
        ExampleItem* example =
            createMenuItem<ExampleItem>(file.substr(slash + 1, file.size() - slash - 5));
        example->player = player;
        example->path = file;
        menu->addChild(example);
    }
}

void VelloraPlayerWidget::onPathDrop(const event::PathDrop& e) {
    // Only the first dropped path is looked at. Anything but an instrument file goes on to the
    // base class unconsumed.
    if (player && !e.paths.empty() && isInstrumentFile(e.paths[0])) {
        player->loader.load(e.paths[0]);
        e.consume(this);
        return;
    }
    app::ModuleWidget::onPathDrop(e);
}

// "Player" is the name that patches store for this module; changing it would keep saved patches
// from finding it.
Model* modelVelloraPlayer = createModel<VelloraPlayerModule, VelloraPlayerWidget>("Player");
