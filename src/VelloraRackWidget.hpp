// The panel: built from the module's control list, one widget per drawable control, each drawn
// directly with NanoVG every frame.
#pragma once
#include "HostDifferences.hpp"
#include "HostIndices.hpp"
#include "InstrumentDescription.hpp"
#include "VelloraRackModule.hpp"
#include "plugin.hpp"

#include <memory>
#include <string>
#include <vector>

// Every widget below takes its control record by value and keeps no reference to it.

/// The panel's background colour, from a form line. The builder sets its box and colour.
struct VelloraForm : widget::Widget {
    NVGcolor colour = nvgRGBA(20, 20, 20, 255);

    ~VelloraForm() override {}
    void draw(const widget::Widget::DrawArgs& args) override;
};

/// A caption on a rounded background.
struct VelloraLabel : widget::FramebufferWidget {
    /// Loaded from res/Vera-Bold.ttf.
    std::shared_ptr<Font> font = velloraPanelFontAtConstruction();
    NVGcolor fontColour;
    /// Background.
    NVGcolor colour;
    std::string labelText;
    int fontSize = 14;

    explicit VelloraLabel(VelloraControl control);
    ~VelloraLabel() override {}
    void draw(const widget::Widget::DrawArgs& args) override;
};

/// A framed box with a title and a rule under it.
struct VelloraGroupbox : widget::FramebufferWidget {
    /// Fill and title rule.
    NVGcolor colour;
    NVGcolor fontColour;
    /// Frame.
    NVGcolor outlineColour;
    /// Loaded from res/Vera-Bold.ttf.
    std::shared_ptr<Font> font = velloraPanelFontAtConstruction();
    std::string labelText;

    explicit VelloraGroupbox(VelloraControl control);
    ~VelloraGroupbox() override {}
    void draw(const widget::Widget::DrawArgs& args) override;
};

/// An SVG picture drawn one picture pixel per panel unit, or a rounded placeholder when the
/// picture cannot be read.
struct VelloraImage : widget::FramebufferWidget {
    /// Placeholder fill.
    NVGcolor colour;
    /// Null when the file could not be read. Owned.
    NSVGimage* svgImage = NULL;
    /// Placeholder corner radius, panel units.
    int corners;
    /// As the instrument file writes it; a relative name is found in `folder`.
    std::string file;
    /// Why the placeholder shows instead of a picture that the file names, for the panel's
    /// notice; empty when the picture was read or no file is named.
    std::string problem;

    /// A relative picture name is found in the plug-in's folder.
    explicit VelloraImage(VelloraControl control);
    VelloraImage(VelloraControl control, const std::string& folder);
    /// Reads the picture only when it lies under one of `pictureFolders`; with none given, from
    /// anywhere.
    VelloraImage(VelloraControl control, const std::string& folder,
                 const std::vector<std::string>& pictureFolders);
    VelloraImage(const VelloraImage&) = delete;
    VelloraImage& operator=(const VelloraImage&) = delete;
    ~VelloraImage() override;
    void draw(const widget::Widget::DrawArgs& args) override;
};

/// The knob. The host sees only its Knob base; the framebuffer base is never in the tree and
/// only carries a copy of the size, which draw reads.
struct VelloraRotarySlider : virtual app::Knob, widget::FramebufferWidget {
    NVGcolor outlineColour;
    /// Hub.
    NVGcolor colour;
    NVGcolor trackerColour;
    NVGcolor textColour;
    /// Loaded from res/Vera-Bold.ttf.
    std::shared_ptr<Font> font = velloraPanelFontAtConstruction();
    /// The range maximum; the dial's full sweep stands for 0 to its magnitude.
    float maxValue;
    std::string labelText;
    int fontSize = 12;

    /// Without a module the knob has no parameter. Writes the label between two lines of plus
    /// signs to standard output.
    VelloraRotarySlider(VelloraControl control, engine::Module* module, int index);
    ~VelloraRotarySlider() override {}
    void draw(const widget::Widget::DrawArgs& args) override;
};

/// A module light shown as a disc with a glow; the host's step sets its colour.
struct VelloraLight : VelloraHostLight {
    /// `module` may be null (a preview); `index` is the light's position among the light lines.
    VelloraLight(VelloraControl control, engine::Module* module, int index);
    ~VelloraLight() override {}
    void draw(const widget::Widget::DrawArgs& args) override;
    void drawLight(const widget::Widget::DrawArgs& args) override;
    void drawHalo(const widget::Widget::DrawArgs& args) override;
};

/// A CV socket. The builder sets its module, kind and index.
struct VelloraPort : app::SvgPort {
    VelloraPort();
    ~VelloraPort() override {}
};

/// A decorative screw head.
struct VelloraScrew : app::SvgScrew {
    VelloraScrew();
    ~VelloraScrew() override {}
};

/// A latching button that shows its state by colour and by one of two texts. The host sees only
/// its Switch base; the framebuffer base carries a copy of the size, which draw reads.
struct VelloraButton : virtual app::Switch, widget::FramebufferWidget {
    /// Loaded from res/Vera-Bold.ttf.
    std::shared_ptr<Font> font = velloraPanelFontAtConstruction();
    NVGcolor onColour;
    NVGcolor offColour;
    NVGcolor fontColour;
    /// The texts of the off and on states; empty where the control gives none.
    std::string stateText[2];

