/*
 * Registers one JuceGuiEnvironment with GoogleTest during static initialisation; GoogleTest then
 * owns it.
 */
#include "LookTestSupport.h"

namespace
{
    [[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new JuceGuiEnvironment());
}
