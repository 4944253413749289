// An Ogg Vorbis link plays what its pages hold, one packet after another, however the positions
// its pages name run, and over pages lost in its middle: never a stretch of audio played twice,
// never audio past a position that goes back left out.
#include "common/DamagedSampleFiles.h"
#include "loading/LoadingTestKit.h"
#include "loading/NotAudioFiles.h"

#include <vector>

using namespace loadtest;

namespace
{
// 20 s of a tone with a little noise, in pages of about a second each.
const damaged::Bytes& twentySecondOgg()
{
    static const damaged::Bytes bytes = []
    {
        juce::AudioBuffer<float> audio (2, 44100 * 20);
        juce::Random random (17);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                audio.setSample (ch, i, 0.4f * (float) std::sin (0.02 * (ch + 1) * i) + 0.1f * (random.nextFloat() - 0.5f));
        damaged::Bytes block;
        juce::OggVorbisAudioFormat ogg;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            ogg.createWriterFor (new juce::MemoryOutputStream (block, false), 44100.0, 2, 16, {}, 4));
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        writer.reset();
        return block;
    }();
    return bytes;
}

struct OggPage
{
    size_t start = 0, size = 0;
    juce::int64 position = 0;  // the granule position the page names
};

std::vector<OggPage> pagesOf (const damaged::Bytes& ogg)
{
    std::vector<OggPage> pages;
    const auto* b = static_cast<const std::uint8_t*> (ogg.getData());
    for (size_t at = 0; at + 27 <= ogg.getSize();)
    {
        OggPage page;
        page.start = at;
        page.size = 27 + (size_t) b[at + 26];
        for (int i = 0; i < b[at + 26]; ++i)
            page.size += b[at + 27 + (size_t) i];
        for (int i = 7; i >= 0; --i)
            page.position = (page.position << 8) | b[at + 6 + (size_t) i];
        pages.push_back (page);
        at += page.size;
    }
    return pages;
}

// The pages with each audio page's position moved by `shift (page index)`, checksums made again.
damaged::Bytes withPositionsMoved (const damaged::Bytes& ogg, const std::function<juce::int64 (size_t)>& shift)
{
    auto moved = ogg;
    auto* b = static_cast<std::uint8_t*> (moved.getData());
    const auto pages = pagesOf (ogg);
    for (size_t p = 0; p < pages.size(); ++p)
    {
        if (pages[p].position <= 0)
            continue;  // the header pages
        auto* page = b + pages[p].start;
        const auto position = pages[p].position + shift (p);
        for (int i = 0; i < 8; ++i)
            page[6 + i] = (std::uint8_t) (position >> (8 * i));
        std::memset (page + 22, 0, 4);
        juce::uint32 crc = 0;
        for (size_t i = 0; i < pages[p].size; ++i)
        {
            crc ^= (juce::uint32) page[i] << 24;
            for (int k = 0; k < 8; ++k)
                crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04c11db7u : crc << 1;
        }
        for (int i = 0; i < 4; ++i)
            page[22 + i] = (std::uint8_t) (crc >> (8 * i));
    }
    return moved;
}
}

