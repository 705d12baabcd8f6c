// Counts heap allocations made by the calling thread, for tests that prove a pen path allocates
// nothing. Linking this file replaces the global operator new of the whole test program; the
// count is per thread because background queues (the log, coalesced saves) may allocate meanwhile.
#pragma once

namespace nw::test {

long allocationsOnThisThread();

}  // namespace nw::test
