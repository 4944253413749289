#include "common/PluginHost.h"

#include <gtest/gtest.h>

// GoogleTest's main, plus an orderly JUCE shutdown once every test has run, so no JUCE thread
// is still running while the process destroys its statics.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    const int result = RUN_ALL_TESTS();
    host::shutdownJuce();
    return result;
}
