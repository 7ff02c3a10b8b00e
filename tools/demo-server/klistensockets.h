#pragma once

// Sockets a service manager passed to this process (socket activation):
// LISTEN_PID names the process, LISTEN_FDS counts descriptors from 3 on.

constexpr int kFirstListenSocket = 3;

// The number of sockets passed to this process, 0 when none (also when they
// were meant for another process). Clears the variables, so that programs
// started from here do not take the sockets as theirs, and keeps the
// descriptors from them.
int takeListenSockets();
