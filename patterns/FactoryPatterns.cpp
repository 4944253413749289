/*
 * Builds the factory pattern presets. makeFactoryPattern turns one of six basic position patterns,
 * or an empty "Init" pattern, into a looping two-beat preset and can stretch its record curve
 * about the start position. KorvaneFactory::makePattern wraps literal record and fader point lists
 * into looping position presets whose record points are all Smooth. createPatterns collects, in a
 * fixed order, the hand-written patterns, three seeded random-cut patterns and the embedded
 * pattern texts that parse. Every preset built here goes through sanitise before it is returned or
 * stored.
 */
#include "FactoryPatterns.h"

#include "PatternText.h"

#include <cstdint>

namespace
{
    using Points = std::vector<CurvePoint>;

    // A NaN fails both comparisons and comes back unchanged, so it reaches sanitise as a NaN.
    float clampUnit (float v) noexcept
    {
        return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    }

    // Only the parts that differ between the basic patterns; makeFactoryPattern sets the rest of
    // the preset.
    struct BasicPattern
    {
        const char* name;
        float startPos;
        Points record;
        Points fader;
        bool faderStepped;
    };

    // Indices 0 to 5 pick a pattern. Any other index, including a negative one, gives "Init" with
    // two empty curves.
    BasicPattern basicPattern (int index)
    {
        // A fader that stays at 1 from the start of the pattern to its end.
        const Points open { { 0, 1 }, { 1, 1 } };

        switch (index)
        {
            // Each startPos equals its record curve's first y, so amplitude scaling in
            // makeFactoryPattern leaves the first point in place.
            case 0: return { "Forward",      0.12f, { { 0, 0.12f }, { 1, 0.88f } }, open, false };
            case 1: return { "Reverse",      0.88f, { { 0, 0.88f }, { 1, 0.12f } }, open, false };
            case 2: return { "Back & Forth", 0.2f,  { { 0, 0.2f }, { 0.5f, 0.8f }, { 1, 0.2f } }, open, false };
            case 3: return { "Slow",         0.45f, { { 0, 0.45f }, { 1, 0.55f } }, open, false };
            // faderStepped holds each fader value until the next point, so the fader switches
            // every fifth of the pattern. At x = 1 it reads the last point's 0.
            case 4: return { "Cut",          0.12f, { { 0, 0.12f }, { 1, 0.88f } },
                             { { 0, 1 }, { 0.2f, 0 }, { 0.4f, 1 }, { 0.6f, 0 }, { 0.8f, 1 }, { 1, 0 } }, true };
            case 5: return { "Stop / Go",    0.12f, { { 0, 0.12f }, { 0.35f, 0.42f }, { 0.65f, 0.42f }, { 1, 0.72f } }, open, false };
            default: break;
        }

        return { "Init", 0.5f, {}, {}, false };
    }

    // k/n for k = 0 .. n: open on even steps, closed on odd ones.
    Points alternatingFader (int n)
    {
        // n + 1 points. n must be above 0, or the only x is 0 / 0.
        Points points;

        // For n = 16 the points are x = 0, 1/16, ..., 1 with values 1, 0, 1, ... An even n ends on
        // 1, so the fader is open at the end.
        for (int k = 0; k <= n; ++k)
            points.push_back ({ (float) k / (float) n, (k % 2 == 0) ? 1.0f : 0.0f });

        return points;
    }

    // 32-bit xorshift (13, 17, 5): fixed seeds give the same "random" cuts on every call and on
    // every machine.
    struct XorShift32
    {
        // The whole generator state. A zero state would stay zero forever, so the seed must be
        // non-zero.
        std::uint32_t s;

        // Changes the state in place and returns it, so the first output already differs from the
        // seed.
        std::uint32_t next() noexcept
        {
            s ^= s << 13;
            s ^= s >> 17;
            s ^= s << 5;
            return s;
        }
    };

