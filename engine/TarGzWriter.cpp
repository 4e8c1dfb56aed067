#include "TarGzWriter.h"

#include "ReplaceFile.h"

namespace TarGzWriter
{
namespace
{
constexpr size_t blockSize = 512;

void putOctal (char* field, size_t width, juce::int64 value)
{
    // width - 1 octal digits and a NUL, as ustar readers expect.
    for (size_t i = width - 1; i-- > 0;)
    {
        field[i] = (char)('0' + (value & 7));
        value >>= 3;
    }
    field[width - 1] = 0;
}

// One ustar header block of `name` (at most 100 bytes) under `prefix` (at most 155).
bool rawHeader (juce::MemoryOutputStream& out, const std::string& name, const std::string& prefix,
                juce::int64 size, char type, int mode)
{
    char block[blockSize] = {};
    std::memcpy (block, name.data(), std::min<size_t> (name.size(), 100));
    putOctal (block + 100, 8, mode);
    putOctal (block + 108, 8, 0);
    putOctal (block + 116, 8, 0);
    putOctal (block + 124, 12, size);
    putOctal (block + 136, 12, 0); // no time: the same kit makes the same archive, byte for byte
    std::memset (block + 148, ' ', 8);
    block[156] = type;
    std::memcpy (block + 257, "ustar", 6);
    std::memcpy (block + 263, "00", 2);
    std::memcpy (block + 345, prefix.data(), std::min<size_t> (prefix.size(), 155));

    unsigned int sum = 0;
    for (auto c : block)
        sum += (unsigned char)c;
    putOctal (block + 148, 7, sum);
    block[155] = ' ';
    return out.write (block, blockSize);
}

void padToBlock (juce::MemoryOutputStream& out, size_t written);

// A path that no ustar header holds (a long kit name) goes into a pax extended header before its entry,
// as POSIX.1-2001 has it: the record "LENGTH path=PATH\n", whose length counts its own digits.
bool paxPath (juce::MemoryOutputStream& out, const std::string& path)
{
    const auto body = " path=" + path + "\n";
    size_t length = body.size() + 1;
    while (std::to_string (length).size() + body.size() != length)
        ++length;
    const auto record = std::to_string (length) + body;
    if (!rawHeader (out, "PaxHeader", {}, (juce::int64)record.size(), 'x', 0644))
        return false;
    out.write (record.data(), record.size());
    padToBlock (out, record.size());
    return true;
}

// An entry's header: a name longer than 100 bytes is split into prefix and name where a '/' allows, and
// otherwise given whole in a pax header first.
bool header (juce::MemoryOutputStream& out, const juce::String& path, juce::int64 size, bool directory)
{
    const auto utf8 = path.toStdString();
    std::string prefix, name = utf8;
    if (name.size() > 100)
    {
        const auto slash = name.rfind ('/', name.size() - 2);
        if (slash != std::string::npos && slash <= 155 && name.size() - slash - 1 <= 100)
        {
            prefix = name.substr (0, slash);
            name = name.substr (slash + 1);
        }
        else
        {
            if (!paxPath (out, utf8))
                return false;
            name = utf8.substr (0, 100); // for readers that know no pax header
        }
    }
    return rawHeader (out, name, prefix, size, directory ? '5' : '0', directory ? 0755 : 0644);
}

void padToBlock (juce::MemoryOutputStream& out, size_t written)
{
    const char zeros[blockSize] = {};
    if (const auto rest = written % blockSize)
        out.write (zeros, blockSize - rest);
}
} // namespace

bool write (const juce::File& target, const juce::String& rootName, const juce::Array<juce::File>& files)
{
    juce::MemoryOutputStream tar;
    if (!header (tar, rootName + "/", 0, true))
        return false;
    for (const auto& file : files)
    {
        juce::MemoryBlock data;
        if (!file.loadFileAsData (data) ||
            !header (tar, rootName + "/" + file.getFileName(), (juce::int64)data.getSize(), false))
            return false;
        tar.write (data.getData(), data.getSize());
        padToBlock (tar, data.getSize());
    }
    const char zeros[2 * blockSize] = {};
    tar.write (zeros, sizeof (zeros));

    juce::MemoryOutputStream gz;
    {
        juce::GZIPCompressorOutputStream zip (gz, -1, juce::GZIPCompressorOutputStream::windowBitsGZIP);
        zip.write (tar.getData(), tar.getDataSize());
        zip.flush();
    }
    return writeFileReplacing (target, gz.getData(), gz.getDataSize());
}
} // namespace TarGzWriter
