#include "CompressedInputCheck.h"

#include <FLAC/stream_decoder.h>
#include <ogg/ogg.h>

#include <map>
#include <memory>

namespace
{
struct FlacScan
{
    juce::InputStream& in;
    FLAC__uint64 declaredFrames = 0; // 0: the encoder did not know the length
    FLAC__uint64 decodedFrames = 0;
    bool damaged = false;
};

FLAC__StreamDecoderReadStatus readFlac (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                                        void* data)
{
    auto& scan = *static_cast<FlacScan*> (data);
    const auto got = scan.in.read (buffer, (int)std::min (*bytes, (size_t)1 << 20));
    *bytes = got > 0 ? (size_t)got : 0;
    return got > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE
                   : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
}

FLAC__StreamDecoderWriteStatus countFlacFrames (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                const FLAC__int32* const[], void* data)
{
    static_cast<FlacScan*> (data)->decodedFrames += frame->header.blocksize;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void readFlacLength (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* data)
{
    if (metadata->type == FLAC__METADATA_TYPE_STREAMINFO)
        static_cast<FlacScan*> (data)->declaredFrames = metadata->data.stream_info.total_samples;
}

void noteFlacError (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* data)
{
    static_cast<FlacScan*> (data)->damaged = true;
}
} // namespace

juce::String checkFlacIsComplete (juce::InputStream& in)
{
    std::unique_ptr<FLAC__StreamDecoder, decltype (&FLAC__stream_decoder_delete)> decoder (
        FLAC__stream_decoder_new(), &FLAC__stream_decoder_delete);
    if (decoder == nullptr)
        return "cannot be decoded (out of memory)";

    FlacScan scan{in};
    // Frame checksums are checked anyway; the MD5 of the whole stream would also catch damage that
    // leaves every frame intact, which a cut-off file cannot be.
    if (FLAC__stream_decoder_init_stream (decoder.get(), readFlac, nullptr, nullptr, nullptr, nullptr,
                                          countFlacFrames, readFlacLength, noteFlacError,
                                          &scan) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return "cannot be decoded";

    const bool finished =
        FLAC__stream_decoder_process_until_end_of_stream (decoder.get()) &&
        FLAC__stream_decoder_get_state (decoder.get()) == FLAC__STREAM_DECODER_END_OF_STREAM;
    FLAC__stream_decoder_finish (decoder.get());

    const bool shortOfDeclared = scan.declaredFrames > 0 && scan.decodedFrames < scan.declaredFrames;
    if (!finished || scan.damaged || shortOfDeclared)
        return "is truncated or damaged: " + juce::String ((juce::int64)scan.decodedFrames) + " of " +
               juce::String ((juce::int64)scan.declaredFrames) + " frames decode";
    return {};
}

juce::String checkOggIsComplete (juce::InputStream& in)
{
    // A complete Ogg stream ends on a page marked as its last; a cut-off one ends on an earlier page or
    // part way through one. Pages of each stream are numbered, so a missing page shows as a gap.
    ogg_sync_state sync;
    ogg_sync_init (&sync);
    std::map<long, long> nextPage; // serial number -> the page number expected next
    bool gap = false, lastPageEnds = false;
    int pages = 0;

    for (;;)
    {
        auto* buffer = ogg_sync_buffer (&sync, 65536);
        const auto got = in.read (buffer, 65536);
        if (got <= 0)
            break;
        ogg_sync_wrote (&sync, got);

        ogg_page page;
        for (int r; (r = ogg_sync_pageout (&sync, &page)) != 0;)
        {
            if (r < 0)
            {
                gap = true; // bytes skipped to find the next page
                continue;
            }
            ++pages;
            const long serial = ogg_page_serialno (&page);
            const long number = ogg_page_pageno (&page);
            const auto expected = nextPage.find (serial);
            if (expected != nextPage.end() && expected->second != number)
                gap = true;
            nextPage[serial] = number + 1;
            lastPageEnds = ogg_page_eos (&page) != 0;
        }
    }
    ogg_sync_clear (&sync);

    if (gap)
        return "is truncated or damaged: pages of its Ogg stream are missing";
    if (pages > 0 && !lastPageEnds)
        return "is truncated: its Ogg stream stops before its last page";
    return {};
}
