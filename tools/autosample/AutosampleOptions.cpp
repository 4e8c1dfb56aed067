/*
 * Turns the command line into AutosampleOptions, driven by one table of options.
 * parseAutosampleArguments walks the arguments, looks each option up with findOption and lets
 * applyOption store its value through the row's handler; everything else is collected as an input.
 * The first error ends the parse. Rules that depend on several options, or on the inputs, wait
 * until the walk is over, so the order of options does not affect them. autosampleUsage prints its
 * option list from the same table, which keeps the ranges and defaults shown equal to those
 * applied.
 */
#include "AutosampleOptions.h"

namespace
{
// Accepts plain decimal digits only, so that "12ms", "-3", "1e3" or "0x10" are refused instead of being
// half-read the way juce::String::getIntValue would.
bool parseWholeNumber (const juce::String& text, int minimum, int maximum, int& result)
{
    // Nine digits at most keeps the value within an int, as 999999999 is below 2147483647. The
    // limit counts leading zeros too, so 0000000008 is refused.
    if (text.isEmpty() || text.length() > 9 || !text.containsOnly ("0123456789"))
        return false;
    const int value = text.getIntValue();
    // Both bounds are inclusive, and result is left untouched on any refusal, so the option keeps
    // its earlier value.
    if (value < minimum || value > maximum)
        return false;
    result = value;
    return true;
}

// What an option does with what follows it: sets a flag, takes a non-empty text, or a whole number in a
// range (which the help shows, with the default).
struct OptionHandler
{
    // The functions below fill exactly one of flag, text, number and parse. applyOption finds the
    // kind by testing for null and treats number as the last resort without a test, so a row that
    // takes a value must have one of the other three set.
    bool AutosampleOptions::*flag = nullptr;
    juce::String AutosampleOptions::*text = nullptr;
    int AutosampleOptions::*number = nullptr;
    int minimum = 0, maximum = 0;
    // Reads a value of its own kind into the options; returns the error, empty when understood.
    juce::String (*parse) (const juce::String& name, const juce::String& value, AutosampleOptions&) = nullptr;
};

constexpr OptionHandler setsFlag (bool AutosampleOptions::*field)
{
    return {field, nullptr, nullptr};
}
constexpr OptionHandler takesText (juce::String AutosampleOptions::*field)
{
    return {nullptr, field, nullptr};
}
// The limits given here are both enforced by applyOption and printed by optionHelpLine.
constexpr OptionHandler takesNumber (int AutosampleOptions::*field, int minimum, int maximum)
{
    return {nullptr, nullptr, field, minimum, maximum};
}
// Works for options with and without a value; one without a value has its function called with an
// empty string.
constexpr OptionHandler parsedBy (juce::String (*parse) (const juce::String&, const juce::String&,
                                                         AutosampleOptions&))
{
    return {nullptr, nullptr, nullptr, 0, 0, parse};
}

juce::String parseFormats (const juce::String& name, const juce::String& value, AutosampleOptions& options)
{
    juce::String error;
    // The parser's own message does not say which option it came from, so the name as typed is put
    // in front.
    return KitFormats::parse (value, options.formats, error) ? juce::String() : name + ": " + error;
}

// Serves both --mics and --detect and tells them apart by name, so any other option given this
// parser would land in detect. Only emptiness is checked here; the list is stored trimmed and not
// interpreted.
juce::String parseMics (const juce::String& name, const juce::String& value, AutosampleOptions& options)
{
    if (value.trim().isEmpty())
        return name + " needs a non-empty value";
    (name == "--mics" ? options.micOptions.mics : options.micOptions.detect) = value.trim();
    return {};
}

// A function and not setsFlag, because perMic lies inside micOptions and a pointer to a member of
// AutosampleOptions cannot reach into a nested struct.
juce::String setPerMic (const juce::String&, const juce::String&, AutosampleOptions& options)
{
    options.micOptions.perMic = true;
    return {};
}

juce::String parseVelocity (const juce::String& name, const juce::String& value, AutosampleOptions& options)
{
    // The comparison is exact, so "Measured" or " equal" is refused with the value quoted back.
    if (value != "equal" && value != "measured")
        return name + " must be 'equal' or 'measured', not '" + value + "'";
    options.measuredVelocity = value == "measured";
    return {};
}

// --all-takes fills the library's whole grid; its help names the figures.
static_assert (AutosampleOptions::kAllTakesLimit == 128 && GridLimits::library.maxLayers == 16 &&
               GridLimits::library.maxVariants == 8);

// One row of the table. argument decides whether a value is consumed, so it must agree with the
// handler: null for setsFlag, a placeholder for takesText and takesNumber. The help of a number
// option has to end where its range can follow, as "velocity layers, " does.
struct OptionSpec
{
    const char* shortName; // nullptr: none
    const char* longName;
    const char* argument; // nullptr: the option takes no value
    const char* help;     // '\n' continues under the first line; a number's range and default follow it
    OptionHandler handler;
};

// Every option, in the order the help lists them.
const OptionSpec optionTable[] = {
    {"-o", "--output", "DIR", "folder for the WAV files (default: the current folder)",
     takesText (&AutosampleOptions::outputFolder)},
    {nullptr, "--base", "NAME",
     "file name prefix (default: the input's name without extension);\n"
     "with --kit the kit's name KIT (default: the output folder's name)",
     takesText (&AutosampleOptions::baseName)},
    {nullptr, "--kit", nullptr, "sample a drum kit from NAME=FILE pairs, one recording per drum",
     setsFlag (&AutosampleOptions::kit)},
    {nullptr, "--session", nullptr,
     "sample a drum kit from one recording, each drum on a close mic of its\n"
     "own (NAME=CHANNELS, 1-based: kick=1 snare=2); a hit goes to the drum\n"
     "whose close mic holds it 6 dB above every other, or is listed",
     setsFlag (&AutosampleOptions::session)},
    {nullptr, "--layers", "N", "velocity layers, ",
     takesNumber (&AutosampleOptions::layers, 1, GridLimits::library.maxLayers)},
    {nullptr, "--variants", "N", "round-robin variants per layer, ",
     takesNumber (&AutosampleOptions::variants, 1, GridLimits::library.maxVariants)},
    {nullptr, "--retrigger", "MS", "shortest time from a hit to the next one that starts a new take,\n",
     takesNumber (&AutosampleOptions::retriggerMs, AutosampleOptions::kMinRetriggerMs,
                  AutosampleOptions::kMaxRetriggerMs)},
    {nullptr, "--block", "FRAMES", "processing block size, ",
     takesNumber (&AutosampleOptions::blockFrames, 1, AutosampleOptions::kMaxBlockFrames)},
    {nullptr, "--mics", "NAMES",
     "a name per mic, a mic being one channel or a stereo pair (NAME=2):\n"
     "kick-in,snare,oh=2 (default: each of several INPUTs is a mic named\n"
     "after its file, otherwise ch1, ch2, ...)",
     parsedBy (parseMics)},
    {nullptr, "--detect", "LIST",
     "the channels (numbers from 1, ranges such as 3-4, or mic names) that\n"
     "start and end takes and measure their loudness (default: all); with\n"
     "--session the close mics still say which drum a hit belongs to",
     parsedBy (parseMics)},
    {nullptr, "--per-mic", nullptr,
     "one mono or stereo file per mic per take, NAME_v01_rr01_MIC.wav, each\n"
     "mic a group on its own output in the mapping files (in DrumGizmo's\n"
     "kit and Hydrogen's components, each mic reads its own files)",
     parsedBy (setPerMic)},
    {nullptr, "--formats", "LIST",
     "mapping files to write, any of sfz, dspreset, drumgizmo, hydrogen or all,\n"
     "comma-separated (default sfz,dspreset): DrumGizmo's kit goes into\n"
     "drumgizmo/NAME/, Hydrogen's into hydrogen/NAME/ and hydrogen/NAME.h2drumkit",
     parsedBy (parseFormats)},
    {nullptr, "--velocity", "MODE",
     "velocity ranges of the layers: equal (default) splits 1-127 evenly;\n"
     "measured places them on one velocity-to-loudness curve for the whole kit",
     parsedBy (parseVelocity)},
    {nullptr, "--all-takes", nullptr,
     "keep every hit, up to 128 (16 layers x 8 variants), for DrumGizmo,\n"
     "which picks a take by its loudness; overrides --layers and --variants",
     setsFlag (&AutosampleOptions::allTakes)},
    {nullptr, "--json", nullptr, "print one JSON document instead of the listing",
     setsFlag (&AutosampleOptions::json)},
    {"-q", "--quiet", nullptr, "print only errors (and the JSON document with --json)",
     setsFlag (&AutosampleOptions::quiet)},
    {"-h", "--help", nullptr, "show this help", setsFlag (&AutosampleOptions::showHelp)},
    {nullptr, "--version", nullptr, "show the version", setsFlag (&AutosampleOptions::showVersion)},
};

// Names must match in full: there are no abbreviations, and joined short forms such as -qh or
// -oDIR are not found. The pointer returned refers to the static table, so it stays valid.
const OptionSpec* findOption (const juce::String& name)
{
    for (const auto& option : optionTable)
        if (name == option.longName || (option.shortName != nullptr && name == option.shortName))
            return &option;
    return nullptr;
}

// Applies `option` given as `name`, taking its value from `inlineValue` or the next argument. Returns the
// error, empty when it was understood.
juce::String applyOption (const OptionSpec& option, const juce::String& name, const juce::String* inlineValue,
                          const juce::StringArray& args, int& i, AutosampleOptions& options)
{
    const auto& handler = option.handler;
    if (option.argument == nullptr)
    {
        // Refused instead of ignored, so that --json=no does not switch JSON on.
        if (inlineValue != nullptr)
            return name + " takes no value";
        if (handler.flag == nullptr)
            return handler.parse (name, {}, options);
        options.*(handler.flag) = true;
        return {};
    }

    juce::String value;
    // An inline value wins over the next argument. Otherwise the next argument is taken whatever
    // it looks like, so --layers -3 reaches the range check with "-3". Advancing i, which is the
    // caller's loop index, keeps the value from being read again as an option or an input.
    if (inlineValue != nullptr)
        value = *inlineValue;
    else if (i + 1 < args.size())
        value = args[++i];
    else
        return name + " needs a value";

    if (handler.parse != nullptr)
        return handler.parse (name, value, options);
    if (handler.text != nullptr)
    {
        // Trimming is for the test only; the text is stored as typed, with any spaces around it.
        if (value.trim().isEmpty())
            return name + " needs a non-empty value";
        options.*(handler.text) = value;
        return {};
    }
    // Only number options are left here. The target is passed by reference and written only when
    // the value is in range.
    if (!parseWholeNumber (value, handler.minimum, handler.maximum, options.*(handler.number)))
        return name + " must be a whole number from " + juce::String (handler.minimum) + " to " +
               juce::String (handler.maximum) + ", not '" + value + "'";
    return {};
}

juce::String optionHelpLine (const OptionSpec& option)
{
    // Column where the help text starts. The longest entry now is "  -o, --output DIR" with 18
    // characters; padding does not shorten, so a name of more than 22 would push its first help
    // line to the right.
    constexpr int helpColumn = 22;
    juce::String names = "  ";
    if (option.shortName != nullptr)
        names << option.shortName << ", ";
    names << option.longName;
    if (option.argument != nullptr)
        names << " " << option.argument;

    juce::String help = option.help;
    // The default is read from a freshly made AutosampleOptions, so changing it there changes the
    // help as well. For --layers the limits come out as "1-16".
    if (const auto& handler = option.handler; handler.number != nullptr)
        help << handler.minimum << "-" << handler.maximum << " (default "
             << AutosampleOptions{}.*(handler.number) << ")";

    const auto indent = juce::String::repeatedString (" ", helpColumn);
    // Line breaks are indented after the range has been added. The help of --retrigger ends in a
    // break, which puts its range on an indented line of its own.
    return names.paddedRight (' ', helpColumn) + help.replace ("\n", "\n" + indent) + "\n";
}
} // namespace

