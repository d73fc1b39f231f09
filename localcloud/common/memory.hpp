#pragma once
// Freed memory stays in the allocator's arenas, one per worker thread that
// allocated it; after a burst that has ended (sessions gone) it is handed back
// to the system.
namespace lc {

// Blocks of 256 KiB and more (large documents, the outboxes' messages, report
// buffers) get mappings of their own, which go back to the system as they are
// freed. Left to itself the allocator raises that bound after the first such
// free and keeps later ones in its arenas, where a trim may not reach them.
void map_large_blocks_apart();

void return_free_memory();

} // namespace lc
