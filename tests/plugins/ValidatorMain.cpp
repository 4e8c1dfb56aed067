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

#if JUCE_LINUX
namespace
{
int ignoreXErrors (Display*, XErrorEvent*)
{
    return 0;
}
} // namespace
#endif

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
    return RUN_ALL_TESTS();
}
