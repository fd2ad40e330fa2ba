#include "platform/main_loop.hpp"

#include <glib.h>

#include <cstdio>
#include <exception>

namespace trelluna {

namespace {

void call(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "[main_loop] %s\n", e.what());
    }
}

}  // namespace

void run_on_main(std::function<void()> fn) {
    if (g_main_context_is_owner(g_main_context_default())) {
        call(fn);
        return;
    }
    // Always through a source: g_main_context_invoke would run `fn` on the calling worker whenever
    // the main thread is between loop iterations (start-up, teardown, a blocking wait), and GTK
    // and WebKit must be touched from the main thread only.
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            call(*static_cast<std::function<void()>*>(data));
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(fn)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    g_source_attach(source, nullptr);
    g_source_unref(source);
}

}  // namespace trelluna
