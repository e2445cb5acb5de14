#pragma once

// The async runtime: a fixed set of worker threads for tasks, a growing pool
// of threads for blocking work, and the hand-back of results to the UI
// thread's main context. It is created on first use and lives until the
// process ends; its threads are never joined.
//
// Tasks are plain callables. A task that must wait for something (a network
// answer, a pause) does not block its worker: it starts the wait and leaves a
// continuation, which runs as a new task when the wait ends.

#include <glib.h>

#include <cstddef>
#include <functional>

namespace tamsy::runtime {

using Task = std::function<void()>;

// Sets the number of worker threads that the runtime starts with, before
// its first use (a test's main or fixture calls it; the program keeps the
// default of one worker per core). False, and nothing changes, once the
// runtime exists or for a count of 0.
bool set_worker_count(std::size_t count);

// The number of worker threads of the runtime (creates it when needed).
std::size_t worker_count();

// Starts `task` on a worker thread, detached: nothing is returned, and the
// caller does not wait. Long-running tasks (the connectivity monitor) are
// spawned the same way; they keep no worker while they wait. A task that
// throws ends there; the worker goes on with the next one.
void spawn(Task task);

// Runs `job` on the pool for blocking work, then `then` (when given) as a
// task on a worker thread. The pool grows as needed, so blocking jobs do not
// queue behind each other (up to a large cap), and never occupy a worker.
// `then` runs whatever became of the job: also when it threw, and when it
// could not start because no thread could be created and none was running.
// A caller that waits for a job therefore always goes on; one that needs the
// job's result keeps it where `then` can tell whether it came.
void spawn_blocking(Task job, Task then = {});

// Runs `callback` on the thread that runs the default main context (the UI
// thread) with g_main_context_invoke_full at G_PRIORITY_DEFAULT. The callable
// is freed by the source's destroy notify, also when it never runs.
void invoke_on_ui(Task callback);

// Same, on `context` (tests use a private context; nullptr is the default).
void invoke_on_context(GMainContext* context, Task callback);

} // namespace tamsy::runtime
