#pragma once

namespace foundation {

// Hands the pages the heap holds free back to the system, so that the
// resident size follows what is in use after work that freed much (a sync's
// pages, parsed and written). It walks every arena of the allocator and
// takes each one's lock in turn: call it at an idle point, off the UI
// thread. Where the allocator has no such call it does nothing.
void returnFreeHeap();

}  // namespace foundation
