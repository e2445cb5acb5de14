// The shell's lifetime against other threads, in the real engine on a
// private X server: handles and answers that outlive the application are
// let go on the thread that holds them, and touch nothing of GTK's or
// WebKit's. Run under AddressSanitizer by scripts/test.

#include "manifest/application_context.h"
#include "manifest/embedded_web_files.h"
#include "platform/base/webkit_ptr.h"
#include "platform/webview/webview.h"
#include "tests/support/private_display.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using tamsy::webview::AppHandle;
using tamsy::webview::Builder;
using tamsy::webview::Invocation;

std::unique_ptr<tamsy::webview::Context> application_context()
{
    auto context = tamsy_corvel_desktop_lib::run::inner(
        tamsy::webview::EmbeddedFiles(tamsy_corvel_desktop_lib::embedded_web_files()), TAMSY_TEST_SERVICE_ORIGIN,
        TAMSY_DEV_SERVER_URL);
    EXPECT_TRUE(context.has_value());
    return std::make_unique<tamsy::webview::Context>(std::move(context).value());
}

// Ends the application the way a user does: its windows go. (GTK's own
// pop-ups, such as tooltips, go with the windows that hold them.)
void close_every_window()
{
    std::vector<tamsy::glib::Ptr<GtkWindow>> windows;
    auto listed = tamsy::glib::adopt(gtk_window_list_toplevels());
    for (GList* window = listed.get(); window; window = window->next) {
        if (gtk_window_get_window_type(GTK_WINDOW(window->data)) == GTK_WINDOW_TOPLEVEL)
            windows.push_back(tamsy::glib::retain(GTK_WINDOW(window->data)));
    }
    for (auto& window : windows)
        gtk_widget_destroy(GTK_WIDGET(window.get()));
}

gboolean close_every_window_later(gpointer)
{
    close_every_window();
    return G_SOURCE_REMOVE;
}

// One display for the process: GTK connects to a display once.
const tamsy::test::PrivateDisplay& display()
{
    static tamsy::test::PrivateDisplay display;
    return display;
}

class ShellLifetime : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(display().ready());
        // A test that waits for something that never comes ends failing,
        // not hanging.
        m_deadline = g_timeout_add_seconds(60, [](gpointer self) {
            ADD_FAILURE() << "the application was still running after a minute";
            static_cast<ShellLifetime*>(self)->m_deadline = 0;
            close_every_window();
            return G_SOURCE_REMOVE;
        }, this);
    }
    void TearDown() override
    {
        if (m_deadline)
            g_source_remove(m_deadline);
    }

private:
    guint m_deadline { 0 };
};

TEST_F(ShellLifetime, AWorkersLastHandleOutlivesTheApplication)
{
    std::thread worker;
    std::atomic<int> answered { 0 };
    std::string refusal;
    Builder builder;
    builder.setup([&](AppHandle& app) -> tamsy::webview::Outcome<tamsy::Ok> {
        auto window = app.get_window("main");
        EXPECT_TRUE(window.has_value());
        // The worker keeps the only handle and uses it until it is refused;
        // the handle then goes with the worker's thread.
        worker = std::thread([window = std::move(*window), &answered, &refusal] {
            for (;;) {
                auto titled = window.set_title("from a worker");
                if (!titled) {
                    refusal = titled.error();
                    return;
                }
                ++answered;
                std::this_thread::sleep_for(2ms);
            }
        });
        g_timeout_add(300, &close_every_window_later, nullptr);
        return tamsy::Ok {};
    });
    auto outcome = std::move(builder).run(application_context());
    worker.join();
    EXPECT_TRUE(outcome.has_value()) << outcome.error();
    EXPECT_GT(answered.load(), 0);
    // Either the window or the whole application was gone by then.
    EXPECT_TRUE(refusal == "the application has ended" || refusal == "window `main` not found") << refusal;
}

TEST_F(ShellLifetime, CallsInFlightAreAnsweredAfterTheEndWithoutHarm)
{
    // The sign-in page asks whether the service answers as soon as it
    // opens; those calls are held past the end of the application.
    std::mutex mutex;
    std::vector<std::shared_ptr<Invocation>> held;
    Builder builder;
    builder.invoke_handler([&](Invocation& invocation) {
        std::lock_guard lock(mutex);
        held.push_back(std::make_shared<Invocation>(std::move(invocation)));
        if (held.size() == 1)
            g_timeout_add(100, &close_every_window_later, nullptr);
        return true;
    });
    auto outcome = std::move(builder).run(application_context());
    EXPECT_TRUE(outcome.has_value()) << outcome.error();
    ASSERT_FALSE(held.empty());

    // Answered, and their handles dropped, on another thread after the end.
    std::thread worker([calls = std::move(held)]() mutable {
        for (auto& call : calls) {
            call->responder.resolve_json("{\"online\":true}");
            EXPECT_FALSE(call->window.set_title("late").has_value());
            EXPECT_FALSE(call->app.get_window("main").has_value());
        }
        calls.clear();
    });
    worker.join();
}

} // namespace
