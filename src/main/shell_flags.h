// The shell's two process-wide flags; each only ever goes from false to true
// within a run (release on write, acquire on read).
#pragma once

#include <atomic>

namespace zuvo::shell {

inline std::atomic<bool> TRAY_READY{false};  // the tray icon exists: closing the window hides it
inline std::atomic<bool> QUITTING{false};    // the user chose "quit": a close goes ahead

inline bool tray_ready() { return TRAY_READY.load(std::memory_order_acquire); }
inline bool quitting() { return QUITTING.load(std::memory_order_acquire); }

}  // namespace zuvo::shell