    KorvanePatternPreset randomCuts (int k, const char* name, float amplitude, std::initializer_list<int> cutSteps)
    {
        // Unsigned arithmetic wraps modulo 2^32, so each k gives its own fixed seed. The same k
        // always rebuilds the same curve.
        XorShift32 random { 0x9e3779b9u - (std::uint32_t) k * 0x7a143595u };
        Points record, fader;

        // Seventeen points on sixteenth steps: i = 0..16 gives x = 0, 0.0625, ..., 1, and each of
        // these is exact in float.
        for (int i = 0; i <= 16; ++i)
        {
            // A value is drawn on every step, including the three centred ones. Each step's value
            // therefore depends only on the seed and i, not on which steps are centred.
            const auto s = random.next();
            const auto x = (float) i * 0.0625f;

            // The bar's start, middle and end sit at the centre so that the cuts stay in place.
            auto y = 0.5f;

            if (i != 0 && i != 8 && i != 16)
            {
                // Bits 8 to 15 of the state, scaled to 0..1. For example, 255 gives r = 1.
                const auto r = (float) ((s >> 8) & 255u) / 255.0f;
                // Scaled about 0.5 by amplitude, then held to 0.18..0.82. With amplitude 0.68 and
                // r = 1, y = 0.5 * 0.68 + 0.5 = 0.84, which is clipped to 0.82.
                y = (r - 0.5f) * amplitude + 0.5f;
                y = y < 0.18f ? 0.18f : (y > 0.82f ? 0.82f : y);
            }

            bool cut = false;

            // A linear search of the short cut list. A step listed twice is the same as listed
            // once.
            for (auto step : cutSteps)
                cut = cut || (step == i);

            record.push_back ({ x, y });
            // The stepped fader closes at a listed step and opens again at the next point. Step 16
            // is never closed, so the pattern ends open.
            fader.push_back ({ x, (cut && i != 16) ? 0.0f : 1.0f });
        }

        // Two beats long with a stepped fader. makePattern takes startPos from the first record
        // value, which is always 0.5 here.
        return KorvaneFactory::makePattern (name, 2.0f, std::move (record), std::move (fader), true);
    }

    // Three presets kept as pattern text, parsed by createPatterns with readPatternText. Each
    // entry pairs a display name with its text, and the display name replaces the name inside the
    // text.
    const KorvaneFactory::EmbeddedPatterns randomMoves {{
        { "Random Moves 1 - Pocket",
          R"(<KorvanePattern version="1" name="Random Moves" note="60" lengthBeats="2.0" startPos="0.001174225588329136" faderStepped="1" loop="1" loopSample="0" recordPosition="1" faderStandalone="1" )"
          R"(record="0.00000:0.0012:3:0.00000:0.0000:0.06163:0.0921,0.25000:0.4206,0.50000:0.1803:3:-0.01302:-0.0000:0.03559:0.0000,0.62500:0.3681:3:-0.03559:-0.0000:0.02257:0.0000,0.75000:0.1930:3:-0.01128:-0.0064:0.03212:0.0181,1.00000:0.5383:3:-0.05729:-0.0855:0.00000:0.0000" )"
          R"(fader="0.00000:1.0000,0.37500:0.0000,0.50000:1.0000,0.67110:0.0000,0.72839:1.0000,0.87934:0.0000,0.94194:1.0000,1.00000:1.0000"/>)" },

        { "Random Moves 2 - Rolling Out",
          R"(<KorvanePattern version="1" name="ROLLING OUT" note="60" lengthBeats="2.0" startPos="0.001174225588329136" faderStepped="1" loop="1" loopSample="0" recordPosition="1" faderStandalone="1" )"
          R"(record="0.00000:0.0012:3:0.00000:0.0000:0.07031:0.1050,0.32292:0.4769:3:-0.09614:-0.0473:0.03447:-0.1516,0.50000:0.1438:3:-0.01476:-0.0000:0.01042:0.0000,0.61198:0.2485,0.76562:0.1132:3:-0.01736:-0.0025:0.01476:0.0021,0.80990:0.1181:3:-0.01476:0.0100:0.01649:-0.0112,0.90625:0.0028,1.00000:0.0206:3:-0.02257:-0.0160:0.00000:0.0000" )"
          R"(fader="0.00000:1.0000,0.34588:0.0000,0.44021:1.0000,0.61630:0.0000,0.68750:1.0000,0.81250:0.0000,0.87500:1.0000,1.00000:1.0000"/>)" },

        { "Random Moves 3 - Climb",
          R"(<KorvanePattern version="1" name="Random Moves - 3" note="60" lengthBeats="2.0" startPos="0.001174225588329136" faderStepped="1" loop="1" loopSample="0" recordPosition="1" faderStandalone="1" )"
          R"(record="0.00000:0.0012:3:0.00000:0.0000:0.06076:0.1135,0.25000:0.5099:3:-0.06916:-0.0776:0.03472:0.0389,0.35417:0.3298:3:-0.01128:-0.0011:0.10090:0.0096,0.70052:0.8316:3:-0.06163:-0.1151:0.01823:0.0340,0.75521:0.9337:3:-0.01823:-0.0340:0.01042:0.0194,0.78646:0.9901:3:-0.01042:-0.0140:0.01042:0.0140,0.81771:1.0000:3:-0.01042:-0.0000:0.01476:0.0000,0.86198:1.0000:3:-0.01476:-0.0000:0.04601:0.0000,1.00000:1.0000:3:-0.04601:-0.0000:0.00000:0.0000" )"
          R"(fader="0.00000:1.0000,0.37500:0.0000,0.51819:1.0000,0.70434:0.0000,0.71943:1.0000,1.00000:1.0000"/>)" },
    }};
}

