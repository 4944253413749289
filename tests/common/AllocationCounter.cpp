/*
 * Counts heap allocations, requested bytes and lock calls made by the calling thread. It does this
 * by replacing every global operator new and delete, and, outside sanitizer builds, the C malloc
 * family and the pthread lock calls. All state is thread-local: beginCountingOnThisThread zeroes
 * the three counters and raises the flag, note and the lock wrappers add only while the flag is
 * up, and ScopedCounter or endCountingOnThisThread lowers it again. Each operator new goes through
 * allocate, and each delete form goes to free, which counts nothing.
 */
#include "common/AllocationCounter.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <pthread.h>

// Without a sanitizer the malloc family itself is interposed, so JUCE's HeapBlock (which calls
// malloc directly) is counted as well as operator new. Sanitizers interpose malloc themselves;
// their builds count operator new alone.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define KORVANE_COUNT_MALLOC 0
#else
 #define KORVANE_COUNT_MALLOC 1
#endif

namespace
{
// Being thread-local, the flag lets allocations made by other threads pass uncounted while one
// thread measures.
thread_local bool counting = false;
thread_local std::int64_t allocationCount = 0;
thread_local std::int64_t byteCount = 0;
thread_local std::int64_t lockCount = 0;

// Called before the real allocation, so a request that then fails is still counted.
inline void note (std::size_t size) noexcept
{
    if (counting)
    {
        ++allocationCount;
        byteCount += (std::int64_t) size;
    }
}
}

#if KORVANE_COUNT_MALLOC
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void __libc_free (void*);
void* __libc_memalign (std::size_t, std::size_t);

// Each wrapper forwards to glibc's own implementation rather than to malloc, because calling
// malloc here would re-enter this wrapper.
void* malloc (std::size_t size) { note (size); return __libc_malloc (size); }
// The request counts as one allocation of n * size bytes: calloc (4, 16) adds 1 allocation and 64
// bytes.
void* calloc (std::size_t n, std::size_t size) { note (n * size); return __libc_calloc (n, size); }
void* realloc (void* p, std::size_t size) { note (size); return __libc_realloc (p, size); }
// Frees are not counted, so within a scope the counters only grow.
void free (void* p) { __libc_free (p); }
void* memalign (std::size_t alignment, std::size_t size) { note (size); return __libc_memalign (alignment, size); }
void* aligned_alloc (std::size_t alignment, std::size_t size) { note (size); return __libc_memalign (alignment, size); }
// Locks taken by the counted thread: std::mutex, juce::CriticalSection and friends all end
// up here.
// glibc keeps its own entry points under old symbol versions only: bind to those.
int realMutexLock (pthread_mutex_t*);
int realMutexTrylock (pthread_mutex_t*);
int realRwlockRdlock (pthread_rwlock_t*);
int realRwlockWrlock (pthread_rwlock_t*);
__asm__ (".symver realMutexLock,__pthread_mutex_lock@GLIBC_2.2.5");
__asm__ (".symver realMutexTrylock,__pthread_mutex_trylock@GLIBC_2.2.5");
__asm__ (".symver realRwlockRdlock,__pthread_rwlock_rdlock@GLIBC_2.2.5");
__asm__ (".symver realRwlockWrlock,__pthread_rwlock_wrlock@GLIBC_2.2.5");
// Every lock or trylock call counts once, whether it succeeds or not; unlocks are not wrapped.
int pthread_mutex_lock (pthread_mutex_t* m) { if (counting) ++lockCount; return realMutexLock (m); }
int pthread_mutex_trylock (pthread_mutex_t* m) { if (counting) ++lockCount; return realMutexTrylock (m); }
int pthread_rwlock_rdlock (pthread_rwlock_t* l) { if (counting) ++lockCount; return realRwlockRdlock (l); }
int pthread_rwlock_wrlock (pthread_rwlock_t* l) { if (counting) ++lockCount; return realRwlockWrlock (l); }

int posix_memalign (void** out, std::size_t alignment, std::size_t size)
{
    note (size);
    // The alignment must be a power of two and a multiple of the pointer size: with 8-byte
    // pointers, 24 fails the first test and 4 fails the second.
    if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* p = __libc_memalign (alignment, size);
    if (p == nullptr)
        return ENOMEM;
    *out = p;
    return 0;
}
}
#endif

namespace
{
// With malloc interposed, the count happens inside malloc or posix_memalign, so it is noted here
// only in sanitizer builds and never twice. A zero size becomes 1 so that new still gets a real
// block. Plain new passes alignment 0 and takes the malloc path. Returns null on failure and
// leaves throwing to the caller.
void* allocate (std::size_t size, std::size_t alignment) noexcept
{
   #if ! KORVANE_COUNT_MALLOC
    note (size);
   #endif
    if (size == 0)
        size = 1;
    if (alignment > alignof (std::max_align_t))
    {
        void* p = nullptr;
        return posix_memalign (&p, alignment, size) == 0 ? p : nullptr;
    }
    return std::malloc (size);
}
}

namespace allocation
{
// Starting a scope resets the thread's counters, so a second counter on the same thread wipes the
// first one's counts.
ScopedCounter::ScopedCounter() { beginCountingOnThisThread(); }
// Only lowers the flag: the counts stay readable until the next begin on this thread.
ScopedCounter::~ScopedCounter() { counting = false; }
std::int64_t ScopedCounter::allocations() const { return allocationCount; }
std::int64_t ScopedCounter::bytes() const { return byteCount; }
std::int64_t ScopedCounter::locks() const { return lockCount; }
// True only when the malloc family and the pthread wrappers are compiled in.
bool locksAreCounted() { return KORVANE_COUNT_MALLOC != 0; }

void beginCountingOnThisThread()
{
    allocationCount = 0;
    byteCount = 0;
    lockCount = 0;
    counting = true;
}

std::int64_t endCountingOnThisThread()
{
    counting = false;
    return allocationCount;
}
}

// Throws bad_alloc when allocate returns null; the nothrow forms return that null instead.
void* operator new (std::size_t size)
{
    if (auto* p = allocate (size, 0))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (std::size_t size) { return operator new (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size, 0); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size, 0); }
void* operator new (std::size_t size, std::align_val_t a)
{
    if (auto* p = allocate (size, (std::size_t) a))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (std::size_t size, std::align_val_t a) { return operator new (size, a); }
// Every block comes from malloc or posix_memalign, so free releases aligned and sized deletes
// alike.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
