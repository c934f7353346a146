#pragma once
// Runs calls on the user-interface (main) thread. Every hand-over goes through
// one locked queue that an eventfd signals and a socket notifier on the main
// thread drains, so the order of the calls is kept and the hand-over is
// visible to ThreadSanitizer (a queued Qt invocation is not).

#include <functional>

// Whether the calling thread is the application's main thread.
bool IsMainThread();

// Runs Method on the main thread and returns when it has run. On the main
// thread it runs at once. An exception that Method throws is thrown again in
// the calling thread.
void Synchronize(const std::function<void()>& Method);

// Queues Method for the main thread and returns at once. On the main thread
// it is queued as well and runs at the next drain.
void QueueOnMainThread(std::function<void()> Method);

// Runs every queued call (main thread only; elsewhere nothing happens).
// Returns whether any call ran. Waits on the main thread call this between
// their sleeps so that threads waiting in Synchronize can go on.
bool CheckSynchronize();

// Makes sure the main thread drains the queue from its event loop. Called on
// the main thread before the first worker starts; idempotent.
void InstallMainThreadDispatcher();