// The pattern is played on `note`. An amplitude other than 1 stretches the record curve about
// startPos, and the stretched values are held to 0..1.
KorvanePatternPreset makeFactoryPattern (int index, int note, float amplitude)
{
    auto basic = basicPattern (index);

    KorvanePatternPreset preset;
    preset.name = basic.name;
    preset.note = note;
    preset.loop = true;
    // The record curve is read as needle position, so patternSpeedAt derives the platter speed
    // from its slope.
    preset.recordPosition = true;
    preset.faderStandalone = true;
    preset.lengthBeats = 2.0f;
    preset.startPos = basic.startPos;
    preset.record = std::move (basic.record);
    preset.fader = std::move (basic.fader);
    preset.faderStepped = basic.faderStepped;

    // Scaled about the start position. A NaN amplitude is "not 1" too; the NaN values it makes
    // are set to 0 by the sanitising below.
    if (! (amplitude == 1.0f))
        for (auto& p : preset.record)
            p.y = clampUnit ((p.y - preset.startPos) * amplitude + preset.startPos);

    // Example with amplitude 2 on "Forward": the end point becomes (0.88 - 0.12) * 2 + 0.12 =
    // 1.64, which clampUnit holds to 1. The first point stays at 0.12.
    preset.sanitise();
    return preset;
}

namespace KorvaneFactory
{
    // Takes both point lists by rvalue reference, so callers move them in. startPos is read from
    // the first record value, or 0.5 for an empty record, before the lists are moved into the
    // preset.
    KorvanePatternPreset makePattern (const char* name, float lengthBeats, std::vector<CurvePoint>&& record,
                                      std::vector<CurvePoint>&& fader, bool faderStepped)
    {
        KorvanePatternPreset preset;
        preset.name = juce::String::fromUTF8 (name);
        // Every pattern built here gets firstNote, whatever its place in the factory list.
        preset.note = KorvanePatternPreset::firstNote;
        preset.lengthBeats = lengthBeats;
        preset.startPos = record.empty() ? 0.5f : record.front().y;
        preset.faderStepped = faderStepped;
        preset.loop = true;
        // makeFactoryPattern does not set loopSample; here it is switched on.
        preset.loopSample = true;
        preset.recordPosition = true;
        preset.faderStandalone = true;

        // Any point type the caller set is replaced. Under smooth evaluation the record curve then
        // plays as monotone Hermite segments.
        for (auto& p : record)
            p.type = CurvePointType::Smooth;

        preset.record = std::move (record);
        preset.fader = std::move (fader);
        // Runs after the lists are moved in, so it works on the preset's own curves.
        preset.sanitise();
        return preset;
    }

    // The table has static storage, so the returned reference stays valid for the whole run of the
    // program.
    const EmbeddedPatterns& embeddedPatterns() noexcept
    {
        return randomMoves;
    }

    std::vector<KorvanePatternPreset> createPatterns()
    {
        return createPatterns (randomMoves);
    }

