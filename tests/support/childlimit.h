// Holding a test's child process to what any user meets (defined in testutil.cpp).
#pragma once

namespace kvtest {

// How a forked child that is about to exec a program is held to what any user meets.
// `permissions`: the program it execs obeys permission bits even when run as root (root gives up
// the capability to override them). `fileLimit` >= 0: no file can grow past that many bytes (a
// full disk; writes fail with EFBIG, the signal that would end the program ignored). False when
// it cannot be done.
bool childLimit(bool permissions, long fileLimit = -1);
// Whether childLimit(true, ...) can work here: not root, or root allowed to give up capabilities.
bool canLimitPermissions();

}  // namespace kvtest