    VelloraButton(VelloraControl control, engine::Module* module, int index);
    ~VelloraButton() override {}
    void draw(const widget::Widget::DrawArgs& args) override;
};

/// A square that shows its state by colour, with a label to its right. Sized as the button.
struct VelloraCheckbox : virtual app::Switch, widget::FramebufferWidget {
    /// Loaded from res/Vera-Bold.ttf.
    std::shared_ptr<Font> font = velloraPanelFontAtConstruction();
    NVGcolor onColour;
    NVGcolor offColour;
    NVGcolor fontColour;
    std::string labelText;

    VelloraCheckbox(VelloraControl control, engine::Module* module, int index);
    ~VelloraCheckbox() override {}
    void draw(const widget::Widget::DrawArgs& args) override;
};

/// A switch that steps through its text items: values 0 and 1 show the first, j + 1 item j.
struct VelloraCombobox : virtual app::Switch {
    /// Loaded from res/Vera-Bold.ttf.
    std::shared_ptr<Font> font = velloraPanelFontAtConstruction();
    /// Face.
    NVGcolor colour;
    NVGcolor fontColour;
    std::vector<std::string> items;

    VelloraCombobox(VelloraControl control, engine::Module* module, int index);
    void draw(const widget::Widget::DrawArgs& args) override;
    ~VelloraCombobox() override {}
};

/// A notice over the lower part of a panel of this size, wrapped to its width, as tall as its
/// text, and clear of the rectangles in keepClear (panel units): above the ports that lie in the
/// lower part, so that neither they nor a cable's plug hide the text.
void velloraDrawNotice(NVGcontext* vg, const VelloraNotice& notice, math::Vec size,
                       const std::vector<math::Rect>& keepClear);

/// The boxes of the panel's visible port widgets.
std::vector<math::Rect> velloraPortRects(const widget::Widget& panel);

/// What the panel builder left out or changed to keep a panel within its limits, shown over
/// the lower part of the panel. Sized by the builder to the whole panel.
struct VelloraLimitsNotice : widget::Widget {
    VelloraNotice notice;
    /// Set while the module shows a notice of its own, which then carries this one's text (see
    /// velloraWithLimits): two notices in one place would cover each other.
    bool folded = false;

    void draw(const widget::Widget::DrawArgs& args) override;
};

/// The panel's VelloraLimitsNotice among its children, or null.
VelloraLimitsNotice* velloraFindLimitsNotice(widget::Widget& panel);

/// `notice` followed by what `limits` (may be null) says, as one notice.
VelloraNotice velloraWithLimits(const VelloraNotice& notice, const VelloraLimitsNotice* limits);

/// Where a panel's pictures come from, and what the reader left out of its controls.
struct VelloraPanelSources {
    /// Relative picture names are found here.
    std::string folder;
    /// When not empty, pictures are read only from under these folders: an instrument that no
    /// one has agreed to run yet may not show the user's files.
    std::vector<std::string> pictureFolders;
    /// Shown with the builder's own notices (VelloraWidgetSection::limitNotices).
    std::vector<std::string> readerNotices;
};

/// The control with its bounds clamped to what a Rack panel can hold
/// (VELLORA_MAX_PANEL_UNITS either way); `warning` (may be null) says what changed, empty when
/// nothing did.
VelloraControl velloraClampGeometry(const VelloraControl& control, std::string* warning);

/// The panel width that a form's size() gives, in panel units: the default without a positive
/// size, and at least one column and at most VELLORA_MAX_PANEL_UNITS otherwise; `warning` (may
/// be null) says when the size was clamped.
int velloraFormWidth(const VelloraControl& form, std::string* warning);

/// Adds to `panel` one widget per drawable control, in list order, each bound to the host index
/// `hostIndex` gives it (-1: left out, no widget); ports only when `withPorts`. Relative picture
/// names are found in `folder`. Returns the panel width that the form line sets, in panel units.
int velloraAddControlWidgets(app::ModuleWidget& panel, const std::vector<VelloraControl>& controls,
                             engine::Module* module, const std::vector<int>& hostIndex,
                             const std::string& folder, bool withPorts);

/// The same, with pictures from `sources`; every geometry clamped to the panel's limits. When
/// anything was clamped or left out (here or by the reader), a VelloraLimitsNotice over the
/// panel says what, added last.
int velloraAddControlWidgets(app::ModuleWidget& panel, const std::vector<VelloraControl>& controls,
                             engine::Module* module, const std::vector<int>& hostIndex,
                             const VelloraPanelSources& sources, bool withPorts);

/// The per-folder module's panel. Defined beside the module (VelloraRackModule.cpp), which only
/// the per-folder plug-in links.
struct VelloraRackWidget : app::ModuleWidget {
    explicit VelloraRackWidget(VelloraRackModule* module);
    ~VelloraRackWidget() override {}
    /// Over the controls, the module's notice when it has one: why it is silent, over the lower
    /// part of the panel. The notice comes from the module's board, which the engine thread
    /// writes; drawing only reads the notice the board shows, which never changes.
    void draw(const widget::Widget::DrawArgs& args) override;
};