// On failure error is set and options may be partly filled, so a caller has to look at error
// first. On success the fields that hold the inputs depend on the mode: kitMembers for a kit,
// kitMembers with inputPath for a session, inputPath with inputPaths otherwise.
AutosampleParseResult parseAutosampleArguments (const juce::StringArray& args)
{
    AutosampleParseResult result;
    auto& options = result.options;
    juce::StringArray inputs; // the input file, or with --kit the NAME=FILE pairs
    bool optionsEnded = false;

    // Stores the message and returns a copy of result, so each check below can leave in one
    // statement.
    auto fail = [&result] (const juce::String& message)
    {
        result.error = message;
        return result;
    };

    // applyOption may move i forward by one when an option takes its value from the next argument.
    for (int i = 0; i < args.size(); ++i)
    {
        juce::String arg = args[i];

        // Inputs may stand anywhere among the options. An empty argument counts as an input too,
        // since it does not start with a dash, while a lone "-" goes on to the lookup and is
        // unknown.
        if (optionsEnded || !arg.startsWith ("-"))
        {
            inputs.add (arg);
            continue;
        }

        // Everything after "--" is an input, which is how a file whose name starts with a dash can
        // be given.
        if (arg == "--")
        {
            optionsEnded = true;
            continue;
        }

        // Long options also take their value as --name=value.
        juce::String inlineValue;
        // Needed apart from the text, because --base= gives an empty value, which must be reported
        // as empty and not replaced by the next argument.
        bool hasInlineValue = false;
        // Only the first equals sign splits, so --mics=oh=2 gives the value "oh=2". Short options
        // are not split: -o=DIR is looked up whole and not found.
        if (arg.startsWith ("--") && arg.containsChar ('='))
        {
            inlineValue = arg.fromFirstOccurrenceOf ("=", false, false);
            arg = arg.upToFirstOccurrenceOf ("=", false, false);
            hasInlineValue = true;
        }

        const auto* option = findOption (arg);
        if (option == nullptr)
            return fail ("unknown option " + arg);
        const auto error =
            applyOption (*option, arg, hasInlineValue ? &inlineValue : nullptr, args, i, options);
        if (error.isNotEmpty())
            return fail (error);
    }

    // Asking for help or the version needs no input, so this comes before the checks that demand
    // one. If inputs were given, they are still checked and the flags stay set.
    if ((options.showHelp || options.showVersion) && inputs.isEmpty())
        return result;

    // Done after the loop so that it overrides --layers and --variants wherever they stand on the
    // command line.
    if (options.allTakes)
    {
        options.layers = GridLimits::library.maxLayers;
        options.variants = GridLimits::library.maxVariants;
    }

    if (options.session)
    {
        if (options.kit)
            return fail ("--session and --kit cannot be given together");
        juce::StringArray members, files;
        // An equals sign marks a drum, anything else is the recording: kick=1 snare=2 take.wav
        // gives two members and one file. A recording whose own name contains an equals sign is
        // therefore counted as a drum.
        for (const auto& input : inputs)
            (input.containsChar ('=') ? members : files).add (input);
        if (files.size() != 1)
            return fail ("--session takes one recording and NAME=CHANNELS pairs such as kick=1");
        const auto plan = planKit (members);
        if (!plan.ok())
            return fail (plan.error);
        options.kitMembers = plan.members;
        // inputPaths stays empty in this mode; the single recording is in inputPath only.
        options.inputPath = files[0];
        return result;
    }

    if (options.kit)
    {
        // Every input goes to planKit, including any without an equals sign, and its error is
        // passed on. The files are then held by the members, so inputPath and inputPaths stay
        // unset.
        const auto plan = planKit (inputs);
        if (!plan.ok())
            return fail (plan.error);
        options.kitMembers = plan.members;
        return result;
    }

    if (inputs.isEmpty())
        return fail ("no input file given");
    // An empty string can arrive from a quoted shell variable that is not set; it is refused
    // wherever it stands among several inputs.
    if (inputs.contains (""))
        return fail ("the input file name is empty");
    // The first input is kept in both fields, while inputPaths holds all of them in the order
    // given, which sets the order of their channels.
    options.inputPath = inputs[0];
    options.inputPaths = inputs;
    return result;
}

