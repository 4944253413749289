// The lanes and the deck wrap the needle at one loop length, so a pass that travels round the
// loop hundreds of times ends where it is drawn.

#include "PlayedDrawnKit.h"

#include "engine/Deck.h"

// The lanes count a pass's travel in the loop the deck wraps at: the region's frames between the
// markers as the deck snaps them, not the markers' fraction of the sample. A pass of about 300
// loops ends where it is drawn to.
TEST_F (PlayedDrawnFixture, APassOfHundredsOfLoopsEndsWhereTheLanesDrawIt)
{
    struct Case { float loopStart, loopEnd; };
    const Case cases[] = { { 0.12345f, 0.6789f }, { 0.00004f, 0.33336f }, { 0.5f, 0.5124f } };

    for (const auto& c : cases)
    {
        useMaterial (0.3, 120.0f);
        set (ParamIDs::loopStart, c.loopStart);
        set (ParamIDs::loopEnd, c.loopEnd);
        process (framesPerBlock);

        const auto region = deckLoopRegion ((int) std::lround (0.3 * rate), c.loopStart, c.loopEnd);
        const auto loopSeconds = region.length / rate;
        EXPECT_DOUBLE_EQ (canvas().needleMaterial().loopSeconds, loopSeconds) << "the lanes count in the loop the deck wraps at";

        // At speed 4 a pass travels 4 s of material per beat: some 300 loops of the shortest.
        const auto beats = (float) std::clamp (std::round (300.0 * loopSeconds / 2.0), 1.0, 64.0);
        commitToSlot (0, steadyPattern (beats, 4.0f, 0.1f));
        const auto pass = playPass();
        EXPECT_LT (pass.worst, 0.002) << "markers " << c.loopStart << " / " << c.loopEnd << " (" << region.length << " frames), "
                                      << beats << " beats: " << pass.describe();
    }
}
