#pragma once
// The Final Cut transfer view over the web view of the window "main": presses on a drag
// card start a drag of the card's XML (the page never sees them), drags that offer a Final
// Cut type are taken before the page's own drop handling, and what happens goes to the
// page as the final-cut-* events. Everything runs on the main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/glib/owners.hpp"
#include "bridges/final_cut/transfer_rules.hpp"
#include "shell/drops.hpp"

namespace final_cut {

/** Sends one event to the page: name and text payload. */
using EmitEvent = std::function<void(const char* name, const char* payload)>;

class TransferView final : public shell::DragInterceptor {
public:
    TransferView(GtkWidget* view, shell::DropChain& drops, std::shared_ptr<CardBoard> board, EmitEvent emit);
    ~TransferView() override;
    TransferView(const TransferView&) = delete;
    TransferView& operator=(const TransferView&) = delete;

    bool takes(GtkWidget* view, GdkDragContext* context) override;
    bool motion(GtkWidget* view, GdkDragContext* context, gint x, gint y, guint time) override;
    bool drop(GtkWidget* view, GdkDragContext* context, gint x, gint y, guint time) override;
    void data_received(GtkWidget* view, GdkDragContext* context, gint x, gint y, GtkSelectionData* data, guint info,
                       guint time) override;

private:
    static gboolean on_press(GtkWidget*, GdkEventButton*, gpointer);
    static gboolean on_release(GtkWidget*, GdkEventButton*, gpointer);
    static gboolean on_pointer_motion(GtkWidget*, GdkEventMotion*, gpointer);
    static void on_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData*, guint, guint, gpointer);
    static gboolean on_failed(GtkWidget*, GdkDragContext*, GtkDragResult, gpointer);
    static void on_end(GtkWidget*, GdkDragContext*, gpointer);

    void start_drag(const Card& card, GdkEventMotion* event);
    void update_cursor();

    GtkWidget* view_;
    shell::DropChain& drops_;
    // The window's chain may end first; this view then has no membership left to end.
    std::shared_ptr<const bool> drops_alive_;
    std::shared_ptr<CardBoard> board_;
    EmitEvent emit_;
    // The widget the drags out belong to, so WebKit's own drag source is never involved.
    base::glib::GObjectPtr<GtkWidget> source_;
    base::glib::SignalConnections source_handlers_;
    base::glib::SignalConnections view_handlers_;
    std::optional<Card> pressed_;
    bool swallow_release_ = false;
    std::string dragged_xml_;
    bool drag_failed_ = false;
    double pointer_x_ = -1;
    double pointer_y_ = -1;
    bool hand_shown_ = false;
    base::glib::GObjectPtr<GdkCursor> page_cursor_;
};

}  // namespace final_cut
