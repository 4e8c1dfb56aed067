// autosample: runs the capture engine over a recording and saves the takes it finds.
#include "AutosampleKit.h"
#include "AutosampleOptions.h"
#include "AutosampleRun.h"
#include "AutosampleSession.h"
#include "Utf8Check.h"

#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstring>
#include <iostream>

#if JUCE_WINDOWS
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <io.h>
#include <windows.h>
#include <shellapi.h>
#else
#include <unistd.h>
#endif

namespace
{
// Decides whether progress may be drawn: the carriage returns it relies on make sense on a
// terminal, not in a redirected log.
bool stderrIsTerminal()
{
#if JUCE_WINDOWS
    return _isatty (_fileno (stderr)) != 0;
#else
    return isatty (STDERR_FILENO) != 0;
#endif
}

// Redraws one line in place: the carriage return goes back to its start and no newline follows.
// Written to stderr, it stays out of the report on stdout.
void printProgress (double fraction)
{
    std::cerr << "\rautosample: " << juce::roundToInt (fraction * 100.0) << " %" << std::flush;
}

// Twenty spaces cover the longest line printProgress draws, "autosample: 100 %" at 17 characters;
// the second return puts the next message at the start of the line.
void clearProgressLine()
{
    std::cerr << "\r                    \r" << std::flush;
}

int runKit (const AutosampleOptions& options, bool showProgress)
{
    // The member whose progress is on screen, empty until something is drawn. The callback holds
    // it by reference, so it must outlive the run.
    juce::String shownFor;
    AutosampleKitProgress progress;
    if (showProgress)
        progress = [&shownFor] (const KitMember& member, double fraction)
        {
            // A shorter name would leave the tail of the previous member's line behind, so that
            // line is blanked first. The text around a name takes at most 18 characters, within
            // the 20 added here.
            if (shownFor.isNotEmpty() && shownFor != member.name)
                std::cerr << "\r" << juce::String::repeatedString (" ", shownFor.length() + 20) << "\r";
            std::cerr << "\rautosample: " << member.name << " " << juce::roundToInt (fraction * 100.0) << " %"
                      << std::flush;
            shownFor = member.name;
        };

    // A session gets no progress callback, so shownFor stays empty and nothing is erased
    // afterwards.
    const auto report = options.session
                            ? runAutosampleSession (options, juce::File::getCurrentWorkingDirectory())
                            : runAutosampleKit (options, juce::File::getCurrentWorkingDirectory(), progress);
    if (shownFor.isNotEmpty())
        std::cerr << "\r" << juce::String::repeatedString (" ", shownFor.length() + 20) << "\r" << std::flush;

    // An error of the whole run returns before the report is printed, even when options.json is
    // set.
    if (report.error.isNotEmpty())
    {
        std::cerr << "autosample: " << report.error << std::endl;
        return report.exitCode();
    }
    // An instrument without written files, like a mapping error below, adds a line to stderr but
    // does not hold back the report.
    for (const auto& instrument : report.instruments)
        if (instrument.run.exit != AutosampleExit::filesWritten)
            std::cerr << "autosample: " << kitInstrumentSummary (instrument) << std::endl;
    if (report.mappingError.isNotEmpty())
        std::cerr << "autosample: " << report.mappingError << std::endl;

    if (options.json)
        std::cout << juce::JSON::toString (autosampleKitReportToJson (report)) << std::endl;
    else if (!options.quiet)
        std::cout << formatAutosampleKitText (report) << std::flush;
    return report.exitCode();
}

// Returns the arguments without the program name. On Windows, argc and argv serve only as the
// fallback when the wide command line cannot be split.
juce::StringArray commandLineArguments (int argc, char* argv[])
{
    juce::StringArray args;
#if JUCE_WINDOWS
    // Windows hands main() its arguments in the ANSI code page, which cannot hold every file name (nor
    // is it UTF-8); the UTF-16 command line holds them all.
    int count = 0;
    if (auto** wide = CommandLineToArgvW (GetCommandLineW(), &count))
    {
        for (int i = 1; i < count; ++i)
            args.add (juce::String (wide[i]));
        // The array and its strings are one allocation that the caller must free; each
        // juce::String already has its own copy.
        LocalFree (wide);
        return args;
    }
#endif
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));
    return args;
}
} // namespace

int main (int argc, char* argv[])
{
#if !JUCE_WINDOWS
    // A Linux command line can hold any bytes, and JUCE's strings read past a broken UTF-8 sequence.
    for (int i = 1; i < argc; ++i)
    {
        if (!isWellFormedUtf8 (argv[i], std::strlen (argv[i])))
        {
            std::cerr << "autosample: argument " << i << " is not UTF-8 text (see autosample --help)" << std::endl;
            return static_cast<int> (AutosampleExit::badInput);
        }
    }
#endif
    const auto args = commandLineArguments (argc, argv);
    const auto parsed = parseAutosampleArguments (args);
    if (!parsed.ok())
    {
        std::cerr << "autosample: " << parsed.error << " (see autosample --help)" << std::endl;
        return static_cast<int> (AutosampleExit::badInput);
    }
    const auto& options = parsed.options;
    // Help wins over the version when both are asked for, and neither opens a recording.
    if (options.showHelp)
    {
        std::cout << autosampleUsage() << std::flush;
        return 0;
    }
    if (options.showVersion)
    {
        std::cout << autosampleVersionLine() << std::flush;
        return 0;
    }

    const bool showProgress = !options.quiet && stderrIsTerminal();
    if (options.kit || options.session)
        return runKit (options, showProgress);

    // Set by the first callback, so a run that ends before reporting progress has no line to
    // erase.
    bool progressShown = false;
    AutosampleProgress progress;
    if (showProgress)
        progress = [&progressShown] (double fraction)
        {
            printProgress (fraction);
            progressShown = true;
        };

    const auto report = runAutosample (options, juce::File::getCurrentWorkingDirectory(), progress);
    if (progressShown)
        clearProgressLine();

    if (report.error.isNotEmpty())
        std::cerr << "autosample: " << report.error << std::endl;
    else if (report.exit == AutosampleExit::noTake)
        std::cerr << "autosample: " << options.inputPath << ": no take found" << std::endl;

    // A document is printed whenever the input could be read, so a caller always gets the grid and the
    // message, whether the save worked or not.
    if (options.json && report.inputWasRead())
        std::cout << juce::JSON::toString (autosampleReportToJson (report)) << std::endl;
    else if (!options.quiet && !report.takes.isEmpty())
        std::cout << formatAutosampleText (report) << std::flush;

    return report.exitCode();
}
