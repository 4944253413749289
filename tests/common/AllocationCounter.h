#pragma once

#include <cstdint>

// Counts heap allocations and mutex locks made by the current thread while a scope is open.
// Every test binary interposes operator new, the malloc family and the pthread lock calls, so
// what the hosted plug-in's shared library does is seen too. Sanitizer builds intercept malloc
// and locks themselves: there only operator new is counted (locksAreCounted() is false).
namespace allocation
{
    // Opens a counting scope on the calling thread; nesting is not supported.
    class ScopedCounter
    {
    public:
        ScopedCounter();
        ~ScopedCounter();
        std::int64_t allocations() const;
        std::int64_t bytes() const;
        std::int64_t locks() const;
    };

    bool locksAreCounted();

    // Counts allocations on whichever thread calls begin() until end() on that thread.
    void beginCountingOnThisThread();
    std::int64_t endCountingOnThisThread();
}
