// Sample paths as they come from outside: a drop, a restored project, a reload at prepare. A path
// may name anything, and a file may change between two looks at it.
#include "loading/LoadingTestKit.h"
#include "engine/OpenRegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

using namespace loadtest;

namespace
{

// Returns a path in the program's scratch folder with whatever was left there removed, so each
// helper below starts from nothing, even where an earlier run left a directory, pipe or link under
// that name.
juce::File freshPath (const juce::String& name)
{
    auto f = programScratchFolder().getChildFile (name);
    f.deleteRecursively();
    return f;
}

// Creates a named pipe readable and writable by the owner only; a failure is recorded as a test
// failure, but the path is still returned so the test goes on.
juce::File makeFifo (const juce::String& name)
{
    auto f = freshPath (name);
    EXPECT_EQ (::mkfifo (f.getFullPathName().toRawUTF8(), 0600), 0) << "mkfifo " << f.getFullPathName();
    return f;
}

// The link is made whether or not its target exists; freshPath has cleared the name first.
juce::File makeLink (const juce::String& name, const juce::String& target)
{
    auto f = freshPath (name);
    EXPECT_EQ (::symlink (target.toRawUTF8(), f.getFullPathName().toRawUTF8()), 0) << "symlink " << f.getFullPathName();
    return f;
}

// Anything stuck opening the pipe for reading gets a writer that closes at once, so it reads an
// end of file: a test that fails must not leave a thread blocked for ever behind it.
struct FifoReleaser
{
    explicit FifoReleaser (juce::File f) : fifo (std::move (f)) {}
    ~FifoReleaser() { release(); }

