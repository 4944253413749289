#pragma once

#include "engine/Sinc.h"

namespace decktest
{
// One output sample's kernel as the sinc code fills it: the first input frame it reads, how many
// it reads and their weights.
struct Kernel
{
    int first = 0;
    int count = 0;
    float w[maxSincKernelWeights] {};

    double sum() const
    {
        double s = 0;
        for (int j = 0; j < count; ++j)
            s += w[j];
        return s;
    }
};
}
