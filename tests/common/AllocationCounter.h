#pragma once

#include <cstdint>

// Counts heap allocations made by the current thread while a scope is open. The global
// operator new of every test binary feeds it, so allocations inside the hosted plug-in's
// shared library are seen too.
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
    };

    // Counts allocations on whichever thread calls begin() until end() on that thread.
    void beginCountingOnThisThread();
    std::int64_t endCountingOnThisThread();
}
