#include "platform/runtime/runtime.h"

#include "platform/base/glib_ptr.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace tamsy::runtime {

namespace {

// Blocking jobs beyond this many at once wait for a free thread.
constexpr std::size_t max_blocking_threads = 512;
// An idle blocking thread ends after this long without work.
constexpr auto blocking_thread_keep_alive = std::chrono::seconds(10);

// Gives the calling runtime thread a main context of its own as its
// thread-default. g_main_context_invoke_full runs a callback at once on any
// thread whose thread-default is the global default context and can acquire
// it; without this, a hand-back to the UI thread could run on a worker while
// the UI thread is between loop iterations.
class ThreadDefaultContext {
public:
    ThreadDefaultContext()
        : m_context(glib::adopt(g_main_context_new()))
    {
        g_main_context_push_thread_default(m_context.get());
    }
    ~ThreadDefaultContext() { g_main_context_pop_thread_default(m_context.get()); }
    ThreadDefaultContext(const ThreadDefaultContext&) = delete;
    ThreadDefaultContext& operator=(const ThreadDefaultContext&) = delete;

private:
    glib::Ptr<GMainContext> m_context;
};

// Runs a task or job. One that throws ends there: its thread, and the
// process, go on, and so does a blocking job's continuation.
void run_contained(const Task& task)
{
    if (!task)
        return;
    try {
        task();
    } catch (...) {
    }
}

class WorkerPool {
public:
    explicit WorkerPool(std::size_t count)
        : m_count(count)
    {
        for (std::size_t i = 0; i < count; ++i)
            std::thread([this] { run(); }).detach();
    }

    std::size_t count() const { return m_count; }

    void push(Task task)
    {
        {
            std::lock_guard lock(m_mutex);
            m_tasks.push_back(std::move(task));
        }
        m_wake.notify_one();
    }

private:
    // Runs on a worker thread, for the life of the process.
    void run()
    {
        ThreadDefaultContext own_context;
        for (;;) {
            Task task;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return !m_tasks.empty(); });
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            run_contained(task);
        }
    }

    const std::size_t m_count;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Task> m_tasks;
};

class BlockingPool {
public:
    struct Job {
        Task work;
        Task then;
    };

    explicit BlockingPool(WorkerPool& workers)
        : m_workers(workers)
    {
    }

    void push(Job job)
    {
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
            // A thread is started unless an idle one will take the job.
            if (m_idle >= m_jobs.size() || m_threads >= max_blocking_threads) {
                m_wake.notify_one();
                return;
            }
            ++m_threads;
        }
        try {
            std::thread([this] { run(); }).detach();
            return;
        } catch (const std::exception&) {
            // Out of threads or memory for now (std::system_error,
            // std::bad_alloc): the job waits for a running thread, or fails
            // below when there is none.
        }
        std::deque<Job> stranded;
        {
            std::lock_guard lock(m_mutex);
            if (--m_threads == 0)
                stranded.swap(m_jobs);
        }
        m_wake.notify_one();
        // No thread will ever take these: each job fails without running,
        // and its continuation goes on as after any other failed job.
        for (Job& failed : stranded) {
            if (failed.then)
                m_workers.push(std::move(failed.then));
        }
    }

private:
    // Runs on a blocking-pool thread until it has been idle for a while.
    void run()
    {
        ThreadDefaultContext own_context;
        for (;;) {
            Job job;
            {
                std::unique_lock lock(m_mutex);
                ++m_idle;
                bool has_job = m_wake.wait_for(lock, blocking_thread_keep_alive, [this] { return !m_jobs.empty(); });
                --m_idle;
                if (!has_job) {
                    --m_threads;
                    return;
                }
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            run_contained(job.work);
            if (job.then)
                m_workers.push(std::move(job.then));
        }
    }

    WorkerPool& m_workers;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    std::size_t m_threads { 0 };
    std::size_t m_idle { 0 };
};

struct Runtime {
    explicit Runtime(std::size_t worker_count)
        : workers(worker_count)
        , blocking(workers)
    {
    }

    WorkerPool workers;
    BlockingPool blocking;
};

// The worker count asked for before the runtime exists (0: one per core),
// and whether it exists yet.
struct Setup {
    std::mutex mutex;
    std::size_t workers { 0 };
    bool created { false };
};

Setup& setup()
{
    static Setup* instance = new Setup;
    return *instance;
}

// Created on first use and never destroyed: detached threads may still run
// while the process exits, and must not find their pools gone.
Runtime& runtime()
{
    static Runtime* instance = [] {
        Setup& asked = setup();
        std::lock_guard lock(asked.mutex);
        asked.created = true;
        std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
        return new Runtime(asked.workers ? asked.workers : cores);
    }();
    return *instance;
}

// GLib hands a callback over to the main context's thread under locks that
// ThreadSanitizer cannot see, GLib being built without it; the hand-over is
// told to it here, so that it judges our own code alone.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
void handed_over(void* data) { __tsan_release(data); }
void taken_over(void* data) { __tsan_acquire(data); }
#else
void handed_over(void*) { }
void taken_over(void*) { }
#endif

gboolean run_invoked(gpointer data)
{
    taken_over(data);
    auto* callback = static_cast<Task*>(data);
    if (*callback)
        (*callback)();
    return G_SOURCE_REMOVE;
}

void free_invoked(gpointer data)
{
    taken_over(data);
    delete static_cast<Task*>(data);
}

} // namespace

bool set_worker_count(std::size_t count)
{
    Setup& asked = setup();
    std::lock_guard lock(asked.mutex);
    if (asked.created || count == 0)
        return false;
    asked.workers = count;
    return true;
}

std::size_t worker_count()
{
    return runtime().workers.count();
}

void spawn(Task task)
{
    runtime().workers.push(std::move(task));
}

void spawn_blocking(Task job, Task then)
{
    runtime().blocking.push({ std::move(job), std::move(then) });
}

void invoke_on_ui(Task callback)
{
    invoke_on_context(nullptr, std::move(callback));
}

void invoke_on_context(GMainContext* context, Task callback)
{
    auto* task = new Task(std::move(callback));
    handed_over(task);
    g_main_context_invoke_full(context, G_PRIORITY_DEFAULT, run_invoked, task, free_invoked);
}

} // namespace tamsy::runtime
