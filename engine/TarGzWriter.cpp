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

// A ustar header; names longer than 100 bytes are split into prefix and name where a '/' allows.
bool header (juce::MemoryOutputStream& out, const juce::String& path, juce::int64 size, bool directory)
{
    char block[blockSize] = {};
    const auto utf8 = path.toStdString();
    std::string prefix, name = utf8;
    if (name.size() > 100)
    {
        const auto slash = name.rfind ('/', name.size() - 2);
        if (slash == std::string::npos || slash > 155 || name.size() - slash - 1 > 100)
            return false;
        prefix = name.substr (0, slash);
        name = name.substr (slash + 1);
    }
    std::memcpy (block, name.data(), name.size());
    putOctal (block + 100, 8, directory ? 0755 : 0644);
    putOctal (block + 108, 8, 0);
    putOctal (block + 116, 8, 0);
    putOctal (block + 124, 12, size);
    putOctal (block + 136, 12, 0); // no time: the same kit makes the same archive, byte for byte
    std::memset (block + 148, ' ', 8);
    block[156] = directory ? '5' : '0';
    std::memcpy (block + 257, "ustar", 6);
    std::memcpy (block + 263, "00", 2);
    std::memcpy (block + 345, prefix.data(), prefix.size());

    unsigned int sum = 0;
    for (auto c : block)
        sum += (unsigned char)c;
    putOctal (block + 148, 7, sum);
    block[155] = ' ';
    return out.write (block, blockSize);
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
