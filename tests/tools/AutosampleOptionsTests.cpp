/*
 * Pins down how the autosample command line is parsed, using tables of argument lists run through
 * parseAutosampleArguments. Rows that must parse are compared with a default AutosampleOptions
 * plus the changes the row names, so a field altered by accident shows up too. Rows that must fail
 * are matched on part of the error text. Another test reads the usage text by column and feeds the
 * names, ranges and defaults found there back to the parser, which ties the wording and layout of
 * the help to these checks.
 */
#include "AutosampleOptions.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// Each C string becomes one element, in order. An empty string stays an element of its own, which
// is how the tables tell an empty value from a missing one. The text is copied, so pointers from
// toRawUTF8() need to last only for the call.
juce::StringArray argsOf (std::initializer_list<const char*> args)
{
    juce::StringArray a;
    for (auto* s : args)
        a.add (s);
    return a;
}

// A row of arguments that must parse. The initializer_list only refers to an array that lives as
// long as the table the row is written in, so a copy of a row must not outlive that table.
struct AcceptedCase
{
    std::initializer_list<const char*> args;
    std::function<void (AutosampleOptions&)> expectedChanges; // applied to the defaults
};

struct RefusedCase
{
    std::initializer_list<const char*> args;
    // Part of the message is enough to match, so a row can quote a whole range or just the words
    // that identify the error.
    const char* errorContains;
};

// The parsed options go first and the expected ones second; the order matters because the check on
// inputPaths looks at b alone. Only fields with a line here are compared, so a new option needs
// its own. measuredVelocity is compared in the last test instead.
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
    // Rows with a single file set just inputPath and leave the list empty, which here means "not
    // checked" rather than "must be empty".
    if (!b.inputPaths.isEmpty())
    {
        EXPECT_EQ (a.inputPaths, b.inputPaths);
    }
    EXPECT_EQ (a.micOptions.mics, b.micOptions.mics);
    EXPECT_EQ (a.micOptions.detect, b.micOptions.detect);
    EXPECT_EQ (a.micOptions.perMic, b.micOptions.perMic);
    EXPECT_EQ (a.formats, b.formats);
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
             // Options come before the file here, with each value as a separate argument. "out
             // dir" is a single element, so its space must survive.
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
             // The same options in the --name=value form, after the file. Layers, retrigger and
             // block sit at their lower limits; the lower limit of variants, 1, is in the row
             // above.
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
             // The upper limit of all four numeric options at once.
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
             // Asking for help does not discard the file that was also given.
             o.inputPath = "in.wav";
             o.showHelp = true;
         }},
        {{"--version"}, [] (AutosampleOptions& o) { o.showVersion = true; }},
        // Several files are one session of several mics.
        {{"kick.wav", "oh.wav", "--mics", "kick,oh=2", "--detect=1", "--per-mic", "--formats",
          "sfz,drumgizmo"},
         [] (AutosampleOptions& o)
         {
             // With several files, inputPath holds the first and inputPaths holds them all, in
             // order. The --mics and --detect values are kept as the text given, so "1" is
             // compared as a string.
             o.inputPath = "kick.wav";
             o.inputPaths = {"kick.wav", "oh.wav"};
             o.micOptions.mics = "kick,oh=2";
             o.micOptions.detect = "1";
             o.micOptions.perMic = true;
             o.formats = KitFormats::sfz | KitFormats::drumgizmo;
         }},
    };

    for (const auto& c : cases)
    {
        const auto args = argsOf (c.args);
        const auto parsed = parseAutosampleArguments (args);
        EXPECT_TRUE (parsed.ok()) << args.joinIntoString (" ") << " -> " << parsed.error;
        // Made afresh for each row, so one row's changes cannot leak into the next.
        AutosampleOptions expected;
        c.expectedChanges (expected);
        expectSameOptions (parsed.options, expected, args.joinIntoString (" "));
    }
}

