// Base names as typed by a user, made into names that stay inside the folder on every desktop.
#include "BaseName.h"

#include <gtest/gtest.h>

TEST (BaseName, OnlyWhatWouldMisdirectHideOrLoseAFileIsChanged)
{
    const struct
    {
        const char* typed;
        const char* legal;
    } cases[] = {
        {"Snare 14x6 (rim)", "Snare 14x6 (rim)"},
        {"caf\xc3\xa9 \xe5\xa4\xaa\xe9\xbc\x93", "caf\xc3\xa9 \xe5\xa4\xaa\xe9\xbc\x93"},
        {"a/b\\c:d", "abcd"},
        {"...", "autosample"},
        {" . . ", "autosample"},
        {"\x01\x1f\x7f", "autosample"},
        {"LPT1.wav", "LPT1_.wav"},
        {"conin$", "conin$_"},
        {"COM10", "COM10"},
        {"console", "console"},
        {"CON.", "CON_"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (makeLegalBaseName (juce::String::fromUTF8 (c.typed)), juce::String::fromUTF8 (c.legal))
            << c.typed;
}

TEST (BaseName, EveryNameWindowsKeepsForADeviceGetsAnUnderscoreInAnyCaseAndWithAnyExtension)
{
    // The superscript digits count as digits to Windows: "COM¹" is the first serial port.
    juce::StringArray devices{"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const auto* port : {"COM", "LPT"})
    {
        for (int digit = 0; digit <= 9; ++digit)
            devices.add (port + juce::String (digit));
        for (const auto* superscript : {"\xc2\xb9", "\xc2\xb2", "\xc2\xb3"})
            devices.add (port + juce::String::fromUTF8 (superscript));
    }
    const auto mixedCase = [] (const juce::String& s)
    {
        juce::String mixed;
        for (int i = 0; i < s.length(); ++i)
            mixed << juce::String::charToString (i % 2 == 0 ? s[i]
                                                            : juce::CharacterFunctions::toLowerCase (s[i]));
        return mixed;
    };
    for (const auto& device : devices)
        for (const auto& stem : {device, device.toLowerCase(), mixedCase (device)})
            for (const auto* extension : {"", ".sfz", ".tar.gz", " .wav"})
                EXPECT_EQ (makeLegalBaseName (stem + extension), stem + "_" + extension);

    // Names that only look like one stay as they are.
    for (const auto* free : {"COM10", "LPT", "COM\xe2\x81\xb4", "NULL", "CONOUT", "PRN-kit", "AUX1"})
        EXPECT_EQ (makeLegalBaseName (juce::String::fromUTF8 (free)), juce::String::fromUTF8 (free));
}

TEST (BaseName, WhatIsNoCharacterIsLeftOut)
{
    // Windows hands over UTF-16, where a lone surrogate can stand; JUCE decodes stray bytes to values
    // beyond Unicode. Neither can be written as a file name.
    const auto typed = "kit" + juce::String::charToString ((juce::juce_wchar)0xd800) + "s" +
                       juce::String::charToString ((juce::juce_wchar)0x110000);
    EXPECT_EQ (makeLegalBaseName (typed), "kits");
}

TEST (BaseName, LongNamesLeaveRoomForTheLongestFileNameAndKeepWholeCharacters)
{
    // 150 four-byte characters: 600 bytes, far past what a file system takes.
    juce::String longName;
    for (int i = 0; i < 150; ++i)
        longName << juce::String::fromUTF8 ("\xf0\x9f\xa5\x81");
    for (const auto& typed : {longName, juce::String::repeatedString ("k", 400)})
    {
        const auto legal = makeLegalBaseName (typed);
        EXPECT_TRUE (legal.isNotEmpty());
        EXPECT_LE ((legal + "_v16_rr16.wav").getNumBytesAsUTF8(), 255u);
        EXPECT_LE ((legal + ".dspreset").getNumBytesAsUTF8(), 255u);
        EXPECT_TRUE (typed.startsWith (legal)) << "cut in the middle of a character";
    }

    // Found by fuzzing: a reserved name long enough that JUCE's own length rule cut the second pass.
    const auto reservedAndLong = "NUL.tt" + juce::String::repeatedString ("c", 150);
    const auto legal = makeLegalBaseName (reservedAndLong);
    EXPECT_TRUE (legal.startsWith ("NUL_.tt"));
    EXPECT_EQ (makeLegalBaseName (legal), legal) << "a legal name stays as it is";
}
