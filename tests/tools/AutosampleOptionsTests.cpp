#include "AutosampleOptions.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
juce::StringArray argsOf (std::initializer_list<const char*> args)
{
    juce::StringArray a;
    for (auto* s : args)
        a.add (s);
    return a;
}

struct AcceptedCase
{
    std::initializer_list<const char*> args;
    std::function<void (AutosampleOptions&)> expectedChanges; // applied to the defaults
};

struct RefusedCase
{
    std::initializer_list<const char*> args;
    const char* errorContains;
};

void expectSameOptions (const AutosampleOptions& a, const AutosampleOptions& b, const juce::String& context)
{
    SCOPED_TRACE (context.toStdString());
    EXPECT_EQ (a.inputPath, b.inputPath);
    EXPECT_EQ (a.outputFolder, b.outputFolder);
    EXPECT_EQ (a.baseName, b.baseName);
    EXPECT_EQ (a.layers, b.layers);
    EXPECT_EQ (a.variants, b.variants);
    EXPECT_EQ (a.retriggerMs, b.retriggerMs);
    EXPECT_EQ (a.blockFrames, b.blockFrames);
    EXPECT_EQ (a.json, b.json);
    EXPECT_EQ (a.quiet, b.quiet);
    EXPECT_EQ (a.showHelp, b.showHelp);
    EXPECT_EQ (a.showVersion, b.showVersion);
    if (!b.inputPaths.isEmpty())
    {
        EXPECT_EQ (a.inputPaths, b.inputPaths);
    }
    EXPECT_EQ (a.micOptions.mics, b.micOptions.mics);
    EXPECT_EQ (a.micOptions.detect, b.micOptions.detect);
    EXPECT_EQ (a.micOptions.perMic, b.micOptions.perMic);
}
} // namespace

TEST (AutosampleOptions, AcceptsEveryOptionAndItsLimits)
{
    const AcceptedCase cases[] = {
        {{"in.wav"}, [] (AutosampleOptions& o) { o.inputPath = "in.wav"; }},
        {{"-o", "out dir", "--base", "kick", "--layers", "3", "--variants", "1", "--retrigger", "120",
          "--block", "64", "--json", "-q", "in.wav"},
         [] (AutosampleOptions& o)
         {
             o.inputPath = "in.wav";
             o.outputFolder = "out dir";
             o.baseName = "kick";
             o.layers = 3;
             o.variants = 1;
             o.retriggerMs = 120;
             o.blockFrames = 64;
             o.json = o.quiet = true;
         }},
        {{"in.wav", "--output=o", "--layers=1", "--variants=2", "--retrigger=20", "--block=1", "--quiet"},
         [] (AutosampleOptions& o)
         {
             o.inputPath = "in.wav";
             o.outputFolder = "o";
             o.layers = 1;
             o.variants = 2;
             o.retriggerMs = 20;
             o.blockFrames = 1;
             o.quiet = true;
         }},
        {{"in.wav", "--layers", "16", "--variants", "8", "--retrigger", "500", "--block", "65536"},
         [] (AutosampleOptions& o)
         {
             o.inputPath = "in.wav";
             o.layers = 16;
             o.variants = 8;
             o.retriggerMs = 500;
             o.blockFrames = 65536;
         }},
        // Later values win, as in most tools.
        {{"in.wav", "--layers", "2", "--layers", "5"},
         [] (AutosampleOptions& o)
         {
             o.inputPath = "in.wav";
             o.layers = 5;
         }},
        {{"--", "-odd name.wav"}, [] (AutosampleOptions& o) { o.inputPath = "-odd name.wav"; }},
        {{"--help"}, [] (AutosampleOptions& o) { o.showHelp = true; }},
        {{"in.wav", "-h"},
         [] (AutosampleOptions& o)
         {
             o.inputPath = "in.wav";
             o.showHelp = true;
         }},
        {{"--version"}, [] (AutosampleOptions& o) { o.showVersion = true; }},
        // Several files are one session of several mics.
        {{"kick.wav", "oh.wav", "--mics", "kick,oh=2", "--detect=1", "--per-mic"},
         [] (AutosampleOptions& o)
         {
             o.inputPath = "kick.wav";
             o.inputPaths = {"kick.wav", "oh.wav"};
             o.micOptions.mics = "kick,oh=2";
             o.micOptions.detect = "1";
             o.micOptions.perMic = true;
         }},
    };

    for (const auto& c : cases)
    {
        const auto args = argsOf (c.args);
        const auto parsed = parseAutosampleArguments (args);
        EXPECT_TRUE (parsed.ok()) << args.joinIntoString (" ") << " -> " << parsed.error;
        AutosampleOptions expected;
        c.expectedChanges (expected);
        expectSameOptions (parsed.options, expected, args.joinIntoString (" "));
    }
}

