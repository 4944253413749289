/*
 * Gives GoogleTest one owned JuceGuiEnvironment, set up before any test runs.
 */
#include "WidgetTestSupport.h"

namespace
{
    [[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new JuceGuiEnvironment());
}