TEST (AutosampleOptions, RefusesBadArgumentsWithAReason)
{
    // Numbers are tried one step outside each limit, such as 0 and 17 for 1 to 16. They must also
    // be digits throughout: "70ms", "1e3", "0x40" and " 64" are refused, and a value too big for
    // 32 bits must not wrap into range. A missing value, an empty text value and an empty number
    // each have their own message. "-1" after --layers is read as its value, not as an option.
    const RefusedCase cases[] = {
        {{}, "no input file"},
        {{"-q"}, "no input file"},
        {{"a.wav", "--detect"}, "--detect needs a value"},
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

// The help (and the manual page made from it) must say what the parser does: every option it lists is
// one the parser knows, and each range and default it shows is the one the parser enforces.
TEST (AutosampleOptions, HelpListsTheOptionsRangesAndDefaultsTheParserUses)
{
    const auto help = juce::StringArray::fromLines (autosampleUsage());
    // Uses the same "in.wav" as the parses below, so the two results can differ only through the
    // option under test.
    const auto defaults = parseAutosampleArguments (argsOf ({"in.wav"})).options;
    juce::StringArray ranged;
    juce::String option; // the option whose help the current line belongs to

    for (const auto& line : help)
    {
        if (line.startsWith ("  -"))
        {
            // "  -o, --output DIR    ...": each name before the value's placeholder and the help.
            const auto names = juce::StringArray::fromTokens (line.substring (2, 22).trim(), ", ", "");
            for (const auto& name : names)
            {
                // "-o, --output DIR" splits into "-o", an empty token, "--output" and "DIR"; the
                // empty token and the placeholder are skipped here.
                if (!name.startsWith ("-"))
                    continue;
                // The last name on the line wins, so the long form is kept for the range checks
                // and for the list at the end.
                option = name;
                // "x" may well be a bad value or an extra argument. Any error will do except one
                // saying the option is unknown.
                const auto parsed = parseAutosampleArguments (argsOf ({"in.wav", name.toRawUTF8(), "x"}));
                EXPECT_FALSE (parsed.error.contains ("unknown option")) << line << " -> " << parsed.error;
            }
        }

        // "A-B (default D)", on the option's first line or its continuation.
        const auto range = line.substring (22).trim();
        if (!range.contains (" (default ") || !range.endsWithChar (')'))
            continue;
        // Drops the prose before the range: text ending in ", 1-16 (default 6)" leaves "1-16
        // (default 6)". Without a comma the whole text is kept.
        const auto numbers = range.fromLastOccurrenceOf (", ", false, false).trim();
        const int low = numbers.upToFirstOccurrenceOf ("-", false, false).getIntValue();
        // getIntValue stops at the first character that is not a digit, so "16 (default 6)" gives
        // 16.
        const int high = numbers.fromFirstOccurrenceOf ("-", false, false).getIntValue();
        const auto fallback =
            numbers.fromFirstOccurrenceOf ("(default ", false, false).dropLastCharacters (1);
        SCOPED_TRACE ((option + " " + numbers).toStdString());
        ranged.add (option);

        auto parse = [&option] (const juce::String& value) {
            return parseAutosampleArguments (argsOf ({"in.wav", option.toRawUTF8(), value.toRawUTF8()}));
        };
        EXPECT_TRUE (parse (juce::String (low)).ok());
        EXPECT_TRUE (parse (juce::String (high)).ok());
        EXPECT_FALSE (parse (juce::String (low - 1)).ok());
        EXPECT_FALSE (parse (juce::String (high + 1)).ok());
        const auto withDefault = parse (fallback);
        ASSERT_TRUE (withDefault.ok()) << withDefault.error;
        // Giving the default explicitly must lead to the same options as leaving it out.
        expectSameOptions (withDefault.options, defaults, "the default, given");
    }

    // Without this, a change in the help's layout could leave no line matching the range pattern,
    // and the loop would pass having checked nothing. It also fixes the order of the options in
    // the help.
    EXPECT_EQ (ranged.joinIntoString (" "), "--layers --variants --retrigger --block");
}

TEST (AutosampleOptions, MappingFormatsVelocityRangesAndAllTakes)
{
    const struct
    {
        std::initializer_list<const char*> args;
        // KitFormats flags joined with |, so the order of names in --formats does not matter.
        int formats;
        bool measured;
        int layers, variants;
    } accepted[] = {
        {{"in.wav"},
         KitFormats::sfz | KitFormats::dspreset,
         false,
         GridLimits::defaultLayers,
         GridLimits::defaultVariants},
        {{"in.wav", "--formats", "drumgizmo,hydrogen", "--velocity", "measured"},
         KitFormats::drumgizmo | KitFormats::hydrogen,
         true,
         GridLimits::defaultLayers,
         GridLimits::defaultVariants},
        {{"--kit", "kick=k.wav", "--formats=all", "--velocity=equal"},
         KitFormats::all,
         false,
         GridLimits::defaultLayers,
         GridLimits::defaultVariants},
        // Hydrogen's kit takes each mic's own files.
        {{"a.wav", "b.wav", "--per-mic", "--formats", "sfz,hydrogen"},
         KitFormats::sfz | KitFormats::hydrogen,
         false,
         GridLimits::defaultLayers,
         GridLimits::defaultVariants},
        // Every hit up to the largest grid, whatever --layers and --variants said.
        {{"in.wav", "--layers", "2", "--all-takes", "--variants", "1"},
         KitFormats::sfz | KitFormats::dspreset,
         false,
         16,
         8},
    };
    for (const auto& c : accepted)
    {
        const auto args = argsOf (c.args);
        const auto parsed = parseAutosampleArguments (args);
        // Stops the test at the first row that fails to parse, since the options compared below
        // would mean nothing.
        ASSERT_TRUE (parsed.ok()) << args.joinIntoString (" ") << " -> " << parsed.error;
        EXPECT_EQ (parsed.options.formats, c.formats) << args.joinIntoString (" ");
        EXPECT_EQ (parsed.options.measuredVelocity, c.measured) << args.joinIntoString (" ");
        EXPECT_EQ (parsed.options.layers, c.layers) << args.joinIntoString (" ");
        EXPECT_EQ (parsed.options.variants, c.variants) << args.joinIntoString (" ");
    }
    // 16 layers of 8 variants make 128 places, the grid that --all-takes selects above. The
    // constant and the help text must both agree with it.
    EXPECT_EQ (AutosampleOptions::kAllTakesLimit, 128);
    EXPECT_TRUE (autosampleUsage().contains ("up to 128"));

    // One unknown name refuses the whole --formats list, even when a valid one comes before it.
    const RefusedCase refused[] = {
        {{"in.wav", "--formats", "sfz,sf2"}, "unknown format 'sf2'"},
        {{"in.wav", "--formats", ""}, "--formats: no format given"},
        {{"in.wav", "--formats"}, "--formats needs a value"},
        {{"in.wav", "--velocity", "loud"}, "--velocity must be 'equal' or 'measured'"},
        {{"in.wav", "--all-takes=yes"}, "--all-takes takes no value"},
    };
    for (const auto& c : refused)
    {
        const auto parsed = parseAutosampleArguments (argsOf (c.args));
        EXPECT_FALSE (parsed.ok());
        EXPECT_TRUE (parsed.error.contains (c.errorContains)) << parsed.error;
    }
}
