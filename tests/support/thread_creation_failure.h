#pragma once

// Lets a test make new threads fail to start, as they do when the process is
// out of threads or memory. A test program that links tamsy_thread_creation_
// failure defines pthread_create itself, so that every library of the
// program (std::thread included) creates its threads through it; while a
// RefuseNewThreads lives, each call answers EAGAIN.

namespace tamsy::test {

class RefuseNewThreads {
public:
    RefuseNewThreads();
    ~RefuseNewThreads();
    RefuseNewThreads(const RefuseNewThreads&) = delete;
    RefuseNewThreads& operator=(const RefuseNewThreads&) = delete;

    // How many threads were refused since this began.
    int refused() const;

private:
    int m_refused_before { 0 };
};

} // namespace tamsy::test
