/*
 * Gives each drag over the view a single owner and turns a dropped text/uri-list into local paths.
 * The first motion or drop of a drag asks the interceptors in order, and the answer, even when
 * nobody wants it, is held as a claim on that drag context. Leave and data signals never ask
 * again: they go to the claim's holder or fall through to the view. For a file drop, the drop step
 * requests the data, and its arrival is what finishes the drag and reports the paths.
 */
#include "shell/drops.hpp"

#include <algorithm>

#include "base/glib/owners.hpp"
#include "shell/gtk_owners.hpp"

namespace shell {

using base::glib::GCharPtr;
using base::glib::GErrorPtr;
using base::glib::out;

namespace fs = std::filesystem;

namespace {

GdkAtom uri_list_atom() { return gdk_atom_intern_static_string("text/uri-list"); }

// Atoms are interned, so comparing the pointers compares the type names.
bool offers(GdkDragContext* context, GdkAtom type) {
    for (GList* item = gdk_drag_context_list_targets(context); item != nullptr; item = item->next) {
        if (GDK_POINTER_TO_ATOM(item->data) == type) return true;
    }
    return false;
}

// Never a move: the source would delete the user's file once the drop succeeded.
GdkDragAction copy_action(GdkDragContext* context) {
    // A source offering move and copy gets copy; one offering only move gets 0, which motion and
    // drop treat as a refusal.
    const GdkDragAction offered = gdk_drag_context_get_actions(context);
    if ((offered & GDK_ACTION_COPY) != 0) return GDK_ACTION_COPY;
    if ((offered & GDK_ACTION_LINK) != 0) return GDK_ACTION_LINK;
    return static_cast<GdkDragAction>(0);
}

}  // namespace

void DragInterceptor::leave(GtkWidget*, GdkDragContext*, guint) {}

// GTK runs connected handlers of these signals before the widget class's own, so stopping the
// emission in one of them keeps the drag from the view.
DropChain::DropChain(GtkWidget* view) : view_(view) {
    handlers_.connect(view, "drag-motion", G_CALLBACK(on_motion), this);
    handlers_.connect(view, "drag-leave", G_CALLBACK(on_leave), this);
    handlers_.connect(view, "drag-drop", G_CALLBACK(on_drop), this);
    handlers_.connect(view, "drag-data-received", G_CALLBACK(on_data_received), this);
}

DropChain::~DropChain() {
    *alive_ = false;
    // The weak reference carries `this`; left in place, it would call into a destroyed chain when
    // the context dies.
    forget_claim();
}

void DropChain::add(int order, DragInterceptor* interceptor) {
    interceptors_.emplace_back(order, interceptor);
    // Stable, so interceptors with equal `order` are asked in the sequence they were added.
    std::stable_sort(interceptors_.begin(), interceptors_.end(),
                     [](const auto& left, const auto& right) { return left.first < right.first; });
}

void DropChain::remove(DragInterceptor* interceptor) {
    // Without this, a later leave or data signal would reach an interceptor that has left. The
    // next motion of the same drag asks the remaining ones afresh.
    if (claimed_by_ == interceptor) forget_claim();
    std::erase_if(interceptors_, [interceptor](const auto& entry) { return entry.second == interceptor; });
}

void DropChain::add_target(const char* type, guint info) {
    GtkTargetList* targets = gtk_drag_dest_get_target_list(view_);
    if (targets == nullptr) {
        const TargetListPtr created(gtk_target_list_new(nullptr, 0));
        gtk_drag_dest_set_target_list(view_, created.get());  // the view takes a reference of its own
        // Stays valid after `created` lets go at the end of this block, because the view's
        // reference holds the list.
        targets = created.get();
    }
    gtk_target_list_add(targets, gdk_atom_intern(type, FALSE), 0, info);
}

void DropChain::watch_leaves(std::function<void()> watcher) { leave_watchers_.push_back(std::move(watcher)); }

// Runs as the context is disposed. Clearing the claim stops a later context allocated at the same
// address from inheriting this drag's owner. The weak reference is already spent here, so it must
// not be removed again.
void DropChain::context_gone(gpointer self, GObject* context) {
    auto* chain = static_cast<DropChain*>(self);
    if (reinterpret_cast<GObject*>(chain->claimed_context_) == context) {
        chain->claimed_context_ = nullptr;
        chain->claimed_by_ = nullptr;
    }
}

void DropChain::forget_claim() {
    // A non-null context means the weak reference is still in place, since `context_gone` clears
    // the pointer when it fires.
    if (claimed_context_ != nullptr) g_object_weak_unref(G_OBJECT(claimed_context_), context_gone, this);
    claimed_context_ = nullptr;
    claimed_by_ = nullptr;
}

DragInterceptor* DropChain::owner_of(GdkDragContext* context) {
    // May return null for a known context: that is the remembered answer that nobody takes this
    // drag.
    if (context == claimed_context_) return claimed_by_;
    // A different context means a new drag; the old one's weak reference goes before the single
    // claim is overwritten.
    forget_claim();
    for (const auto& [order, interceptor] : interceptors_) {
        if (interceptor->takes(view_, context)) {
            claimed_context_ = context;
            claimed_by_ = interceptor;
            g_object_weak_ref(G_OBJECT(context), context_gone, this);
            return interceptor;
        }
    }
    // Remember that nobody takes it, so later motions go straight to WebKit.
    claimed_context_ = context;
    claimed_by_ = nullptr;
    g_object_weak_ref(G_OBJECT(context), context_gone, this);
    return nullptr;
}

gboolean DropChain::on_motion(GtkWidget* view, GdkDragContext* context, gint x, gint y, guint time, gpointer self) {
    DragInterceptor* owner = static_cast<DropChain*>(self)->owner_of(context);
    if (owner == nullptr) return FALSE;
    // Stopped even if the owner then refuses this spot, so a refused position is not offered to
    // WebKit instead.
    g_signal_stop_emission_by_name(view, "drag-motion");
    return owner->motion(view, context, x, y, time) ? TRUE : FALSE;
}

void DropChain::on_leave(GtkWidget* view, GdkDragContext* context, guint time, gpointer self) {
    auto* chain = static_cast<DropChain*>(self);
    // Watchers run before the ownership test, as they must hear of unclaimed drags too.
    for (const auto& watcher : chain->leave_watchers_) watcher();
    // The claim is kept after a leave: the drop and its data may still follow for the same context
    // and need the same owner.
    if (context != chain->claimed_context_ || chain->claimed_by_ == nullptr) return;
    g_signal_stop_emission_by_name(view, "drag-leave");
    chain->claimed_by_->leave(view, context, time);
}

gboolean DropChain::on_drop(GtkWidget* view, GdkDragContext* context, gint x, gint y, guint time, gpointer self) {
    DragInterceptor* owner = static_cast<DropChain*>(self)->owner_of(context);
    if (owner == nullptr) return FALSE;
    g_signal_stop_emission_by_name(view, "drag-drop");
    return owner->drop(view, context, x, y, time) ? TRUE : FALSE;
}

void DropChain::on_data_received(GtkWidget* view, GdkDragContext* context, gint x, gint y, GtkSelectionData* data,
                                 guint info, guint time, gpointer self) {
    auto* chain = static_cast<DropChain*>(self);
    // Data for an unclaimed drag was requested by someone else, such as WebKit, and must reach
    // them untouched.
    if (context != chain->claimed_context_ || chain->claimed_by_ == nullptr) return;
    g_signal_stop_emission_by_name(view, "drag-data-received");
    chain->claimed_by_->data_received(view, context, x, y, data, info, time);
}

std::vector<fs::path> paths_from_uri_list(std::string_view uri_list) {
    std::vector<fs::path> paths;
    while (!uri_list.empty()) {
        const auto end = uri_list.find('\n');
        std::string line(uri_list.substr(0, end));
        // With no line end left, `end + 1` would wrap to 0 and the loop would never finish, so the
        // rest is set empty instead.
        uri_list = end == std::string_view::npos ? std::string_view() : uri_list.substr(end + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (line.empty() || line.front() == '#') continue;
        GErrorPtr failure;
        GCharPtr host;
        GCharPtr name(g_filename_from_uri(line.c_str(), out(host), out(failure)));
        // A file on another machine is no path of this one.
        if (host && std::string_view(host.get()) != "localhost") continue;
        if (!name || name.get()[0] != '/') continue;
        paths.emplace_back(name.get());
    }
    return paths;
}

bool FileDropInterceptor::takes(GtkWidget*, GdkDragContext* context) {
    // GTK knows the source widget only for drags begun in this process, so null marks an outside
    // drag.
    return gtk_drag_get_source_widget(context) == nullptr && offers(context, uri_list_atom());
}

bool FileDropInterceptor::motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time) {
    const GdkDragAction action = copy_action(context);
    // Action 0 tells the source that a drop here would be refused, matching the false returned
    // below.
    gdk_drag_status(context, action, time);
    return action != 0;
}

bool FileDropInterceptor::drop(GtkWidget* view, GdkDragContext* context, gint, gint, guint time) {
    if (copy_action(context) == 0) {
        // No data will be requested, so the drag has to be finished here or the source would be
        // left waiting.
        gtk_drag_finish(context, FALSE, FALSE, time);
        return true;
    }
    // Only asks: the answer comes later as drag-data-received, and `data_received` finishes the
    // drag.
    gtk_drag_get_data(view, context, uri_list_atom(), time);
    return true;
}

void FileDropInterceptor::data_received(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                                        guint time) {
    std::vector<fs::path> paths;
    // Negative when the transfer failed; that and an empty list both end as an unsuccessful drop.
    const gint length = gtk_selection_data_get_length(data);
    if (length > 0 && gtk_selection_data_get_data_type(data) == uri_list_atom()) {
        const auto* bytes = reinterpret_cast<const char*>(gtk_selection_data_get_data(data));
        paths = paths_from_uri_list(std::string_view(bytes, static_cast<std::size_t>(length)));
    }
    // Success means at least one local path was found. The drag is finished before the callback,
    // so the source does not wait on what the callback does.
    gtk_drag_finish(context, !paths.empty(), FALSE, time);
    if (!paths.empty()) dropped_(std::move(paths));
}

}  // namespace shell
