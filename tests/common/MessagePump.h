#pragma once

#include <juce_events/juce_events.h>

#include <functional>

// Turns of the message loop for tests that wait for something posted to the message thread.
namespace messagepump
{
// Runs the message loop in 5 ms turns until `done` holds (true) or `timeoutMs` has passed
// (false). `done` is asked once before each turn, so a condition with side effects runs no more
// often than the turns need.
inline bool pumpUntil (const std::function<bool()>& done, int timeoutMs = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

// Runs the message loop for `ms` milliseconds.
inline void pumpFor (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}
}
