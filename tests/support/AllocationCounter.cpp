#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

#if defined(__SANITIZE_THREAD__)
// The sanitizer runtime's allocation hooks (sanitizer/allocator_interface.h, not always installed).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace {
thread_local long allocations = 0;
}

namespace nw::test {
long allocationsOnThisThread() { return allocations; }
}  // namespace nw::test

// Only programs that call allocationsOnThisThread() pull this object file in, and with it these
// replacements.
#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer has an allocator of its own: replacing operator new would make every
// allocation (Qt's too) look like one of this program's and hide which library made it. Its
// allocation hook counts the same allocations.
namespace {
void countAllocation(const volatile void*, std::size_t) { ++allocations; }
void ignoreFree(const volatile void*) {}
const bool hooked = __sanitizer_install_malloc_and_free_hooks(countAllocation, ignoreFree) != 0;
}  // namespace
#else
void* operator new(std::size_t n) {
    ++allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return ::operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#endif
