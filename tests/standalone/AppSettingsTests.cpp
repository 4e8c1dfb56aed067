// The settings file as the app finds it at start.
#include "AppSettings.h"

#include <gtest/gtest.h>

#include <cstring>

TEST (AppSettings, AFileJuceCannotReadSafelyIsSetAsideAndAReadableOneStays)
{
    const auto folder = juce::File::createTempFile ("settings");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto file = folder.getChildFile ("Vantreel Sampler Rado.settings");
    // With a state block as JUCE encodes it, of a size whose last characters hold a partial byte.
    juce::MemoryBlock state ("TOLMAR", 6);
    state.append ("\x01", 1);
    const auto good = R"(<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="windowX" val="12"/>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioDeviceRate="48000.0"/>
  </VALUE>
  <VALUE name="filterState" val=")" +
                      state.toBase64Encoding() + R"("/>
</PROPERTIES>
)";

    // Found by fuzzing: a file cut inside a UTF-8 sequence, which JUCE's XML parser reads past, and one
    // on which it loops for ever. Stray NUL bytes and a file far larger than any the app writes go aside
    // too.
    const auto text = [] (const char* t) { return juce::MemoryBlock (t, std::strlen (t)); };
    juce::MemoryBlock cutInASequence (good.toRawUTF8(), good.getNumBytesAsUTF8());
    cutInASequence.append ("\xd9", 1);
    const std::vector<juce::MemoryBlock> unreadable{
        cutInASequence,
        juce::MemoryBlock ("<PROPERTIES>\0</PROPERTIES>", 26),
        // A comment followed by text inside an element: JUCE's parser loops for ever on it.
        juce::MemoryBlock ("<PROPERTIES><!--c-->x</PROPERTIES>", 34),
        // Text beside an element inside a value: JUCE's reader crashed writing it back to one line.
        juce::MemoryBlock ("<PROPERTIES><VALUE name=\"a\"><A>t<B><C/></B></A></VALUE></PROPERTIES>", 68),
        // An unknown entity is parsed again as XML, and a character reference left open there reads past
        // the end of the entity's text.
        juce::MemoryBlock ("<PROPERTIES><A>&<B>&#x;</A></PROPERTIES>", 40),
        // Nesting deep enough to overflow the parser's stack.
        juce::MemoryBlock (juce::String::repeatedString ("<a>", 50000).toRawUTF8(), 150000),
        juce::MemoryBlock (2 << 20, true),
        // The plug-in's state with a size JUCE's base64 decoder would allocate without looking at it:
        // negative (nearly all of memory) and far more than its characters hold.
        text (R"(<PROPERTIES><VALUE name="filterState" val="-75.VMjUgLD"/></PROPERTIES>)"),
        text (R"(<PROPERTIES><VALUE name="filterState" val="2000000000.VMjUgLD"/></PROPERTIES>)"),
        // A sample rate whose exponent overflows JUCE's number parser.
        text (
            R"(<PROPERTIES><VALUE name="audioSetup"><DEVICESETUP deviceType="JACK" audioDeviceRate="48E0000000003709551615"/></VALUE></PROPERTIES>)"),
    };
    for (const auto& bytes : unreadable)
    {
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        const auto aside = setAsideUnreadableSettings (file);
        EXPECT_FALSE (file.exists());
        juce::MemoryBlock kept;
        ASSERT_TRUE (aside.loadFileAsData (kept)) << "the user's file is kept";
        EXPECT_EQ (kept, bytes);
    }

    ASSERT_TRUE (file.replaceWithText (good));
    const auto written = file.loadFileAsString();
    EXPECT_EQ (setAsideUnreadableSettings (file), juce::File());
    EXPECT_EQ (file.loadFileAsString(), written);
    juce::PropertiesFile settings (file, appSettingsOptions());
    EXPECT_EQ (settings.getIntValue ("windowX"), 12);

    // Whatever JUCE escapes when it writes a value (entities, character references) is read back.
    const auto awkward = juce::String::fromUTF8 ("Drums & Toms <new> \"a\" 'b'\nline\ttab \x01 caf\xc3\xa9");
    settings.setValue ("lastFolder", awkward);
    ASSERT_TRUE (settings.save());
    EXPECT_TRUE (file.loadFileAsString().contains ("&amp;"));
    EXPECT_EQ (setAsideUnreadableSettings (file), juce::File());
    EXPECT_EQ (juce::PropertiesFile (file, appSettingsOptions()).getValue ("lastFolder"), awkward);
    folder.deleteRecursively();
}
