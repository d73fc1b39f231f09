#pragma once
// Freed memory stays in the allocator's arenas, one per worker thread that
// allocated it; after a burst that has ended (sessions gone) it is handed back
// to the system.
namespace lc {

void return_free_memory();

} // namespace lc
