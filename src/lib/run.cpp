/*
 * Starts the desktop application. run registers the navigation plugin, the setup hook and the
 * command dispatcher on a webview builder, builds the application context on a helper thread, then
 * hands that context to the builder's run loop. The navigation handler and the setup hook share
 * one atomic flag, each through its own copy of a shared pointer. Every failure on the way prints
 * a message to standard error and ends the process with status 101 through _Exit, so no
 * destructors or exit handlers run.
 */
#include "src/lib/run.h"

#include "manifest/embedded_web_files.h"
#include "platform/webview/webview.h"
#include "src/lib/command_dispatch.h"
#include "src/lib/navigation_policy.h"
#include "src/lib/setup_hook.h"
#include "src/lib/url_model.h"

#include <pthread.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace tamsy_corvel_desktop_lib::run {

namespace {

constexpr size_t context_thread_stack = 8 * 1024 * 1024;

// Ends the process at once: nothing else runs before the message is out.
[[noreturn]] void fail(std::string_view what, std::string_view detail)
{
    std::fprintf(stderr, "%.*s: %.*s\n", int(what.size()), what.data(), int(detail.size()), detail.data());
    std::fflush(stderr);
    // _Exit skips exit handlers and static destructors, which is why stderr is flushed just before
    // it.
    std::_Exit(101);
}

std::string os_error_text(int code)
{
    return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

struct ContextJob {
    tamsy::webview::EmbeddedFiles files;
    std::string_view dev_server_url;
    std::unique_ptr<tamsy::webview::Context> context;
};

// Runs on the context thread, alone: the main thread waits for it.
void* build_context(void* data)
{
    auto* job = static_cast<ContextJob*>(data);
    // Gives the thread the same name the failure message below prints.
    pthread_setname_np(pthread_self(), "tamsy-context");
    auto context = application_context(job->files, job->dev_server_url);
    if (!context) {
        std::fprintf(stderr, "thread 'tamsy-context' failed: %s\n", context.error().message.c_str());
        std::fprintf(stderr, "the generated application context failed during creation\n");
        std::fflush(stderr);
        std::_Exit(101);
    }
    job->context = std::make_unique<tamsy::webview::Context>(std::move(context).value());
    return nullptr;
}

// The context is built on a thread of its own with an 8 MiB stack and
// handed back whole.
std::unique_ptr<tamsy::webview::Context> context_on_thread(
    tamsy::webview::EmbeddedFiles files, std::string_view dev_server_url)
{
    // The job lives on this stack; handing its address to the thread works because pthread_join
    // below waits for the thread before the job goes out of scope.
    ContextJob job { files, dev_server_url, nullptr };
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    int error = pthread_attr_setstacksize(&attributes, context_thread_stack);
    pthread_t thread {};
    // If setting the stack size fails, no thread is created and that error code is the one
    // reported.
    if (!error)
        error = pthread_create(&thread, &attributes, &build_context, &job);
    pthread_attr_destroy(&attributes);
    if (error)
        fail("unable to create thread with 8MiB stack", os_error_text(error));
    // Reached only when the thread started; build_context either fills job.context or ends the
    // process, so the pointer returned is set.
    pthread_join(thread, nullptr);
    return std::move(job.context);
}

} // namespace

tamsy::Result<tamsy::webview::Context, ContextError> application_context(
    tamsy::webview::EmbeddedFiles files, std::string_view dev_server_url)
{
    return inner(files, app_base_url(), dev_server_url);
}

void run(std::string_view dev_server_url)
{
    // Starts false; the navigation handler and the setup hook each get a copy of this pointer, so
    // both see the same flag for as long as either holds it.
    auto app_page_active = std::make_shared<std::atomic<bool>>(false);
    auto for_navigation = app_page_active;
    auto for_setup = app_page_active;

    tamsy::webview::Builder builder;

    auto plugin = tamsy::webview::Plugin::build(
        std::string(navigation_plugin_name), navigation_handler(std::move(for_navigation)));
    if (!plugin)
        fail("valid plugin", plugin.error());
    builder.plugin(std::move(plugin).value());

    builder.setup(setup_hook(std::move(for_setup)));
    builder.invoke_handler(&dispatch_command);

    // Built only after the builder is configured; this call blocks until the helper thread has
    // finished.
    auto context = context_on_thread(tamsy::webview::EmbeddedFiles(embedded_web_files()), dev_server_url);

    // Does not return while the application runs; a failure result ends the process like every
    // other start-up fault.
    auto outcome = std::move(builder).run(std::move(context));
    if (!outcome)
        fail("error while running TamsyCorvel desktop", outcome.error());
}

} // namespace tamsy_corvel_desktop_lib::run