TEST (AutosampleOptions, RefusesBadArgumentsWithAReason)
{
    const RefusedCase cases[] = {
        {{}, "no input file"},
        {{"-q"}, "no input file"},
        {{"a.wav", "--detect"}, "--detect needs a non-empty value"},
        {{"a.wav", "--mics="}, "--mics needs a non-empty value"},
        {{"a.wav", "--per-mic=yes"}, "--per-mic takes no value"},
        {{"in.wav", "--layers", "0"}, "--layers must be a whole number from 1 to 16"},
        {{"in.wav", "--layers", "17"}, "--layers must be"},
        {{"in.wav", "--layers", "-1"}, "--layers must be"},
        {{"in.wav", "--layers", "3.5"}, "--layers must be"},
        {{"in.wav", "--layers", ""}, "--layers must be"},
        {{"in.wav", "--layers="}, "--layers must be"},
        {{"in.wav", "--variants", "0"}, "--variants must be a whole number from 1 to 8"},
        {{"in.wav", "--variants", "9"}, "--variants must be"},
        {{"in.wav", "--retrigger", "19"}, "--retrigger must be a whole number from 20 to 500"},
        {{"in.wav", "--retrigger", "501"}, "--retrigger must be"},
        {{"in.wav", "--retrigger", "70ms"}, "--retrigger must be"},
        {{"in.wav", "--retrigger", "abc"}, "'abc'"},
        {{"in.wav", "--block", "0"}, "--block must be a whole number from 1 to 65536"},
        {{"in.wav", "--block", "65537"}, "--block must be"},
        {{"in.wav", "--block", "99999999999999"}, "--block must be"},
        {{"in.wav", "--block", "1e3"}, "--block must be"},
        {{"in.wav", "--block", "0x40"}, "--block must be"},
        {{"in.wav", "--block", " 64"}, "--block must be"},
        {{"in.wav", "--layers"}, "--layers needs a value"},
        {{"in.wav", "-o"}, "-o needs a value"},
        {{"in.wav", "-o", ""}, "-o needs a non-empty value"},
        {{"in.wav", "--base", "  "}, "--base needs a non-empty value"},
        {{"in.wav", "--frobnicate"}, "unknown option --frobnicate"},
        {{"in.wav", "-x"}, "unknown option -x"},
        {{"in.wav", "-o=out"}, "unknown option -o=out"},
        {{"in.wav", "--json=yes"}, "--json takes no value"},
        {{"--version=1"}, "--version takes no value"},
        {{""}, "input file name is empty"},
    };

    for (const auto& c : cases)
    {
        const auto args = argsOf (c.args);
        const auto parsed = parseAutosampleArguments (args);
        EXPECT_FALSE (parsed.ok()) << "accepted: " << args.joinIntoString (" ");
        EXPECT_TRUE (parsed.error.contains (c.errorContains))
            << args.joinIntoString (" ") << " -> '" << parsed.error << "', expected '" << c.errorContains
            << "'";
    }
}