    // Opening the write end with O_NONBLOCK succeeds only while a reader has the pipe open;
    // opening and closing it at once hands that reader an end of file. Forty tries 5 ms apart,
    // about 200 ms in all, also catch a reader that reaches its open a little late.
    void release() const
    {
        for (int i = 0; i < 40; ++i)
        {
            const int fd = ::open (fifo.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close (fd);
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    }
    juce::File fifo;
};

struct OutsidePath
{
    const char* what;
    juce::File file;
};

// Four paths, none a regular file. The directory is named .wav so its name alone does not refuse
// it. The pipe must stay first: the fixture's releaser watches paths.front().
std::vector<OutsidePath> outsidePaths()
{
    auto folder = freshPath ("folder.wav");
    folder.createDirectory();
    return {
        { "a named pipe", makeFifo ("pipe.wav") },
        { "a directory", folder },
        { "/dev/zero", juce::File ("/dev/zero") },
        { "a link to /dev/zero", makeLink ("zero.wav", "/dev/zero") },
    };
}

// paths is declared before releaser, so it is built first and paths.front() is already the pipe
// when releaser is made.
struct OutsidePathTest : ProcessorTest
{
    std::vector<OutsidePath> paths = outsidePaths();
    FifoReleaser releaser { paths.front().file };

    // The loader thread is free: a real file queued now is installed promptly.
    void expectLoaderFree (const juce::String& what)
    {
        // A new file name on each call, so each check queues a file that has not been loaded
        // before.
        const auto good = writeWav ("after-" + juce::String (++goodFiles) + ".wav", 2, 2000, 44100.0);
        // Held by shared pointer and captured by value, so a callback that runs after this method
        // returns still writes to live storage.
        auto outcome = std::make_shared<std::optional<juce::String>>();
        processor->loadSampleAsync (good, false, [outcome] (juce::String text) { *outcome = text; });
        // Pumps until the callback has answered or the 2000 limit runs out.
        const bool answered = pumpUntil ([&] { return outcome->has_value(); }, 2000);
        EXPECT_TRUE (answered) << what << ": the loader is blocked";
        if (! answered)
        {
            // A loader stuck on the pipe is let go here, so the queued file still gets its answer
            // and the test ends instead of hanging.
            releaser.release();
            pumpUntil ([&] { return outcome->has_value(); }, 2000);
        }
        // An empty text means the file loaded; "none" marks no answer at all.
        EXPECT_EQ (outcome->value_or ("none"), "") << what;
    }

    void expectClosesWithinASecond()
    {
        // Destroying the processor has to finish its loader; a loader blocked on a pipe would push
        // this past one second.
        const auto start = juce::Time::getMillisecondCounterHiRes();
        processor.reset();
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1000.0) << "ms to close the plug-in";
    }

    int goodFiles = 0;
};
}

TEST_F (OutsidePathTest, ADroppedPathThatIsNoRegularFileIsRefusedWithTheUnreadableText)
{
    for (const auto& path : paths)
    {
        auto outcome = std::make_shared<std::optional<juce::String>>();
        processor->loadSampleAsync (path.file, true, [outcome] (juce::String text) { *outcome = text; });
        EXPECT_TRUE (pumpUntil ([&] { return outcome->has_value(); }, 2000)) << path.what << ": no outcome";
        EXPECT_EQ (outcome->value_or ("none"), juce::String (sampleLoadText::unreadable)) << path.what;
        expectLoaderFree (path.what);
    }
    expectClosesWithinASecond();
}

TEST_F (OutsidePathTest, ARestoredPathThatIsNoRegularFileNeverBlocksTheLoader)
{
    for (const auto& path : paths)
    {
        // The state a host would restore, holding only the sample path.
        juce::XmlElement xml ("STATE");
        xml.setAttribute ("samplePath", path.file.getFullPathName());
        juce::MemoryBlock state;
        juce::AudioProcessor::copyXmlToBinary (xml, state);
        processor->setStateInformation (state.getData(), (int) state.getSize());
        expectLoaderFree (path.what);
    }
    expectClosesWithinASecond();
}

// The installed file was a real one; since then something else took its place, and the host
// prepares at another rate.
TEST_F (OutsidePathTest, AReloadAtPrepareOfAPathThatIsNoLongerARegularFileNeverBlocksTheLoader)
{
    double rate = 44100.0;
    for (const auto& path : paths)
    {
        // An empty 1000-frame sample installed directly under the outside path, so the processor
        // holds that path as its current file.
        auto sample = std::make_shared<SampleData>();
        sample->sampleRate = rate;
        sample->buffer.setSize (2, 1000);
        sample->buffer.clear();
        ASSERT_TRUE (processor->installSample (sample, path.file.getFullPathName(), false));
        process (0);

        // A new rate on each prepare, so every prepare differs from the one before it.
        rate += 1000.0;
        processor->prepareToPlay (rate, 512);
        expectLoaderFree (path.what);
        rate += 1000.0;
        processor->prepareToPlay (rate, 512);  // the good file is reloaded now; that is fine
        // The predicate never holds: this only pumps for 50 so the reload of the good file runs
        // before the next path.
        pumpUntil ([] { return false; }, 50);
    }
    expectClosesWithinASecond();
}

// The path is checked before it is opened, and the open handle after: a file swapped for a pipe
// in between is refused on the handle, without the open blocking.
TEST (OpenRegularFile, AFileSwappedForAPipeJustBeforeTheOpenIsRefusedWithoutBlocking)
{
    const auto file = writeWav ("swapped.wav", 2, 1000, 44100.0);
    FifoReleaser releaser { file };

    // The hook runs in the gap between the path check and the open: the check sees a regular file,
    // the open meets a pipe.
    openRegularFileTesting::betweenCheckAndOpen.store ([] (const juce::File& f)
    {
        f.deleteFile();
        ::mkfifo (f.getFullPathName().toRawUTF8(), 0600);
    });
    // Decoded on its own thread, so an open that blocks can be timed out instead of hanging the
    // test.
    auto decoding = std::async (std::launch::async, [&]
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        return decodeSampleFile (formats, file, 44100.0, neverStop);
    });
    const bool answered = decoding.wait_for (std::chrono::seconds (2)) == std::future_status::ready;
    // Cleared at once, so later opens in this process run without the swap.
    openRegularFileTesting::betweenCheckAndOpen.store (nullptr);

