#include "platform/main_loop.hpp"

#include <glib.h>

#include <cstdio>
#include <exception>

namespace trelluna {

void run_on_main(std::function<void()> fn) {
    auto* boxed = new std::function<void()>(std::move(fn));
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto* f = static_cast<std::function<void()>*>(data);
            try {
                (*f)();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "[main_loop] %s\n", e.what());
            }
            return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace trelluna
