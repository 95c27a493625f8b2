#include "shell/script_engine_warmup.hpp"

#include <glib.h>
#include <jsc/jsc.h>

namespace shell {

namespace {

gboolean warm_script_engine(gpointer) {
    // A context of its own, dropped at once: what stays is the engine's one-time set-up,
    // which the page's messages then reuse.
    JSCContext* context = jsc_context_new();
    g_object_unref(context);
    return G_SOURCE_REMOVE;
}

}  // namespace

void warm_script_engine_when_idle() {
    // Low priority: anything the page or the window asks for first runs first.
    g_idle_add_full(G_PRIORITY_LOW, warm_script_engine, nullptr, nullptr);
}

}  // namespace shell