    EXPECT_TRUE (answered) << "the loader blocked on the pipe";
    if (! answered)
        releaser.release();
    // get() would wait for ever on a thread blocked on the pipe, so the releaser runs first when
    // there was no answer.
    const auto result = decoding.get();
    EXPECT_EQ (result.error, juce::String (sampleLoadText::unreadable));
    EXPECT_EQ (result.sample, nullptr);
    struct stat info {};
    // lstat looks at the path itself; a pipe there confirms the swap happened, without which the
    // refusal would prove nothing.
    ASSERT_EQ (::lstat (file.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISFIFO (info.st_mode)) << "the swap happened";
}

TEST (OpenRegularFile, OpensOnlyRegularFilesAndRefusesLinksWhenAsked)
{
    using Refusal = OpenedRegularFile::Refusal;
    const auto regular = writeWav ("regular.wav", 1, 100, 44100.0);
    const auto link = makeLink ("link.wav", regular.getFullPathName());
    const auto fifo = makeFifo ("table-pipe.wav");
    FifoReleaser releaser { fifo };

    struct Case
    {
        const char* what;
        juce::File file;
        LinkPolicy links;
        Refusal expected;
    };
    const Case cases[] = {
        { "a regular file", regular, LinkPolicy::follow, Refusal::none },
        { "a regular file, links refused", regular, LinkPolicy::refuse, Refusal::none },
        { "a link to it, followed", link, LinkPolicy::follow, Refusal::none },
        { "a link to it, refused", link, LinkPolicy::refuse, Refusal::link },
        { "a named pipe", fifo, LinkPolicy::follow, Refusal::notRegularFile },
        { "a directory", programScratchFolder(), LinkPolicy::follow, Refusal::notRegularFile },
        { "/dev/zero", juce::File ("/dev/zero"), LinkPolicy::follow, Refusal::notRegularFile },
        { "nothing", programScratchFolder().getChildFile ("absent.wav"), LinkPolicy::follow, Refusal::missing },
        { "no path", juce::File(), LinkPolicy::follow, Refusal::missing },
    };
    for (const auto& c : cases)
    {
        const auto opened = openRegularFileForReading (c.file, c.links);
        EXPECT_EQ (opened.refusal, c.expected) << c.what;
        // A stream is returned exactly when there is no refusal.
        EXPECT_EQ (opened.stream != nullptr, c.expected == Refusal::none) << c.what;
        if (opened.stream == nullptr)
            continue;

        // The stream reads the file's bytes, from anywhere in it.
        juce::MemoryBlock expected;
        // Every case that opens, the link included, reaches the regular file, so its bytes are the
        // ones expected.
        regular.loadFileAsData (expected);
        EXPECT_EQ (opened.size, (juce::int64) expected.getSize()) << c.what;
        EXPECT_EQ (opened.stream->getTotalLength(), (juce::int64) expected.getSize()) << c.what;
        juce::MemoryBlock read;
        opened.stream->readIntoMemoryBlock (read);
        EXPECT_EQ (read, expected) << c.what;
        // Bytes 8 to 11 of a RIFF WAVE file read "WAVE", so this checks that seeking and then
        // reading returns the right bytes.
        ASSERT_TRUE (opened.stream->setPosition (8)) << c.what;
        char wave[4] {};
        EXPECT_EQ (opened.stream->read (wave, 4), 4) << c.what;
        EXPECT_EQ (juce::String (wave, 4), "WAVE") << c.what;
    }
}

// Content, not the path, names what was opened: a rewritten file is another file.
TEST (OpenRegularFile, ARewrittenFileHasAnotherIdentity)
{
    const auto file = writeWav ("identity.wav", 1, 100, 44100.0);
    // Two opens of the same unchanged file must give equal identities.
    const auto first = openRegularFileForReading (file).identity;
    EXPECT_EQ (openRegularFileForReading (file).identity, first) << "the same file, opened twice";

    // The pause puts the rewrite at a later time than the first write; the same path must then
    // yield a different identity.
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    writeWav ("identity.wav", 1, 100, 44100.0);
    EXPECT_NE (openRegularFileForReading (file).identity, first);
}
