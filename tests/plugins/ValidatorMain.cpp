// A strict host for the built VST3 or LV2 bundle. It loads the bundle by path with JUCE's own hosting
// code and shares no code with the plug-in.
//   VantreelPluginValidator [gtest flags] VST3 <bundle.vst3>
//   VantreelPluginValidator [gtest flags] LV2 <bundle.lv2> <uri>
#include "HostedPlugin.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX
#include <X11/Xlib.h>
#endif

#include <iostream>
#include <string>

namespace
{
#if JUCE_LINUX
int ignoreXErrors (Display*, XErrorEvent*)
{
    return 0;
}
#endif

// Suites named for the LV2 (HostedLv2...) check what only an LV2 host has. Another format's run leaves
// them out, where a skip would show in every run of it.
void leaveOutOtherFormatsSuites (const juce::String& format)
{
    if (format == "LV2")
        return;
    auto& filter = ::testing::GTEST_FLAG (filter);
    filter += (filter.find ('-') == std::string::npos ? "-" : ":") + std::string ("HostedLv2*");
}
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
#if JUCE_LINUX
    // A host application ignores X errors such as a window-manager property missing on a bare X server
    // (as JUCE does for its own apps); Xlib's default handler would end the process instead.
    XSetErrorHandler (ignoreXErrors);
#endif

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    // gtest_list_tests needs no plug-in.
    if (!::testing::GTEST_FLAG (list_tests))
    {
        juce::String error;
        if (!HostedPlugin::select (args, error))
        {
            std::cerr << error << std::endl;
            return 2;
        }
    }
    leaveOutOtherFormatsSuites (args[0]);
    return RUN_ALL_TESTS();
}