TEST (SampleOggLinks, ALinkPlaysItsPacketsInOrderWhateverThePositionsItsPagesName)
{
    const auto& ogg = twentySecondOgg();
    const auto pages = pagesOf (ogg);
    ASSERT_GE (pages.size(), 12u) << "too few pages for the test to mean anything";
    const auto half = pages.size() / 2;
    const auto clean = decodeFor (written ("ogg-clean.ogg", ogg), 44100.0);
    ASSERT_NE (clean.sample, nullptr) << clean.error;
    ASSERT_EQ (clean.sample->buffer.getNumSamples(), 44100 * 20);

    struct Case { const char* name; damaged::Bytes bytes; bool cutShort; double claimedSeconds; };
    const Case cases[] = {
        // A jump ahead says time is missing from the stream: it says so, of the length named.
        { "positions jumping 10 s ahead halfway", withPositionsMoved (ogg, [&] (size_t p) { return p > half ? 441000 : 0; }), true, 30.0 },
        { "positions jumping 4 s back halfway", withPositionsMoved (ogg, [&] (size_t p) { return p > half ? -176400 : 0; }), false, 0.0 },
        { "positions starting at 10 s", withPositionsMoved (ogg, [] (size_t) { return 441000; }), false, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto r = decodeFor (written ("ogg-positions.ogg", c.bytes), 44100.0);
        ASSERT_NE (r.sample, nullptr) << r.error;
        EXPECT_EQ (r.sample->buffer.getNumSamples(), clean.sample->buffer.getNumSamples());
        EXPECT_EQ (firstDifferingFrame (r.sample->buffer, clean.sample->buffer), -1) << "first frame that differs from the file's";
        EXPECT_EQ (r.cutShort, c.cutShort) << cutShortText (r.loadedSeconds, r.claimedSeconds);
        if (c.cutShort)
        {
            EXPECT_NEAR (r.claimedSeconds, c.claimedSeconds, 0.01);
        }
    }
}

// Pages lost in the middle of a link (a download with a hole, bytes overwritten): the audio of
// the pages before and after the hole plays, one after the other, and the load says it came up
// short. Bytes that are no page, put between two pages, lose nothing.
TEST (SampleOggLinks, PagesLostInTheMiddleLeaveTheAudioAroundThemAndSaySo)
{
    const auto& ogg = twentySecondOgg();
    const auto pages = pagesOf (ogg);
    ASSERT_GE (pages.size(), 12u);
    const auto clean = decodeFor (written ("ogg-clean.ogg", ogg), 44100.0);
    ASSERT_NE (clean.sample, nullptr) << clean.error;
    const auto& whole = clean.sample->buffer;

    // Pages 5 to 8 overwritten with zeros, from inside page 5 to inside page 8.
    auto holed = ogg;
    const auto holeStart = pages[5].start + 100, holeEnd = pages[8].start + 100;
    std::memset (static_cast<char*> (holed.getData()) + holeStart, 0, holeEnd - holeStart);
    const auto lostFrames = (int) (pages[8].position - pages[4].position);

    const auto r = decodeFor (written ("ogg-hole.ogg", holed), 44100.0);
    ASSERT_NE (r.sample, nullptr) << r.error;
    const auto& b = r.sample->buffer;
    EXPECT_TRUE (r.cutShort);
    EXPECT_NEAR (b.getNumSamples(), whole.getNumSamples() - lostFrames, 2048) << "frames lost: " << lostFrames;

    // What comes before the hole is the file's start; what comes after it, the file's end.
    const int before = (int) pages[4].position - 4096;
    juce::AudioBuffer<float> start (2, before), loadedStart (2, before);
    for (int ch = 0; ch < 2; ++ch)
    {
        start.copyFrom (ch, 0, whole, ch, 0, before);
        loadedStart.copyFrom (ch, 0, b, ch, 0, before);
    }
    EXPECT_EQ (firstDifferingFrame (loadedStart, start), -1) << "first frame before the hole that differs";
    const int after = (int) (pages.back().position - pages[9].position);
    juce::AudioBuffer<float> end (2, after), loadedEnd (2, after);
    for (int ch = 0; ch < 2; ++ch)
    {
        end.copyFrom (ch, 0, whole, ch, whole.getNumSamples() - after, after);
        loadedEnd.copyFrom (ch, 0, b, ch, b.getNumSamples() - after, after);
    }
    EXPECT_EQ (firstDifferingFrame (loadedEnd, end), -1) << "first frame of the last " << after << " that differs";
}

// Bytes that are no page put between two pages (zeros, junk) lose no page: the link loads whole,
// frame for frame, and says nothing. A page whose bytes were overwritten is lost, and said.
TEST (SampleOggLinks, BytesBetweenTwoPagesLoseNothingAndSayNothing)
{
    using damaged::operator+;
    const auto& ogg = twentySecondOgg();
    const auto pages = pagesOf (ogg);
    ASSERT_GE (pages.size(), 12u);
    const auto clean = decodeFor (written ("ogg-clean.ogg", ogg), 44100.0);
    ASSERT_NE (clean.sample, nullptr) << clean.error;

    const auto at = pages[6].start;
    const damaged::Bytes head (ogg.getData(), at), rest (static_cast<const char*> (ogg.getData()) + at, ogg.getSize() - at);
    auto damagedPage = ogg;
    static_cast<char*> (damagedPage.getData())[pages[6].start + 40] ^= 0x5a;

    struct Case { const char* name; damaged::Bytes bytes; bool whole; };
    const Case cases[] = {
        { "100 kB of zeros between two pages", head + damaged::zeros (100000) + rest, true },
        { "5 kB of junk between two pages", head + notaudio::randomBytes (5000, 3) + rest, true },
        { "a page whose bytes were changed", damagedPage, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto r = decodeFor (written ("ogg-between.ogg", c.bytes), 44100.0);
        ASSERT_NE (r.sample, nullptr) << r.error;
        EXPECT_EQ (r.cutShort, ! c.whole) << cutShortText (r.loadedSeconds, r.claimedSeconds);
        if (c.whole)
        {
            EXPECT_EQ (r.sample->buffer.getNumSamples(), clean.sample->buffer.getNumSamples());
            EXPECT_EQ (firstDifferingFrame (r.sample->buffer, clean.sample->buffer), -1) << "first frame that differs from the file's";
        }
        else
        {
            EXPECT_LT (r.sample->buffer.getNumSamples(), clean.sample->buffer.getNumSamples());
        }
    }
}

// A link that holds the length its last page names is decoded into a buffer of that length: the
// decode learns where the audio ends without making room for more (a buffer twice the size, which
// a file near its memory budget could not afford).
TEST (SampleOggLinks, ALinkOfTheLengthItNamesIsDecodedIntoABufferOfThatLength)
{
    const auto file = written ("ogg-budget.ogg", twentySecondOgg());
    const auto load = loadWithin (file, 44100.0, 20000.0 * slowdown);
    ASSERT_TRUE (load.ended);
    ASSERT_NE (load.result.sample, nullptr) << load.result.error;
    const auto sampleBytes = (std::int64_t) load.result.sample->buffer.getNumSamples() * 2 * (std::int64_t) sizeof (float);
    EXPECT_LE (load.bytes, sampleBytes + sampleBytes / 4 + (4 << 20)) << "bytes allocated for a sample of " << sampleBytes;
}
