#include "AutosampleOptions.h"

namespace
{
// Accepts plain decimal digits only, so that "12ms", "-3", "1e3" or "0x10" are refused instead of being
// half-read the way juce::String::getIntValue would.
bool parseWholeNumber (const juce::String& text, int minimum, int maximum, int& result)
{
    if (text.isEmpty() || text.length() > 9 || !text.containsOnly ("0123456789"))
        return false;
    const int value = text.getIntValue();
    if (value < minimum || value > maximum)
        return false;
    result = value;
    return true;
}

struct NumericOption
{
    const char* longName;
    int minimum;
    int maximum;
    int AutosampleOptions::*field;
};

const NumericOption numericOptions[] = {
    {"--layers", 1, GridLimits::library.maxRows, &AutosampleOptions::layers},
    {"--variants", 1, GridLimits::library.maxColumns, &AutosampleOptions::variants},
    {"--retrigger", AutosampleOptions::kMinRetriggerMs, AutosampleOptions::kMaxRetriggerMs,
     &AutosampleOptions::retriggerMs},
    {"--block", 1, AutosampleOptions::kMaxBlockFrames, &AutosampleOptions::blockFrames},
};
} // namespace

AutosampleParseResult parseAutosampleArguments (const juce::StringArray& args)
{
    AutosampleParseResult result;
    auto& options = result.options;
    juce::StringArray inputs; // the input file, or with --kit the NAME=FILE pairs
    bool optionsEnded = false;

    auto fail = [&result] (const juce::String& message)
    {
        result.error = message;
        return result;
    };

    for (int i = 0; i < args.size(); ++i)
    {
        juce::String arg = args[i];

        if (optionsEnded || !arg.startsWith ("-"))
        {
            inputs.add (arg);
            continue;
        }

        if (arg == "--")
        {
            optionsEnded = true;
            continue;
        }

        // Long options also take their value as --name=value.
        juce::String inlineValue;
        bool hasInlineValue = false;
        if (arg.startsWith ("--") && arg.containsChar ('='))
        {
            inlineValue = arg.fromFirstOccurrenceOf ("=", false, false);
            arg = arg.upToFirstOccurrenceOf ("=", false, false);
            hasInlineValue = true;
        }

        auto takesNoValue = [&] { return !hasInlineValue; };
        auto nextValue = [&] (juce::String& value) -> bool
        {
            if (hasInlineValue)
            {
                value = inlineValue;
                return true;
            }
            if (i + 1 >= args.size())
                return false;
            value = args[++i];
            return true;
        };

        if (arg == "-h" || arg == "--help")
        {
            if (!takesNoValue())
                return fail (arg + " takes no value");
            options.showHelp = true;
            continue;
        }
        if (arg == "--version")
        {
            if (!takesNoValue())
                return fail (arg + " takes no value");
            options.showVersion = true;
            continue;
        }
        if (arg == "--kit")
        {
            if (!takesNoValue())
                return fail (arg + " takes no value");
            options.kit = true;
            continue;
        }
        if (arg == "--json")
        {
            if (!takesNoValue())
                return fail (arg + " takes no value");
            options.json = true;
            continue;
        }
        if (arg == "-q" || arg == "--quiet")
        {
            if (!takesNoValue())
                return fail (arg + " takes no value");
            options.quiet = true;
            continue;
        }
        if (arg == "-o" || arg == "--output" || arg == "--base")
        {
            juce::String value;
            if (!nextValue (value))
                return fail (arg + " needs a value");
            if (value.trim().isEmpty())
                return fail (arg + " needs a non-empty value");
            (arg == "--base" ? options.baseName : options.outputFolder) = value;
            continue;
        }

        juce::String micError;
        if (parseMicOption (arg, hasInlineValue, nextValue, options.micOptions, micError))
        {
            if (micError.isNotEmpty())
                return fail (micError);
            continue;
        }

        bool matched = false;
        for (const auto& numeric : numericOptions)
        {
            if (arg != numeric.longName)
                continue;
            matched = true;
            juce::String value;
            if (!nextValue (value))
                return fail (arg + " needs a value");
            if (!parseWholeNumber (value, numeric.minimum, numeric.maximum, options.*(numeric.field)))
                return fail (arg + " must be a whole number from " + juce::String (numeric.minimum) + " to " +
                             juce::String (numeric.maximum) + ", not '" + value + "'");
        }
        if (!matched)
            return fail ("unknown option " + arg);
    }

    if ((options.showHelp || options.showVersion) && inputs.isEmpty())
        return result;

    if (options.kit)
    {
        const auto plan = planKit (inputs);
        if (!plan.ok())
            return fail (plan.error);
        options.kitMembers = plan.members;
        return result;
    }

    if (inputs.isEmpty())
        return fail ("no input file given");
    if (inputs.contains (""))
        return fail ("the input file name is empty");
    options.inputPath = inputs[0];
    options.inputPaths = inputs;
    return result;
}

juce::String autosampleUsage()
{
    const juce::String layers (GridLimits::library.maxRows), variants (GridLimits::library.maxColumns);
    return "Usage: autosample INPUT [INPUT ...] [options]\n"
           "       autosample --kit NAME=FILE [NAME@KEY=FILE ...] [options]\n"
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
           "Options:\n"
           "  -o, --output DIR    folder for the WAV files (default: the current folder)\n"
           "  --base NAME         file name prefix (default: the input's name without extension);\n"
           "                      with --kit the kit's name KIT (default: the output folder's name)\n"
           "  --kit               sample a drum kit from NAME=FILE pairs, one recording per drum\n"
           "  --layers N          velocity layers, 1-" +
           layers + " (default " + juce::String (GridLimits::defaultRows) +
           ")\n"
           "  --variants N        round-robin variants per layer, 1-" +
           variants + " (default " + juce::String (GridLimits::defaultColumns) +
           ")\n"
           "  --retrigger MS      shortest time from a hit to the next one that starts a new take,\n"
           "                      20-500 (default 70)\n"
           "  --block FRAMES      processing block size, 1-65536 (default 512)\n"
           "  --mics NAMES        a name per mic, a mic being one channel or a stereo pair (NAME=2):\n"
           "                      kick-in,snare,oh=2 (default: each of several INPUTs is a mic named\n"
           "                      after its file, otherwise ch1, ch2, ...)\n"
           "  --detect LIST       the channels (numbers from 1, ranges such as 3-4, or mic names) that\n"
           "                      start and end takes and measure their loudness (default: all)\n"
           "  --per-mic           one mono or stereo file per mic per take, NAME_v01_rr01_MIC.wav, each\n"
           "                      mic a group on its own output in the mapping files\n"
           "  --json              print one JSON document instead of the listing\n"
           "  -q, --quiet         print only errors (and the JSON document with --json)\n"
           "  -h, --help          show this help\n"
           "  --version           show the version\n"
           "\n"
           "Exit status: 0 files written, 1 no take found (with --kit: in any recording), 2 bad usage or\n"
           "unreadable input, 3 a file could not be written.\n";
}

juce::String autosampleVersionLine()
{
    return juce::String ("autosample ") + VANTREEL_VERSION_STRING + "\n";
}
