// The interface that code written against the plug-in's documented data model reaches: every
// type, member, constructor and function it names, with its type, the members in their order, and
// the module's members holding what they mean at each moment another thread or a test can look.
// A refactoring that moves one of them fails here rather than in a user's build.
#include "PluginFolder.hpp"
#include "VelloraRackModule.hpp"
#include "VelloraRackWidget.hpp"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

// Declared here so that its type can be checked below. The check uses it only inside decltype,
// which does not call it. The C linkage keeps the name unmangled, as Rack looks the entry up by
// name.
extern "C" void init(rack::plugin::Plugin* plugin);

namespace {

using ControlList = std::vector<VelloraControl>;

// The comparison is exact: const, a reference or a different integer type makes it false. Given
// the bare name of a member, decltype yields the type it was declared with and needs no object.
template <class A, class B> constexpr bool same() {
    return std::is_same<A, B>::value;
}

/// Byte offsets of members inside one object, for their declaration order.
template <class T, class M> std::ptrdiff_t offsetIn(const T& object, const M& member) {
    // Works on addresses because offsetof is only guaranteed for standard-layout types, and
    // classes with virtual functions or bases are not. The member must belong to the object passed
    // with it, otherwise the difference means nothing.
    return reinterpret_cast<const char*>(&member) - reinterpret_cast<const char*>(&object);
}

/// True when the offsets grow strictly, in the order given.
bool increasing(const std::vector<std::ptrdiff_t>& offsets) {
    // Starts at the second entry, so a list of none or one counts as increasing. Equal neighbours
    // fail: {0, 16, 16} returns false at index 2.
    for (size_t i = 1; i < offsets.size(); ++i) {
        if (offsets[i] <= offsets[i - 1]) {
            return false;
        }
    }
    return true;
}

// The control record: its fields, their types, and its construction from a type word.
static_assert(same<decltype(VelloraControl::colour), NVGcolor>(), "");
static_assert(same<decltype(VelloraControl::trackerColour), NVGcolor>(), "");
static_assert(same<decltype(VelloraControl::outlineColour), NVGcolor>(), "");
static_assert(same<decltype(VelloraControl::fontColour), NVGcolor>(), "");
static_assert(same<decltype(VelloraControl::textColour), NVGcolor>(), "");
static_assert(same<decltype(VelloraControl::colour0), NVGcolor>(), "");
static_assert(same<decltype(VelloraControl::colour1), NVGcolor>(), "");
static_assert(same<decltype(VelloraControl::bounds), std::vector<int32_t>>(), "");
static_assert(same<decltype(VelloraControl::range), std::vector<float>>(), "");
static_assert(same<decltype(VelloraControl::sizeWidth), int32_t>(), "");
static_assert(same<decltype(VelloraControl::corners), int32_t>(), "");
static_assert(same<decltype(VelloraControl::value), float>(), "");
static_assert(same<decltype(VelloraControl::channel), std::string>(), "");
static_assert(same<decltype(VelloraControl::type), std::string>(), "");
static_assert(same<decltype(VelloraControl::text), std::vector<std::string>>(), "");
static_assert(same<decltype(VelloraControl::isParameter), bool>(), "");
static_assert(same<decltype(VelloraControl::isLight), bool>(), "");
static_assert(same<decltype(VelloraControl::file), std::string>(), "");
// A control can be made from its type word alone, which the widget tests below rely on when they
// build one without a file.
static_assert(std::is_constructible<VelloraControl, std::string>::value, "");
static_assert(std::is_copy_constructible<VelloraControl>::value, "");

// The reader, the helpers and the queries: static members with these argument lists.
static_assert(same<decltype(&VelloraParser::getVelloraControlVector),
                   ControlList (*)(std::string)>(),
              "");
// The address of a static member function is a plain function pointer, so this fails if the
// function becomes non-static. It also fails to compile if an overload is added, because decltype
// could not choose between the two.
static_assert(same<decltype(&VelloraParser::getParameter),
                   std::string (*)(std::string, std::string)>(),
              "");
static_assert(same<decltype(&VelloraParser::trim),
                   std::string (*)(const std::string&, const std::string&)>(),
              "");
static_assert(same<decltype(&VelloraParser::getColourFromText),
                   int32_t* (*)(std::string, std::string)>(),
              "");
static_assert(same<decltype(&VelloraParser::getNumberOfControlChannels),
                   int32_t (*)(ControlList)>(),
              "");
static_assert(same<decltype(&VelloraParser::getAudioChannels),
                   ControlList (*)(ControlList, std::string)>(),
              "");

// The module: its base, its members with their types, its operations.
static_assert(std::is_base_of<rack::engine::Module, VelloraRackModule>::value, "");
// Adds something to the base check above it: is_base_of is also true for a private or ambiguous
// base, while the pointer conversion needs a public and unambiguous one.
static_assert(std::is_convertible<VelloraRackModule*, rack::engine::Module*>::value, "");
static_assert(same<decltype(VelloraRackModule::csound), Csound*>(), "");
static_assert(same<decltype(VelloraRackModule::audioOutputBuffers), double**>(), "");
static_assert(same<decltype(VelloraRackModule::audioInputBuffers), double**>(), "");
static_assert(same<decltype(VelloraRackModule::ksmps), int32_t>(), "");
static_assert(same<decltype(VelloraRackModule::csoundStatus), int32_t>(), "");
static_assert(same<decltype(VelloraRackModule::ksmpsIndex), int32_t>(), "");
static_assert(same<decltype(VelloraRackModule::zeroDBFS), float>(), "");
static_assert(same<decltype(VelloraRackModule::numberOfLights), int32_t>(), "");
static_assert(same<decltype(VelloraRackModule::controls), ControlList>(), "");
static_assert(same<decltype(VelloraRackModule::audioOutputChannels), ControlList>(), "");
static_assert(same<decltype(VelloraRackModule::audioInputChannels), ControlList>(), "");
static_assert(std::is_default_constructible<VelloraRackModule>::value, "");
static_assert(same<decltype(&VelloraRackModule::createAndCompileCsound),
                   void (VelloraRackModule::*)()>(),
              "");
// The class name in the pointer type matters. Were process() merely inherited, its address would
// have the type of a member of the base, so this also requires the module to declare its own.
static_assert(same<decltype(&VelloraRackModule::process),
                   void (VelloraRackModule::*)(const rack::engine::Module::ProcessArgs&)>(),
              "");
// Needed because a module is deleted through a pointer to Rack's base class. Without a virtual
// destructor that would be undefined behaviour.
static_assert(std::has_virtual_destructor<VelloraRackModule>::value, "");
// The parameter list is that of a Csound message callback, with the text as a format and a
// va_list, so the function can be handed to Csound without a cast.
static_assert(same<decltype(&MessageCallback), void (*)(CSOUND*, int, const char*, va_list)>(),
              "");

// The panel and its widgets: bases, constructors with the documented argument lists, members.
static_assert(std::is_base_of<rack::app::ModuleWidget, VelloraRackWidget>::value, "");
static_assert(std::is_constructible<VelloraRackWidget, VelloraRackModule*>::value, "");
static_assert(std::is_base_of<rack::widget::Widget, VelloraForm>::value, "");
static_assert(std::is_default_constructible<VelloraForm>::value, "");
static_assert(same<decltype(VelloraForm::colour), NVGcolor>(), "");
static_assert(std::is_base_of<rack::widget::FramebufferWidget, VelloraLabel>::value, "");
static_assert(std::is_constructible<VelloraLabel, VelloraControl>::value, "");
static_assert(same<decltype(VelloraLabel::font), std::shared_ptr<rack::Font>>(), "");
static_assert(same<decltype(VelloraLabel::fontColour), NVGcolor>(), "");
static_assert(same<decltype(VelloraLabel::colour), NVGcolor>(), "");
static_assert(same<decltype(VelloraLabel::labelText), std::string>(), "");
static_assert(same<decltype(VelloraLabel::fontSize), int32_t>(), "");
static_assert(std::is_base_of<rack::widget::FramebufferWidget, VelloraGroupbox>::value, "");
static_assert(std::is_constructible<VelloraGroupbox, VelloraControl>::value, "");
static_assert(same<decltype(VelloraGroupbox::colour), NVGcolor>(), "");
static_assert(same<decltype(VelloraGroupbox::fontColour), NVGcolor>(), "");
static_assert(same<decltype(VelloraGroupbox::outlineColour), NVGcolor>(), "");
static_assert(same<decltype(VelloraGroupbox::font), std::shared_ptr<rack::Font>>(), "");
static_assert(same<decltype(VelloraGroupbox::labelText), std::string>(), "");
static_assert(std::is_base_of<rack::widget::FramebufferWidget, VelloraImage>::value, "");
static_assert(std::is_constructible<VelloraImage, VelloraControl>::value, "");
static_assert(same<decltype(VelloraImage::colour), NVGcolor>(), "");
static_assert(same<decltype(VelloraImage::svgImage), NSVGimage*>(), "");
static_assert(same<decltype(VelloraImage::corners), int32_t>(), "");
static_assert(same<decltype(VelloraImage::file), std::string>(), "");
static_assert(std::is_base_of<rack::app::Knob, VelloraRotarySlider>::value, "");
// The slider has two Rack bases to keep, the knob and the framebuffer. is_base_of asks for
// ancestry alone and would not notice a change in how the two are combined.
static_assert(std::is_base_of<rack::widget::FramebufferWidget, VelloraRotarySlider>::value, "");
// The arguments are the control, the module and an index. The button, the checkbox, the combobox
// and the light share this form, and the tests below pass a null module through it.
static_assert(std::is_constructible<VelloraRotarySlider, VelloraControl, rack::engine::Module*,
                                    int>::value,
              "");
static_assert(same<decltype(VelloraRotarySlider::outlineColour), NVGcolor>(), "");
static_assert(same<decltype(VelloraRotarySlider::colour), NVGcolor>(), "");
static_assert(same<decltype(VelloraRotarySlider::trackerColour), NVGcolor>(), "");
static_assert(same<decltype(VelloraRotarySlider::textColour), NVGcolor>(), "");
static_assert(same<decltype(VelloraRotarySlider::font), std::shared_ptr<rack::Font>>(), "");
static_assert(same<decltype(VelloraRotarySlider::maxValue), float>(), "");
static_assert(same<decltype(VelloraRotarySlider::labelText), std::string>(), "");
static_assert(same<decltype(VelloraRotarySlider::fontSize), int32_t>(), "");
static_assert(std::is_base_of<rack::app::ModuleLightWidget, VelloraLight>::value, "");
static_assert(std::is_constructible<VelloraLight, VelloraControl, rack::engine::Module*,
                                    int>::value,
              "");
static_assert(std::is_base_of<rack::app::SvgPort, VelloraPort>::value, "");
static_assert(std::is_default_constructible<VelloraPort>::value, "");
static_assert(std::is_base_of<rack::app::SvgScrew, VelloraScrew>::value, "");
static_assert(std::is_default_constructible<VelloraScrew>::value, "");
static_assert(std::is_base_of<rack::app::Switch, VelloraButton>::value, "");
static_assert(std::is_base_of<rack::widget::FramebufferWidget, VelloraButton>::value, "");
static_assert(std::is_constructible<VelloraButton, VelloraControl, rack::engine::Module*,
                                    int>::value,
              "");
static_assert(same<decltype(VelloraButton::font), std::shared_ptr<rack::Font>>(), "");
static_assert(same<decltype(VelloraButton::onColour), NVGcolor>(), "");
static_assert(same<decltype(VelloraButton::offColour), NVGcolor>(), "");
static_assert(same<decltype(VelloraButton::fontColour), NVGcolor>(), "");
// For an array member decltype keeps the extent, so a third state, or a change to a vector, fails
// here.
static_assert(same<decltype(VelloraButton::stateText), std::string[2]>(), "");
static_assert(std::is_base_of<rack::app::Switch, VelloraCheckbox>::value, "");
static_assert(std::is_base_of<rack::widget::FramebufferWidget, VelloraCheckbox>::value, "");
static_assert(std::is_constructible<VelloraCheckbox, VelloraControl, rack::engine::Module*,
                                    int>::value,
              "");
static_assert(same<decltype(VelloraCheckbox::font), std::shared_ptr<rack::Font>>(), "");
static_assert(same<decltype(VelloraCheckbox::onColour), NVGcolor>(), "");
static_assert(same<decltype(VelloraCheckbox::offColour), NVGcolor>(), "");
static_assert(same<decltype(VelloraCheckbox::fontColour), NVGcolor>(), "");
static_assert(same<decltype(VelloraCheckbox::labelText), std::string>(), "");
static_assert(std::is_base_of<rack::app::Switch, VelloraCombobox>::value, "");
// The combobox is held to not being a framebuffer, unlike the button and the checkbox. Making the
// three alike would fail to compile at this line.
static_assert(!std::is_base_of<rack::widget::FramebufferWidget, VelloraCombobox>::value, "");
static_assert(std::is_constructible<VelloraCombobox, VelloraControl, rack::engine::Module*,
                                    int>::value,
              "");
static_assert(same<decltype(VelloraCombobox::font), std::shared_ptr<rack::Font>>(), "");
static_assert(same<decltype(VelloraCombobox::colour), NVGcolor>(), "");
static_assert(same<decltype(VelloraCombobox::fontColour), NVGcolor>(), "");
static_assert(same<decltype(VelloraCombobox::items), std::vector<std::string>>(), "");

// The entry and the model.
static_assert(same<decltype(pluginInstance), rack::plugin::Plugin*>(), "");
static_assert(same<decltype(modelVelloraRack), rack::plugin::Model*>(), "");
static_assert(same<decltype(&init), void (*)(rack::plugin::Plugin*)>(), "");

/// A knob, a light and one port each way, ksmps 4, full scale 2; the output is the input.
const char* const LOOP =
    "rslider bounds(10, 10, 60, 60), channel(\"gain\"), range(0, 1, 0.5, 1, 0.01)\n"
    "light bounds(80, 10, 10, 10), channel(\"glow\")\n"
    "cvinput bounds(10, 300, 25, 25), channel(\"in\")\n"
    "cvoutput bounds(60, 300, 25, 25), channel(\"out\")\n"
    "<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n<CsInstruments>\n"
    "sr = 44100\nksmps = 4\nnchnls = 1\n0dbfs = 2\n"
    "instr 1\n  ain chnget \"in\"\n  chnset ain, \"out\"\nendin\n"
    "</CsInstruments>\n<CsScore>\nSCORE\n</CsScore>\n</CsoundSynthesizer>\n";

std::string loop(const std::string& score = "i1 0 z") {
    // Works on a copy of the template text. The search is case-sensitive, so the CsScore tags do
    // not match and the first hit is the placeholder line; the 5 is the length of that word.
    std::string text = LOOP;
    return text.replace(text.find("SCORE"), 5, score);
}

/// The buffer Csound hands out for an audio channel of the module's instance.
MYFLT* channelBuffer(VelloraRackModule& module, const char* name, int flags) {
    // Starts out null, so a request that sets no buffer shows up in the comparisons as a null
    // pointer and not as a stray address.
    MYFLT* buffer = NULL;
    csoundGetChannelPtr(module.csound->GetCsound(), &buffer, name, flags);
    return buffer;
}

/// What the module's members say of a running instance: the instance's own numbers and buffers.
void expectRunning(VelloraRackModule& module, float sampleRate) {
    // An ASSERT ends just this helper and not the test that called it; the caller goes on after a
    // failure here.
    ASSERT_NE(module.csound, nullptr);
    EXPECT_EQ(module.csound, &module.instrument->csound());
    EXPECT_EQ(sampleRate, (float)module.csound->GetSr());
    EXPECT_EQ(0, module.csoundStatus);
    // The 4 and the full scale of 2 below are the numbers written in LOOP. Both differ from 1, so
    // a member left at such a default would be noticed.
    EXPECT_EQ(4, module.ksmps);
    EXPECT_EQ(module.csound->GetKsmps(), module.ksmps);
    EXPECT_EQ(2.f, module.zeroDBFS);
    ASSERT_NE(module.audioOutputBuffers, nullptr);
    ASSERT_NE(module.audioInputBuffers, nullptr);
    // Compares addresses, not contents: the module must point at the buffers of the instance
    // itself. A copy, or a pointer kept from an earlier instance, would fail.
    EXPECT_EQ(channelBuffer(module, "out", 34), module.audioOutputBuffers[0]);
    EXPECT_EQ(channelBuffer(module, "in", 18), module.audioInputBuffers[0]);
}

class SeedInterfaceTest : public ::testing::Test {
protected:
    support::PluginFolder folder{"Seed", support::PluginFolder::PANEL_ART};
    // The sample rate and the sample time, in Rack's order. They agree with the 44100 that the
    // tests set on the engine.
    rack::engine::Module::ProcessArgs args = {44100.f, 1.f / 44100.f};
};

TEST_F(SeedInterfaceTest, ModuleMembersInTheirOrder) {
    // Set before the module is built, because the instance takes its rate from the engine. The
    // engine outlives one test, so a test that depends on the rate sets it for itself.
    APP->engine->setSampleRate(44100.f);
    auto module = folder.module(loop());
    const VelloraRackModule& m = *module;
    // Compares declaration order and not fixed distances. Swapping two of these members fails,
    // while adding another one between them passes.
    EXPECT_TRUE(increasing({offsetIn(m, m.csound), offsetIn(m, m.audioOutputBuffers),
                            offsetIn(m, m.audioInputBuffers), offsetIn(m, m.ksmps),
                            offsetIn(m, m.csoundStatus), offsetIn(m, m.ksmpsIndex),
                            offsetIn(m, m.zeroDBFS), offsetIn(m, m.numberOfLights),
                            offsetIn(m, m.controls), offsetIn(m, m.audioOutputChannels),
                            offsetIn(m, m.audioInputChannels)}));
    // The members of the base come first, the module's own after them.
    EXPECT_GT(offsetIn(m, m.csound), offsetIn(m, m.paramQuantities));
}

TEST_F(SeedInterfaceTest, ControlAndWidgetMembersInTheirOrder) {
    const VelloraControl c("rslider");
    EXPECT_TRUE(increasing(
        {offsetIn(c, c.colour), offsetIn(c, c.trackerColour), offsetIn(c, c.outlineColour),
         offsetIn(c, c.fontColour), offsetIn(c, c.textColour), offsetIn(c, c.colour0),
         offsetIn(c, c.colour1), offsetIn(c, c.bounds), offsetIn(c, c.range),
         offsetIn(c, c.sizeWidth), offsetIn(c, c.corners), offsetIn(c, c.value),
         offsetIn(c, c.channel), offsetIn(c, c.type), offsetIn(c, c.text),
         offsetIn(c, c.isParameter), offsetIn(c, c.isLight), offsetIn(c, c.file)}));

    // Keeps what the widgets print while they are built out of the test's output. The capture ends
    // before the checks, so failures are still shown.
    testing::internal::CaptureStdout();
    const VelloraLabel label{VelloraControl("label")};
    const VelloraGroupbox group{VelloraControl("groupbox")};
    const VelloraImage image{VelloraControl("image")};
    // Built without a module, so the constructors of these parameter widgets must accept a null
    // one.
    const VelloraRotarySlider knob(VelloraControl("rslider"), NULL, 0);
    const VelloraButton button(VelloraControl("button"), NULL, 0);
    const VelloraCheckbox check(VelloraControl("checkbox"), NULL, 0);
    const VelloraCombobox combo(VelloraControl("combobox"), NULL, 0);
    testing::internal::GetCapturedStdout();
    struct Case {
        const char* widget;
        std::vector<std::ptrdiff_t> offsets;
    };
    const Case cases[] = {
        {"label",
         {offsetIn(label, label.font), offsetIn(label, label.fontColour),
          offsetIn(label, label.colour), offsetIn(label, label.labelText),
          offsetIn(label, label.fontSize)}},
        {"groupbox",
         {offsetIn(group, group.colour), offsetIn(group, group.fontColour),
          offsetIn(group, group.outlineColour), offsetIn(group, group.font),
          offsetIn(group, group.labelText)}},
        {"image",
         {offsetIn(image, image.colour), offsetIn(image, image.svgImage),
          offsetIn(image, image.corners), offsetIn(image, image.file)}},
        {"knob",
         {offsetIn(knob, knob.outlineColour), offsetIn(knob, knob.colour),
          offsetIn(knob, knob.trackerColour), offsetIn(knob, knob.textColour),
          offsetIn(knob, knob.font), offsetIn(knob, knob.maxValue),
          offsetIn(knob, knob.labelText), offsetIn(knob, knob.fontSize)}},
        {"button",
         {offsetIn(button, button.font), offsetIn(button, button.onColour),
          offsetIn(button, button.offColour), offsetIn(button, button.fontColour),
          offsetIn(button, button.stateText)}},
        {"checkbox",
         {offsetIn(check, check.font), offsetIn(check, check.onColour),
          offsetIn(check, check.offColour), offsetIn(check, check.fontColour),
          offsetIn(check, check.labelText)}},
        {"combobox",
         {offsetIn(combo, combo.font), offsetIn(combo, combo.colour),
          offsetIn(combo, combo.fontColour), offsetIn(combo, combo.items)}},
    };
    for (const Case& c : cases) {
        // The offsets are compared within one widget, and the message names the widget, since they
        // all share this line.
        EXPECT_TRUE(increasing(c.offsets)) << c.widget;
    }
    EXPECT_TRUE(label.font) << "loaded with the widget";
    EXPECT_EQ(image.file, "") << "an image without a file reads nothing";
}

TEST_F(SeedInterfaceTest, CallsWithTheDocumentedArguments) {
    // The two widget lines before the closing tag give two controls, one a parameter and one an
    // audio input. Neither has bounds, so the reader must accept lines that leave them out.
    const std::string path = folder.write("calls.csd", "rslider channel(\"a\") colour(1, 2, 3)\n"
                                                        "cvinput channel(\"in\")\n</x>\n");
    const ControlList controls = VelloraParser::getVelloraControlVector(path);
    ASSERT_EQ(2u, controls.size());
    // The line comes first here and the identifier second, while getColourFromText below takes
    // them the other way round. All of these are strings, so a swapped call would still compile.
    EXPECT_EQ("a", VelloraParser::getParameter("rslider channel(\"a\")", " channel("));
    EXPECT_EQ("x", VelloraParser::trim("  x ", " "));
    int32_t* colour = VelloraParser::getColourFromText(" colour", "label colour(9, 8, 7, 6)");
    // The first and the last of the four numbers are checked, which shows that the result keeps
    // the order of the text and includes the alpha.
    EXPECT_EQ(9, colour[0]);
    EXPECT_EQ(6, colour[3]);
    // The input line has a channel too, yet the count is 1: the slider counts as a control channel
    // and the audio input does not.
    EXPECT_EQ(1, VelloraParser::getNumberOfControlChannels(controls));
    EXPECT_EQ(1u, VelloraParser::getAudioChannels(controls, "cvinput").size());

    rack::plugin::Model* model = rack::createModel<VelloraRackModule, VelloraRackWidget>("Seed");
    EXPECT_EQ("Seed", model->slug);
    // The model was not added to a plug-in, so the test still owns it.
    delete model;

    // Has to be on disk before the next line, because the default constructor takes no path and
    // looks for the instrument on its own.
    folder.write("Seed.csd", loop());
    VelloraRackModule module;
    EXPECT_EQ(0, module.csoundStatus);
    module.process(args);
    EXPECT_EQ(1, module.ksmpsIndex);
}

TEST_F(SeedInterfaceTest, MembersAfterConstructionAndEachProcessCall) {
    APP->engine->setSampleRate(44100.f);
    auto module = folder.module(loop());
    expectRunning(*module, 44100.f);
    EXPECT_EQ(0, module->ksmpsIndex);
    EXPECT_EQ(1, module->numberOfLights);
    EXPECT_EQ(4u, module->controls.size());
    // The size is asserted first because the next line reads element 0; the input list below is
    // handled the same way.
    ASSERT_EQ(1u, module->audioOutputChannels.size());
    EXPECT_EQ("out", module->audioOutputChannels[0].channel);
    ASSERT_EQ(1u, module->audioInputChannels.size());
    EXPECT_EQ("in", module->audioInputChannels[0].channel);

    // 13 calls are three full periods of 4 and the first sample of a fourth. That is enough to see
    // the index wrap several times and earlier input come back.
    for (int n = 0; n < 13; ++n) {
        module->inputs[0].setVoltage(float(n));
        module->process(args);
        SCOPED_TRACE("call " + std::to_string(n + 1));
        // After a call the index is one past the sample just handled: 1, 2, 3, 4, then 1 again. It
        // rests at 4 after a full period and goes back in the following call, so an observer sees
        // 0 only before the first one.
        const int index = n % 4 + 1;
        ASSERT_EQ(index, module->ksmpsIndex);
        ASSERT_EQ(0, module->csoundStatus);
        // The input is stored as plain volts, without scaling by full scale, in the slot just
        // handled, which is the index less one.
        EXPECT_EQ(double(n), module->audioInputBuffers[0][index - 1]);
        // Full scale is applied on the way out: a buffer value of 8 with a full scale of 2 leaves
        // as 4 volts.
        EXPECT_EQ(float(module->audioOutputBuffers[0][index - 1] / module->zeroDBFS),
                  module->outputs[0].getVoltage());
    }
    // The last call has n = 12 and handles slot 0. That slot was last filled with input at n = 8,
    // so 8 comes out, divided by the full scale of 2.
    EXPECT_EQ(8.f / 2.f, module->outputs[0].getVoltage())
        << "the input of ksmps calls before, over full scale";
}

TEST_F(SeedInterfaceTest, MembersAfterAFailedCompile) {
    testing::internal::CaptureStdout();
    auto module = folder.module("rslider channel(\"a\")\ncvoutput channel(\"out\")\n"
                                "<CsoundSynthesizer>\n<CsInstruments>\ninstr 1\n  nonsense\n"
                                "endin\n</CsInstruments>\n</CsoundSynthesizer>\n");
    testing::internal::GetCapturedStdout();
    EXPECT_NE(0, module->csoundStatus);
    EXPECT_NE(nullptr, module->csound) << "the instance lives on until the module goes";
    EXPECT_EQ(nullptr, module->audioOutputBuffers);
    EXPECT_EQ(nullptr, module->audioInputBuffers);
    // The instrument never got as far as setting its own full scale, so the member holds 1, which
    // is also harmless as a divisor.
    EXPECT_EQ(1.f, module->zeroDBFS);
    EXPECT_EQ(2u, module->controls.size()) << "the panel and the ports are set up all the same";
    EXPECT_EQ(1u, module->audioOutputChannels.size());
    // Five calls are more than one, so an index that advanced at all would no longer be 0, the
    // value it was built with.
    for (int n = 0; n < 5; ++n) {
        module->process(args);
    }
    EXPECT_EQ(0, module->ksmpsIndex) << "nothing is processed";
}

TEST_F(SeedInterfaceTest, MembersAfterThePerformanceEnds) {
    APP->engine->setSampleRate(44100.f);
    // The note lasts 0.001 seconds, about 44 samples at 44100, or some eleven periods of 4, so the
    // performance ends soon after it starts.
    auto module = folder.module(loop("i1 0 0.001"));
    int calls = 0;
    // The second condition bounds the loop to one second of samples, so a performance that does
    // not end fails the assertion below and does not hang the test.
    while (module->csoundStatus == 0 && calls < 44100) {
        module->process(args);
        ++calls;
    }
    ASSERT_NE(0, module->csoundStatus) << "the score ends";
    // The end is noticed when a new period is asked for, which happens on that period's first
    // sample; the index therefore stands at 1.
    EXPECT_EQ(1, module->ksmpsIndex) << "the call that ended it still moved its sample";
    const int status = module->csoundStatus;
    // Six calls are not a multiple of 4. If the index still turned it would go from 1 to 3, so the
    // check below can tell a stopped module from a running one.
    for (int n = 0; n < 6; ++n) {
        module->process(args);
    }
    EXPECT_EQ(1, module->ksmpsIndex);
    EXPECT_EQ(status, module->csoundStatus);
}

TEST_F(SeedInterfaceTest, MembersAfterARateChangeAreTheNewInstances) {
    APP->engine->setSampleRate(44100.f);
    auto module = folder.module(loop());
    // Six calls leave the index at 2, in the middle of a period. The 0 expected after the change
    // can then only come from a fresh start.
    for (int n = 0; n < 6; ++n) {
        module->process(args);
    }
    APP->engine->setSampleRate(48000.f);
    // Called directly, so the test does not depend on when the module would follow the engine by
    // itself. The members are looked at right after it returns.
    module->followEngineSampleRate();
    // The orchestra text still says 44100, so the engine's rate must take precedence over it. The
    // buffer addresses are compared again, now with those of the new instance.
    expectRunning(*module, 48000.f);
    EXPECT_EQ(0, module->ksmpsIndex) << "the new instance starts its first period";
}

} // namespace
