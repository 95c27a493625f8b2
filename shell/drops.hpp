#pragma once
// Drops onto the web view. Outside drags reach an ordered chain of interceptors before the
// web view's own handlers, so a file dragged from the file manager never makes WebKit
// navigate to it. The first interceptor (lowest order) that takes a drag handles all of its
// signals; a drag that none takes goes to WebKit as usual (drags inside the page).

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "base/glib/owners.hpp"

namespace shell {

class DragInterceptor {
public:
    virtual ~DragInterceptor() = default;
    /** Whether this interceptor handles the drag; asked at its first motion over the view. */
    virtual bool takes(GtkWidget* view, GdkDragContext* context) = 0;
    /** As GtkWidget::drag-motion: true when the pointer is over a place that accepts the drop. */
    virtual bool motion(GtkWidget* view, GdkDragContext* context, gint x, gint y, guint time) = 0;
    /** GTK sends a leave before the drop too. */
    virtual void leave(GtkWidget* view, GdkDragContext* context, guint time);
    virtual bool drop(GtkWidget* view, GdkDragContext* context, gint x, gint y, guint time) = 0;
    virtual void data_received(GtkWidget* view, GdkDragContext* context, gint x, gint y, GtkSelectionData* data,
                               guint info, guint time) = 0;
};

class DropChain {
public:
    explicit DropChain(GtkWidget* view);
    ~DropChain();
    DropChain(const DropChain&) = delete;
    DropChain& operator=(const DropChain&) = delete;

    /** Lower `order` is asked first; the interceptor must outlive its membership. */
    void add(int order, DragInterceptor* interceptor);
    void remove(DragInterceptor* interceptor);
    /** Adds a drag type to the types the view accepts (the view's own list is kept). */
    void add_target(const char* type, guint info);
    /** Called whenever a drag leaves the view, whoever handles it (WebKit included). */
    void watch_leaves(std::function<void()> watcher);
    /** Reads false once the chain is gone, for a member that may outlive it (it need not leave then). */
    std::shared_ptr<const bool> alive() const { return alive_; }

private:
    static gboolean on_motion(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer);
    static void on_leave(GtkWidget*, GdkDragContext*, guint, gpointer);
    static gboolean on_drop(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer);
    static void on_data_received(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData*, guint, guint, gpointer);
    static void context_gone(gpointer self, GObject* context);
    DragInterceptor* owner_of(GdkDragContext* context);
    void forget_claim();

    GtkWidget* view_;
    std::vector<std::pair<int, DragInterceptor*>> interceptors_;
    base::glib::SignalConnections handlers_;
    std::vector<std::function<void()>> leave_watchers_;
    GdkDragContext* claimed_context_ = nullptr;
    DragInterceptor* claimed_by_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

/** The local files named by a text/uri-list (comments, blank lines and other schemes skipped). */
std::vector<std::filesystem::path> paths_from_uri_list(std::string_view uri_list);

/** Takes outside drags that offer text/uri-list and reports the dropped files. */
class FileDropInterceptor final : public DragInterceptor {
public:
    explicit FileDropInterceptor(std::function<void(std::vector<std::filesystem::path>)> dropped)
        : dropped_(std::move(dropped)) {}

    bool takes(GtkWidget* view, GdkDragContext* context) override;
    bool motion(GtkWidget* view, GdkDragContext* context, gint x, gint y, guint time) override;
    bool drop(GtkWidget* view, GdkDragContext* context, gint x, gint y, guint time) override;
    void data_received(GtkWidget* view, GdkDragContext* context, gint x, gint y, GtkSelectionData* data, guint info,
                       guint time) override;

private:
    std::function<void(std::vector<std::filesystem::path>)> dropped_;
};

}  // namespace shell
