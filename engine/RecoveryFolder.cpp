/*
 * Stores takes in a folder and reads them back, accepting from the disk only what passes its
 * checks. On the way out, writeTake encodes one take as a WAV and fills the Entry that
 * writeManifest then lists, so the take must be written first. On the way back, readManifest turns
 * the XML into checked Entries, and loadTakes keeps a take only if its file's size, checksum and
 * shape agree with its Entry. No state is kept between calls: the manifest and the number of the
 * last file name belong to the caller.
 */
#include "RecoveryFolder.h"

#include "KeptTake.h"
#include "ReplaceFile.h"
#include "StoredNames.h"
#include "WavBytes.h"
#include "XmlInputCheck.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstring>

namespace RecoveryFolder
{
const char* const manifestFileName = StoredNames::RecoveryManifest::fileName;

namespace
{
namespace Names = StoredNames::RecoveryManifest;
constexpr int takeFilePrefixLength = (int)std::char_traits<char>::length (Names::takeFilePrefix);
constexpr int manifestVersion = 1;
// A manifest of twelve takes is a few kilobytes.
constexpr juce::int64 largestManifest = 1 << 20;
// Serves both for encoding a take and for the size readTake expects of its file, so writer and
// reader stay in step.
constexpr int floatBits = 32;

// Levels travel as the bits of their float, so that a take comes back with exactly the loudness it was
// dealt by (decimal text read back by JUCE's parser need not give the same float everywhere).
juce::String floatBitsText (float v)
{
    juce::uint32 bits;
    std::memcpy (&bits, &v, sizeof (bits));
    // The bits are unsigned, so widening them adds no sign digits: -1.0f gives "bf800000", and
    // 0.0f is padded from "0" to "00000000", the eight digits floatFromBitsText insists on.
    return juce::String::toHexString ((juce::int64)bits).paddedLeft ('0', 8);
}

std::optional<float> floatFromBitsText (const juce::String& text)
{
    // Only the exact form floatBitsText writes is accepted. Any eight such digits pass, including
    // the patterns of NaN and infinity, so the caller still has to judge the value itself.
    if (text.length() != 8 || !text.containsOnly ("0123456789abcdef"))
        return std::nullopt;
    const auto bits = (juce::uint32)text.getHexValue32();
    float v;
    std::memcpy (&v, &bits, sizeof (v));
    return v;
}

std::optional<juce::int64> checksumFromText (const juce::String& text)
{
    // A negative checksum already fills sixteen hex digits when written, and a smaller positive
    // one is padded to them, so any other length means the text was altered.
    if (text.length() != 16 || !text.containsOnly ("0123456789abcdef"))
        return std::nullopt;
    return text.getHexValue64();
}

juce::File takeFile (const juce::File& folder, const juce::String& name)
{
    return folder.getChildFile (name);
}

// Turns one manifest element into an Entry without touching the take's file; whether that file
// matches is found out later, in readTake.
std::optional<Entry> readEntry (const juce::XmlElement& e)
{
    Entry entry;
    entry.fileName = e.getStringAttribute (Names::file);
    // A missing number becomes -1, which the test below refuses, while 0 stays valid as the first
    // in arrival order.
    entry.sequence = e.getIntAttribute (Names::sequence, -1);
    const auto peak = floatFromBitsText (e.getStringAttribute (Names::peakBits));
    const auto rms = floatFromBitsText (e.getStringAttribute (Names::rmsBits));
    const auto sum = checksumFromText (e.getStringAttribute (Names::checksum));
    const auto rate = e.getStringAttribute (Names::sampleRate);
    entry.sampleRate = isNumberJuceCanRead (rate.toRawUTF8()) ? rate.getDoubleValue() : 0.0;
    entry.channels = e.getIntAttribute (Names::channels);
    entry.frames = e.getIntAttribute (Names::frames);
    // The pointers are tested before they are dereferenced in the next lines, so that order must
    // stay. The file name test also keeps a path out of the manifest from reaching getChildFile.
    if (!isTakeFileName (entry.fileName) || entry.sequence < 0 || !peak || !rms || !sum ||
        !KeptTake::plausibleLevel (*peak) || !KeptTake::plausibleLevel (*rms) ||
        !KeptTake::plausibleShape (entry.sampleRate, entry.channels, entry.frames))
        return std::nullopt;
    entry.peak = *peak;
    entry.rms = *rms;
    entry.checksum = *sum;
    return entry;
}

bool readTake (const juce::File& folder, const Entry& entry, Take& take)
{
    const auto file = takeFile (folder, entry.fileName);
    // A whole file is its samples and a header of a few dozen bytes; anything far larger is not ours.
    const auto expectedData = (juce::int64)entry.channels * entry.frames * (floatBits / 8);
    // The size is checked before loading, so that an oversized file never gets into memory. For 2
    // channels of 48000 frames the samples take 384000 bytes, and sizes from there to 388096 go on
    // to the checksum.
    if (file.getSize() < expectedData || file.getSize() > expectedData + 4096)
        return false;
    juce::MemoryBlock bytes;
    // The checksum covers the whole file, header included, as writeTake computed it.
    if (!file.loadFileAsData (bytes) ||
        KeptTake::checksum (bytes.getData(), bytes.getSize()) != entry.checksum)
        return false;

    juce::WavAudioFormat wav;
    // The stream reads straight from `bytes` without copying, so `bytes` must outlive the reader;
    // being declared first, it does. The reader owns the stream, and the last argument has the
    // stream deleted if no reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new juce::MemoryInputStream (bytes, false), true));
    if (reader == nullptr || !reader->usesFloatingPointData || (int)reader->numChannels != entry.channels ||
        reader->lengthInSamples != entry.frames || reader->sampleRate != entry.sampleRate)
        return false;
    take.audio.setSize (entry.channels, entry.frames);
    if (!reader->read (&take.audio, 0, entry.frames, 0, true, entry.channels > 1))
        return false;
    // Peak and RMS come from the manifest and are not measured again, so the take keeps the exact
    // values it was stored with.
    take.peak = entry.peak;
    take.rms = entry.rms;
    take.sampleRate = entry.sampleRate;
    take.sequence = entry.sequence;
    return true;
}
} // namespace

bool isTakeFileName (const juce::String& name)
{
    if (!name.startsWith (Names::takeFilePrefix) || !name.endsWith (".wav"))
        return false;
    // What lies between the prefix and the four characters of ".wav" must be one to nine digits,
    // which always fit an int. "take-12.wav" passes; "take-.wav" and "take-1a.wav" do not.
    const auto number = name.substring (takeFilePrefixLength, name.length() - 4);
    return number.isNotEmpty() && number.length() <= 9 && number.containsOnly ("0123456789");
}

bool writeTake (const juce::File& folder, const juce::String& fileName, const Take& take, Entry& entry)
{
    const auto bytes = makeWavBytes (take.audio, take.sampleRate, floatBits);
    if (bytes.isEmpty() ||
        !writeFileReplacing (takeFile (folder, fileName), bytes.getData(), bytes.getSize()))
        return false;
    // The entry is filled only once the file is in place, so after a failure it still holds what
    // the caller passed in.
    entry.fileName = fileName;
    entry.sequence = take.sequence;
    entry.peak = take.peak;
    entry.rms = take.rms;
    entry.sampleRate = take.sampleRate;
    entry.channels = take.audio.getNumChannels();
    entry.frames = take.audio.getNumSamples();
    entry.checksum = KeptTake::checksum (bytes.getData(), bytes.getSize());
    return true;
}

bool writeManifest (const juce::File& folder, const Manifest& manifest)
{
    juce::XmlElement xml (Names::tag);
    xml.setAttribute (Names::version, manifestVersion);
    xml.setAttribute (Names::layers, manifest.settings.layers);
    xml.setAttribute (Names::variants, manifest.settings.variants);
    xml.setAttribute (Names::retriggerMs, manifest.settings.retriggerMs);
    for (const auto& entry : manifest.takes)
    {
        auto* e = xml.createNewChildElement (Names::takeTag);
        e->setAttribute (Names::file, entry.fileName);
        e->setAttribute (Names::sequence, entry.sequence);
        e->setAttribute (Names::peakBits, floatBitsText (entry.peak));
        e->setAttribute (Names::rmsBits, floatBitsText (entry.rms));
        e->setAttribute (Names::sampleRate, entry.sampleRate);
        e->setAttribute (Names::channels, entry.channels);
        e->setAttribute (Names::frames, entry.frames);
        e->setAttribute (Names::checksum, juce::String::toHexString (entry.checksum).paddedLeft ('0', 16));
    }
    const auto text = xml.toString();
    // The byte count leaves out the terminating zero, which matters because readManifest refuses a
    // file with a zero byte in it.
    return writeFileReplacing (folder.getChildFile (manifestFileName), text.toRawUTF8(),
                               text.getNumBytesAsUTF8());
}

std::optional<Manifest> readManifest (const juce::File& folder)
{
    const auto file = folder.getChildFile (manifestFileName);
    juce::MemoryBlock data;
    // The size limit comes first, so a huge file is turned away unread. A missing file fails in
    // the load.
    if (file.getSize() > largestManifest || !file.loadFileAsData (data) || data.isEmpty())
        return std::nullopt;
    const auto* bytes = static_cast<const char*> (data.getData());
    if (std::memchr (bytes, 0, data.getSize()) != nullptr || !isXmlJuceCanRead (bytes, data.getSize()))
        return std::nullopt;
    const auto xml = juce::parseXML (juce::String::fromUTF8 (bytes, (int)data.getSize()));
    // A manifest without a version reads as 0 and is refused like one of another version.
    if (xml == nullptr || !xml->hasTagName (Names::tag) ||
        xml->getIntAttribute (Names::version) != manifestVersion)
        return std::nullopt;

    Manifest manifest;
    // Settings out of range are pulled to the nearest limit instead of costing the user the takes
    // listed below them.
    manifest.settings.layers =
        GridLimits::clampLayers (xml->getIntAttribute (Names::layers, GridLimits::defaultLayers));
    manifest.settings.variants =
        GridLimits::clampVariants (xml->getIntAttribute (Names::variants, GridLimits::defaultVariants));
    manifest.settings.retriggerMs = GridLimits::clampRetriggerMs (
        xml->getIntAttribute (Names::retriggerMs, GridLimits::defaultRetriggerMs));
    for (auto* e : xml->getChildWithTagNameIterator (Names::takeTag))
    {
        // The limit counts accepted entries, in the order of the file and before the sort, so bad
        // or repeated ones do not use up places.
        if ((int)manifest.takes.size() >= GridLimits::maxTakes)
            break;
        const auto entry = readEntry (*e);
        // The first entry with a given file or sequence wins. Otherwise one file could fill two
        // places in the grid, or two takes could claim the same place in the arrival order.
        const bool repeated = entry && std::any_of (manifest.takes.begin(), manifest.takes.end(),
                                                    [&] (const Entry& other) {
                                                        return other.fileName == entry->fileName ||
                                                               other.sequence == entry->sequence;
                                                    });
        if (entry && !repeated)
            manifest.takes.push_back (*entry);
    }
    // Sequences are unique by now, so the result does not depend on how the sort treats equals.
    std::sort (manifest.takes.begin(), manifest.takes.end(),
               [] (const Entry& a, const Entry& b) { return a.sequence < b.sequence; });
    return manifest;
}

// Both lists grow together, so takes[i] was read from entries[i] even when takes in between were
// dropped.
Loaded loadTakes (const juce::File& folder, const Manifest& manifest)
{
    Loaded loaded;
    for (const auto& entry : manifest.takes)
    {
        Take take;
        if (readTake (folder, entry, take))
        {
            loaded.takes.push_back (std::move (take));
            loaded.entries.push_back (entry);
        }
    }
    return loaded;
}

// Goes on from the larger of `lastNumber` and the highest number in the folder: with 7 passed in
// and take-3.wav and take-12.wav present, it returns take-13.wav and leaves 13 in `lastNumber`.
// Keep passing the same variable, or the number of a deleted file can come round again.
juce::String newTakeFileName (const juce::File& folder, juce::int64& lastNumber)
{
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
    {
        // Hidden temporaries (".take-12_temp3f2a.wav") count too: their name is about to be taken.
        auto name = entry.getFile().getFileName();
        if (name.startsWithChar ('.'))
            name = name.substring (1).upToFirstOccurrenceOf ("_temp", false, false) + ".wav";
        if (isTakeFileName (name))
            lastNumber = std::max (
                lastNumber, name.substring (takeFilePrefixLength, name.length() - 4).getLargeIntValue());
    }
    return Names::takeFilePrefix + juce::String (++lastNumber) + ".wav";
}

// Call this only after the manifest passed in is on disk and no write is under way: a take not yet
// listed and a temporary still being filled are deleted too. An empty manifest removes every take
// file.
void removeUnlisted (const juce::File& folder, const Manifest& manifest)
{
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
    {
        // Only what this folder's writer makes: take files and the hidden temporaries of takes and of the
        // manifest.
        const auto name = entry.getFile().getFileName();
        // The manifest itself matches neither test, so it stays, as do files of other kinds.
        const bool ours = isTakeFileName (name) || name.startsWith (".take");
        const bool listed = std::any_of (manifest.takes.begin(), manifest.takes.end(),
                                         [&] (const Entry& e) { return e.fileName == name; });
        if (ours && !listed)
            entry.getFile().deleteFile();
    }
}
} // namespace RecoveryFolder