    // The order is fixed: 23 hand-written patterns, then three random-cut patterns, then every
    // embedded text that parses, in table order.
    std::vector<KorvanePatternPreset> createPatterns (const EmbeddedPatterns& texts)
    {
        std::vector<KorvanePatternPreset> patterns;
        // 29 = 23 hand-written + 3 random cuts + the 3 default embedded texts. A longer table only
        // makes push_back grow the vector past this capacity.
        patterns.reserve (29);

        // Builds a new open fader on each call, because add takes its lists by value and moves
        // them away.
        const auto open = [] { return Points { { 0, 1 }, { 1, 1 } }; };
        // Takes the lists by value so that braced point lists can be passed in directly, then
        // moves them into makePattern.
        const auto add = [&] (const char* name, float lengthBeats, bool faderStepped, Points record, Points fader)
        {
            patterns.push_back (makePattern (name, lengthBeats, std::move (record), std::move (fader), faderStepped));
        };

        //   name                              beats  stepped  record (x:y)                                                  fader (x:y)
        add ("Baby Korvane 1 - Pocket",        2,     false,   { { 0, 0.28f }, { 0.22f, 0.69f }, { 0.49f, 0.34f }, { 0.74f, 0.78f }, { 1, 0.28f } }, open());
        add ("Baby Korvane 2 - Bounce",        2,     false,   { { 0, 0.38f }, { 0.16f, 0.67f }, { 0.37f, 0.43f }, { 0.61f, 0.75f }, { 0.79f, 0.32f }, { 1, 0.38f } }, open());
        add ("Baby Korvane 3 - Glide",         4,     false,   { { 0, 0.3f }, { 0.14f, 0.73f }, { 0.32f, 0.4f }, { 0.5f, 0.66f }, { 0.7f, 0.37f }, { 0.87f, 0.61f }, { 1, 0.3f } }, open());
        add ("Forward Backward 1 - Classic",   2,     false,   { { 0, 0.16f }, { 0.5f, 0.84f }, { 1, 0.16f } }, open());
        add ("Forward Backward 2 - Double",    2,     false,   { { 0, 0.2f }, { 0.34f, 0.8f }, { 0.5f, 0.48f }, { 0.69f, 0.8f }, { 1, 0.2f } }, open());
        add ("Simple Repeater 1 - Push",       2,     false,   { { 0, 0.34f }, { 0.16f, 0.62f }, { 0.25f, 0.34f }, { 0.43f, 0.57f }, { 0.5f, 0.34f }, { 0.66f, 0.62f }, { 0.75f, 0.34f }, { 0.91f, 0.57f }, { 1, 0.34f } }, open());
        add ("Simple Repeater 2 - Half-Time",  4,     false,   { { 0, 0.38f }, { 0.2f, 0.65f }, { 0.25f, 0.38f }, { 0.5f, 0.58f }, { 0.55f, 0.38f }, { 0.75f, 0.65f }, { 0.8f, 0.38f }, { 0.95f, 0.58f }, { 1, 0.38f } }, open());
        // With a stepped fader each value holds until the next point. Two 0 points in a row keep
        // the fader closed between them, and x = 1 reads the last value.
        add ("Chirp 1 - Clean",                0.5f,  true,    { { 0, 0.36f }, { 0.48f, 0.72f }, { 1, 0.36f } },
                                                               { { 0, 1 }, { 0.43f, 1 }, { 0.5f, 0 }, { 0.94f, 0 }, { 1, 1 } });
        add ("Chirp 2 - Double",               0.5f,  true,    { { 0, 0.34f }, { 0.25f, 0.7f }, { 0.5f, 0.34f }, { 0.75f, 0.7f }, { 1, 0.34f } },
                                                               { { 0, 1 }, { 0.21f, 1 }, { 0.25f, 0 }, { 0.46f, 0 }, { 0.5f, 1 }, { 0.71f, 1 }, { 0.75f, 0 }, { 0.96f, 0 }, { 1, 1 } });
        add ("Chirp 3 - Swing",                0.5f,  true,    { { 0, 0.3f }, { 0.36f, 0.75f }, { 0.53f, 0.3f }, { 0.78f, 0.68f }, { 1, 0.3f } },
                                                               { { 0, 1 }, { 0.32f, 1 }, { 0.38f, 0 }, { 0.49f, 0 }, { 0.55f, 1 }, { 0.74f, 1 }, { 0.8f, 0 }, { 0.95f, 0 }, { 1, 1 } });
        // Sixteen switches across a one-beat pattern. The count is even, so the fader ends open.
        add ("Transformer 1 - Eighths",        1,     true,    { { 0, 0.18f }, { 0.5f, 0.82f }, { 1, 0.18f } }, alternatingFader (16));
        add ("Transformer 2 - Triplet",        1,     true,    { { 0, 0.16f }, { 0.5f, 0.84f }, { 1, 0.16f } },
                                                               { { 0, 1 }, { 0.08f, 0 }, { 0.17f, 1 }, { 0.25f, 0 }, { 0.33f, 1 }, { 0.42f, 0 }, { 0.5f, 1 }, { 0.58f, 0 }, { 0.67f, 1 }, { 0.75f, 0 }, { 0.83f, 1 }, { 0.92f, 0 }, { 1, 1 } });
        // Thirty-two switches across one beat, also ending open.
        add ("Transformer 3 - Sixteenths",     1,     true,    { { 0, 0.22f }, { 0.5f, 0.78f }, { 1, 0.22f } }, alternatingFader (32));
        add ("Flare - Two Click",              2,     true,    { { 0, 0.18f }, { 0.5f, 0.82f }, { 1, 0.18f } },
                                                               { { 0, 1 }, { 0.2f, 0 }, { 0.27f, 1 }, { 0.45f, 0 }, { 0.52f, 1 }, { 0.7f, 0 }, { 0.77f, 1 }, { 0.95f, 0 }, { 1, 1 } });
        add ("Double Stab 1 - Tight",          1,     true,    { { 0, 0.42f }, { 0.12f, 0.62f }, { 0.22f, 0.42f }, { 0.34f, 0.64f }, { 0.46f, 0.42f }, { 1, 0.42f } },
                                                               { { 0, 1 }, { 0.1f, 0 }, { 0.3f, 0 }, { 0.32f, 1 }, { 0.44f, 0 }, { 1, 1 } });
        add ("Double Stab 2 - Swing",          1,     true,    { { 0, 0.38f }, { 0.15f, 0.68f }, { 0.27f, 0.38f }, { 0.44f, 0.65f }, { 0.58f, 0.38f }, { 1, 0.38f } },
                                                               { { 0, 1 }, { 0.13f, 0 }, { 0.4f, 0 }, { 0.42f, 1 }, { 0.55f, 0 }, { 1, 1 } });
        add ("Double Stab 3 - Knock",          1,     true,    { { 0, 0.44f }, { 0.1f, 0.66f }, { 0.19f, 0.44f }, { 0.3f, 0.6f }, { 0.4f, 0.44f }, { 1, 0.44f } },
                                                               { { 0, 1 }, { 0.08f, 0 }, { 0.26f, 0 }, { 0.28f, 1 }, { 0.38f, 0 }, { 1, 1 } });
        add ("Vinyl Glitch 1 - Skip",          2,     true,    { { 0, 0.3f }, { 0.22f, 0.6f }, { 0.29f, 0.52f }, { 0.34f, 0.69f }, { 0.58f, 0.39f }, { 0.66f, 0.45f }, { 0.73f, 0.27f }, { 1, 0.3f } },
                                                               { { 0, 1 }, { 0.24f, 0 }, { 0.31f, 1 }, { 0.38f, 0 }, { 0.6f, 1 }, { 0.68f, 0 }, { 0.75f, 1 }, { 0.94f, 0 }, { 1, 1 } });
        add ("Vinyl Glitch 2 - Buffer",        2,     true,    { { 0, 0.5f }, { 0.12f, 0.76f }, { 0.19f, 0.72f }, { 0.24f, 0.42f }, { 0.47f, 0.56f }, { 0.55f, 0.25f }, { 0.62f, 0.31f }, { 0.71f, 0.66f }, { 0.83f, 0.48f }, { 1, 0.5f } },
                                                               { { 0, 1 }, { 0.15f, 0 }, { 0.23f, 1 }, { 0.48f, 0 }, { 0.57f, 1 }, { 0.64f, 0 }, { 0.73f, 1 }, { 0.88f, 0 }, { 1, 1 } });
        add ("Vinyl Glitch 3 - Tape Stop",     2,     true,    { { 0, 0.25f }, { 0.3f, 0.72f }, { 0.45f, 0.72f }, { 0.54f, 0.7f }, { 0.68f, 0.36f }, { 0.78f, 0.42f }, { 0.88f, 0.24f }, { 1, 0.25f } },
                                                               { { 0, 1 }, { 0.41f, 0 }, { 0.55f, 0 }, { 0.59f, 1 }, { 0.73f, 0 }, { 0.82f, 1 }, { 0.93f, 0 }, { 1, 1 } });
        add ("Reverse Chaos 1 - Razor",        2,     true,    { { 0, 0.78f }, { 0.17f, 0.34f }, { 0.25f, 0.53f }, { 0.41f, 0.22f }, { 0.5f, 0.65f }, { 0.67f, 0.3f }, { 0.76f, 0.58f }, { 0.91f, 0.4f }, { 1, 0.78f } },
                                                               { { 0, 1 }, { 0.15f, 0 }, { 0.24f, 1 }, { 0.39f, 0 }, { 0.51f, 1 }, { 0.65f, 0 }, { 0.77f, 1 }, { 0.9f, 0 }, { 1, 1 } });
        add ("Reverse Chaos 2 - Ricochet",     2,     true,    { { 0, 0.72f }, { 0.13f, 0.28f }, { 0.24f, 0.6f }, { 0.32f, 0.44f }, { 0.48f, 0.82f }, { 0.57f, 0.31f }, { 0.73f, 0.54f }, { 0.84f, 0.22f }, { 1, 0.72f } },
                                                               { { 0, 1 }, { 0.11f, 0 }, { 0.27f, 1 }, { 0.35f, 0 }, { 0.5f, 1 }, { 0.55f, 0 }, { 0.75f, 1 }, { 0.87f, 0 }, { 1, 1 } });
        add ("Reverse Chaos 3 - Crossfire",    2,     true,    { { 0, 0.8f }, { 0.19f, 0.25f }, { 0.29f, 0.48f }, { 0.38f, 0.18f }, { 0.55f, 0.74f }, { 0.63f, 0.36f }, { 0.79f, 0.6f }, { 0.9f, 0.33f }, { 1, 0.8f } },
                                                               { { 0, 1 }, { 0.17f, 0 }, { 0.31f, 1 }, { 0.36f, 0 }, { 0.57f, 1 }, { 0.61f, 0 }, { 0.82f, 1 }, { 0.88f, 0 }, { 1, 1 } });

        //                     k  name                             amplitude  cut steps
        patterns.push_back (randomCuts (0, "Random Cuts 1 - Pocket",      0.34f, { 4, 12 }));
        // k only seeds the generator. Changing a row's amplitude or cut steps keeps its random
        // draws and changes only how they are scaled and cut.
        patterns.push_back (randomCuts (1, "Random Cuts 2 - Syncopated",  0.52f, { 3, 7, 11, 15 }));
        patterns.push_back (randomCuts (2, "Random Cuts 3 - Broken Beat", 0.68f, { 2, 5, 6, 9, 12, 13 }));

        for (const auto& embedded : texts)
        {
            KorvanePatternPreset preset;
            // A null display name becomes an empty string, which is then used both in the log line
            // and as the preset's name.
            const auto displayName = juce::String::fromUTF8 (embedded.displayName != nullptr ? embedded.displayName : "");

            // A null text is skipped without parsing. A non-empty result from readPatternText
            // counts as a failure, so that entry is dropped while the rest still load.
            if (embedded.text == nullptr || readPatternText (juce::String::fromUTF8 (embedded.text), preset).isNotEmpty())
            {
                juce::Logger::writeToLog ("KorvaneFactory: invalid embedded preset " + displayName);
                continue;
            }

            // The display name, firstNote and faderStandalone override whatever the text held.
            // sanitise runs after these overrides.
            preset.name = displayName;
            preset.note = KorvanePatternPreset::firstNote;
            preset.faderStandalone = true;
            preset.sanitise();
            patterns.push_back (std::move (preset));
        }

        return patterns;
    }
}