juce::String autosampleUsage()
{
    juce::String usage =
        "Usage: autosample INPUT [INPUT ...] [options]\n"
        "       autosample --kit NAME=FILE [NAME@KEY=FILE ...] [options]\n"
        "       autosample --session NAME=CHANNELS [NAME@KEY=CHANNELS ...] FILE [options]\n"
        "\n"
        "Finds the hits in a recording (WAV, AIFF, FLAC or Ogg Vorbis, 1-32 channels), cuts each into a\n"
        "take and saves the takes as 24-bit WAV files ordered quietest first: NAME_v01_rr01.wav,\n"
        "NAME_v01_rr02.wav, NAME_v02_rr01.wav, ... and beside them NAME.sfz and NAME.dspreset, which map\n"
        "the layers to velocity ranges and the variants to round-robin, for a sampler to load. The takes\n"
        "fill the layers quietest first, each layer's variants before the next layer. Once every place\n"
        "(layers x variants) holds a take, the rest of the input is not sampled; the listing says where.\n"
        "\n"
        "With --kit, each FILE holds the hits of one drum: its takes go into DIR/NAME/, named as above\n"
        "after NAME, and DIR/KIT.sfz and DIR/KIT.dspreset map every drum to its own key, the open\n"
        "hi-hat cut off by the closed and pedal hi-hat. Usual drum names find their General MIDI key\n"
        "(kick 36, snare 38, hihat-closed 42, hihat-open 46, crash 49, ...); NAME@KEY sets any other.\n"
        "\n"
        "A drum recorded with several mics is one INPUT of up to 32 channels, or several INPUTs of the\n"
        "same rate and length (a DAW's exported tracks), their channels taken in the order given. Every\n"
        "take holds every channel, cut at the same frames. With --kit, a drum named more than once\n"
        "(kick=kick-in.wav kick=oh.wav) is one session of those files.\n"
        "\n"
        "Options:\n";
    // The option list comes from the table, so a new row appears without a change here; the prose
    // around it is fixed text and has to be edited by hand.
    for (const auto& option : optionTable)
        usage << optionHelpLine (option);
    // AutosampleKitReport::exitCode casts the enum straight to a number, so these figures must
    // stay in step with the values of AutosampleExit.
    return usage +
           "\n"
           "Exit status: 0 files written, 1 no take found (with --kit: in any recording), 2 bad usage or\n"
           "unreadable input, 3 a file could not be written.\n";
}

juce::String autosampleVersionLine()
{
    // Starting from a juce::String makes + join text; two plain character pointers could not be
    // added.
    return juce::String ("autosample ") + VANTREEL_VERSION_STRING + "\n";
}
