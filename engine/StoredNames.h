#pragma once

// Every name this program writes into a file or a saved state and reads back, listed once. They are kept
// exactly as stored files and hosts' projects already have them: change none, or what was saved before
// no longer loads. Some say rows and columns where the code says layers and variants (and not the same
// way round in both places); the names of the constants say what each one holds.
namespace StoredNames
{
// The plug-in's saved state (StateBlock): one XML element in JUCE's binary block. On screen layers run
// across and variants down, hence "columns" for layers.
namespace PluginState
{
constexpr const char* tag = "TOLMAR_AUTOSAMPLER_STATE";
constexpr const char* layers = "columns";
constexpr const char* variants = "rows";
constexpr const char* retriggerMs = "retriggerMs";
} // namespace PluginState

// The take block after the state's XML (TakeArchive) is binary and names no field; it starts with these
// four bytes.
namespace TakeArchiveBlock
{
constexpr char magic[4] = {'V', 'S', 'R', 'T'};
} // namespace TakeArchiveBlock

// The app's folder of takes kept between runs (RecoveryFolder): its list of takes and their files.
namespace RecoveryManifest
{
constexpr const char* fileName = "takes.xml";
constexpr const char* tag = "VANTREEL_KEPT_TAKES";
constexpr const char* version = "version";
constexpr const char* layers = "rows";
constexpr const char* variants = "columns";
constexpr const char* retriggerMs = "retriggerMs";

constexpr const char* takeTag = "TAKE";
constexpr const char* file = "file";
constexpr const char* sequence = "sequence";
constexpr const char* peakBits = "peakBits";
constexpr const char* rmsBits = "rmsBits";
constexpr const char* sampleRate = "sampleRate";
constexpr const char* channels = "channels";
constexpr const char* frames = "frames";
constexpr const char* checksum = "checksum";

constexpr const char* takeFilePrefix = "take-"; // "take-<number>.wav"
} // namespace RecoveryManifest

// The app's settings file: JUCE's standalone holder and window write these keys; the app reads the first
// three to check a file before JUCE does (AppSettings).
namespace AppSettingsKeys
{
constexpr const char* pluginState = "filterState";
constexpr const char* audioSetup = "audioSetup";
constexpr const char* audioDeviceRate = "audioDeviceRate"; // an attribute of audioSetup's XML
constexpr const char* muteInput = "shouldMuteInput";
constexpr const char* windowX = "windowX";
constexpr const char* windowY = "windowY";
} // namespace AppSettingsKeys

// `autosample --json`: a take's place in the grid, counted from 1 (the report's other keys are spelled as
// the report's fields are named).
namespace AutosampleJson
{
constexpr const char* layer = "row";
constexpr const char* variant = "column";
} // namespace AutosampleJson
} // namespace StoredNames
