/*
 * Carries Final Cut XML in both directions over one widget and reports each outcome to the page as
 * an event. A drag coming in passes through takes, motion and drop, and ends in data_received,
 * which judges the text. A drag going out begins with a press on a card, starts at the next
 * pointer movement, supplies its XML on request and ends in on_end. Both the press handling and
 * the cursor look up cards in the shared CardBoard, so a new list from the page takes effect at
 * once.
 */
#include "bridges/final_cut/transfer_view.hpp"

#include <pango/pangocairo.h>
#include <sys/stat.h>

#include "base/files/utf8.hpp"
#include "bridges/final_cut/page_events.hpp"
#include "shell/gtk_owners.hpp"
#include "shell/shell.hpp"

namespace final_cut {

using base::glib::GCharPtr;
using base::glib::GObjectPtr;

namespace {

constexpr int kImageWidth = 280;
constexpr int kImageHeight = 54;

// GDK keeps the pointer instead of copying the text, so pass only strings that live as long as the
// program, such as the type constants.
GdkAtom atom(const char* type) { return gdk_atom_intern_static_string(type); }

std::vector<std::string> offered_types(GdkDragContext* context) {
    std::vector<std::string> types;
    for (GList* item = gdk_drag_context_list_targets(context); item != nullptr; item = item->next) {
        // gdk_atom_name allocates the string, so it is owned here; the target list belongs to the
        // context and is not freed.
        GCharPtr name(gdk_atom_name(GDK_POINTER_TO_ATOM(item->data)));
        types.emplace_back(name.get());
    }
    return types;
}

GdkRGBA theme_color(GtkWidget* widget, const char* name, GdkRGBA fallback) {
    GdkRGBA color = fallback;
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    if (!gtk_style_context_lookup_color(gtk_widget_get_style_context(top != nullptr ? top : widget), name, &color)) {
        color = fallback;
    }
    return color;
}

// The card's title on the window's background, the image's top left corner at the pointer.
shell::CairoSurfacePtr drag_image(GtkWidget* widget, const std::string& title) {
    shell::CairoSurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kImageWidth, kImageHeight));
    {
        shell::CairoPtr cr(cairo_create(surface.get()));
        const GdkRGBA background = theme_color(widget, "theme_bg_color", GdkRGBA{1, 1, 1, 1});
        const GdkRGBA text = theme_color(widget, "theme_fg_color", GdkRGBA{0, 0, 0, 1});
        gdk_cairo_set_source_rgba(cr.get(), &background);
        cairo_paint(cr.get());

        GObjectPtr<PangoLayout> layout(pango_cairo_create_layout(cr.get()));
        const GCharPtr font_name = base::glib::string_property(gtk_settings_get_default(), "gtk-font-name");
        const shell::FontDescriptionPtr font(
            pango_font_description_from_string(font_name != nullptr ? font_name.get() : "Sans"));
        pango_font_description_set_weight(font.get(), PANGO_WEIGHT_BOLD);
        pango_font_description_set_size(font.get(), 14 * PANGO_SCALE);
        pango_layout_set_font_description(layout.get(), font.get());
        // One line, cut with an ellipsis where it does not fit the title's 256 × 32 rectangle.
        pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
        // Pango measures in PANGO_SCALE units per pixel, whereas the cairo rectangle below is in
        // plain pixels.
        pango_layout_set_width(layout.get(), 256 * PANGO_SCALE);
        pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_END);
        pango_layout_set_text(layout.get(), title.c_str(), -1);
        gdk_cairo_set_source_rgba(cr.get(), &text);
        cairo_rectangle(cr.get(), 12, 10, 256, 32);
        cairo_clip(cr.get());
        cairo_move_to(cr.get(), 12, 10);
        pango_cairo_show_layout(cr.get(), layout.get());
    }  // the layout, then the context, are done with the surface before it is handed on
    // GTK takes the icon's hot spot from the device offset, so zero puts the corner at the
    // pointer.
    cairo_surface_set_device_offset(surface.get(), 0, 0);
    return surface;
}

// A path with an embedded NUL is refused because stat would see only the part before it. stat
// follows links, so a link to a missing target counts as absent.
bool something_exists(const std::string& path) {
    struct stat info {};
    return !path.empty() && path.find('\0') == std::string::npos && ::stat(path.c_str(), &info) == 0;
}

}  // namespace

TransferView::TransferView(GtkWidget* view, shell::DropChain& drops, std::shared_ptr<CardBoard> board, EmitEvent emit)
    : view_(view),
      drops_(drops),
      drops_alive_(drops.alive()),
      board_(std::move(board)),
      emit_(std::move(emit)),
      source_(GTK_WIDGET(g_object_ref_sink(gtk_invisible_new()))) {
    // GTK needs the source widget to have a window before a drag can begin from it.
    gtk_widget_realize(source_.get());
    for (const char* type : kDropTypes) drops_.add_target(type, 0);
    drops_.add(shell::kFileDropOrder - 50, this);
    drops_.watch_leaves([this]() { emit_(kHoverEvent, "false"); });
    gtk_widget_add_events(view_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK);
    // Connected before WebKit's class handlers run, so a handled press never reaches the page.
    view_handlers_.connect(view_, "button-press-event", G_CALLBACK(on_press), this);
    view_handlers_.connect(view_, "button-release-event", G_CALLBACK(on_release), this);
    view_handlers_.connect(view_, "motion-notify-event", G_CALLBACK(on_pointer_motion), this);
    source_handlers_.connect(source_.get(), "drag-data-get", G_CALLBACK(on_data_get), this);
    source_handlers_.connect(source_.get(), "drag-failed", G_CALLBACK(on_failed), this);
    source_handlers_.connect(source_.get(), "drag-end", G_CALLBACK(on_end), this);
    // A new list can put a card under a resting pointer, or take one away, without any motion
    // event.
    board_->on_replaced([this]() { update_cursor(); });
}

TransferView::~TransferView() {
    // The board is shared and can outlive the view, while its listener captures `this`.
    board_->on_replaced(nullptr);
    // The drop chain may already be gone, so the shared flag is read before the reference is used.
    if (*drops_alive_) drops_.remove(this);
    // Releasing source_ alone would not end the widget: GTK holds its own reference to an
    // invisible toplevel until it is destroyed.
    gtk_widget_destroy(source_.get());
}

bool TransferView::takes(GtkWidget*, GdkDragContext* context) {
    return preferred_drop_type(offered_types(context)).has_value();
}

bool TransferView::motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time) {
    emit_(kHoverEvent, "true");
    const GdkDragAction offered = gdk_drag_context_get_actions(context);
    // Copy wins whenever it is offered, so copy and move together give copy; a drag offering only
    // move gets the suggested action.
    gdk_drag_status(context, (offered & GDK_ACTION_COPY) != 0 ? GDK_ACTION_COPY : gdk_drag_context_get_suggested_action(context),
                    time);
    return true;
}

bool TransferView::drop(GtkWidget* view, GdkDragContext* context, gint, gint, guint time) {
    emit_(kHoverEvent, "false");
    const auto type = preferred_drop_type(offered_types(context));
    if (!type) {
        emit_(kErrorEvent, kDropRefused);
        // No data is requested on this path, so the drag must be finished here; otherwise
        // data_received finishes it.
        gtk_drag_finish(context, FALSE, FALSE, time);
        return true;
    }
    // gdk_atom_intern copies the name, which is needed because `type` is a local string.
    gtk_drag_get_data(view, context, gdk_atom_intern(type->c_str(), FALSE), time);
    return true;
}

void TransferView::data_received(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                                 guint time) {
    std::optional<std::string> text;
    const gint length = gtk_selection_data_get_length(data);
    // A negative length means the transfer failed and leaves `text` unset, which drop_taken
    // refuses. Length 0 gives an empty text, which is taken.
    if (length >= 0) {
        const auto* bytes = reinterpret_cast<const char*>(gtk_selection_data_get_data(data));
        text = base::repair_utf8(std::string_view(bytes != nullptr ? bytes : "", static_cast<std::size_t>(length)));
    }
    const bool taken = drop_taken(text);
    gtk_drag_finish(context, taken ? TRUE : FALSE, FALSE, time);
    if (taken) {
        emit_(kImportEvent, text->c_str());
    } else {
        emit_(kErrorEvent, kDropRefused);
    }
}

gboolean TransferView::on_press(GtkWidget*, GdkEventButton* event, gpointer self) {
    auto* view = static_cast<TransferView*>(self);
    if (event->button != GDK_BUTTON_PRIMARY) return FALSE;
    // A double click sends an extra event after its second ordinary press. That event is also kept
    // from the page when over a card, but leaves the card set by the press before it.
    if (event->type == GDK_BUTTON_PRESS) view->pressed_.reset();
    const Card* card = card_at(view->board_->cards(), event->x, event->y);
    if (card == nullptr) return FALSE;
    // Copied, because the page may replace the board before the pointer moves.
    if (event->type == GDK_BUTTON_PRESS) view->pressed_ = *card;
    view->swallow_release_ = true;
    return TRUE;
}

gboolean TransferView::on_release(GtkWidget*, GdkEventButton* event, gpointer self) {
    auto* view = static_cast<TransferView*>(self);
    // Only the release belonging to a swallowed press is held back, so the page never gets a
    // release for a press it did not see.
    if (event->button != GDK_BUTTON_PRIMARY || !view->swallow_release_) return FALSE;
    view->swallow_release_ = false;
    view->pressed_.reset();
    return TRUE;
}

gboolean TransferView::on_pointer_motion(GtkWidget*, GdkEventMotion* event, gpointer self) {
    auto* view = static_cast<TransferView*>(self);
    view->pointer_x_ = event->x;
    view->pointer_y_ = event->y;
    view->update_cursor();
    // Returning FALSE lets the page handle ordinary movement.
    if (!view->pressed_ || (event->state & GDK_BUTTON1_MASK) == 0) return FALSE;
    // The first movement after a press on a card starts its one drag.
    const Card card = std::move(*view->pressed_);
    // Cleared before the drag starts, so further movement with the button down cannot start a
    // second one.
    view->pressed_.reset();
    view->swallow_release_ = false;
    view->start_drag(card, event);
    return TRUE;
}

void TransferView::start_drag(const Card& card, GdkEventMotion* event) {
    // Checked when the drag starts, since the recording may have moved after the page reported its
    // card.
    if (!something_exists(card.source_path)) {
        emit_(kErrorEvent, kRecordingUnavailable);
        return;
    }
    // Set before the drag begins, because on_data_get reads it whenever the target asks for the
    // data.
    dragged_xml_ = card.xml;
    drag_failed_ = false;
    const shell::TargetListPtr targets(gtk_target_list_new(nullptr, 0));
    gtk_target_list_add(targets.get(), atom(kXmlType), 0, 0);
    GdkDragContext* context = gtk_drag_begin_with_coordinates(source_.get(), targets.get(), GDK_ACTION_COPY,
                                                              GDK_BUTTON_PRIMARY, reinterpret_cast<GdkEvent*>(event), -1, -1);
    if (context == nullptr) return;
    gtk_drag_set_icon_surface(context, drag_image(view_, card.title).get());
}

void TransferView::on_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer self) {
    auto* view = static_cast<TransferView*>(self);
    // The 8 is the number of bits per unit, so the length is in bytes. GTK copies the data, which
    // lets on_end clear the string.
    gtk_selection_data_set(data, atom(kXmlType), 8, reinterpret_cast<const guchar*>(view->dragged_xml_.data()),
                           static_cast<gint>(view->dragged_xml_.size()));
}

// GTK sends this before drag-end, so on_end can tell the outcomes apart. FALSE keeps GTK's own
// handling of the failure.
gboolean TransferView::on_failed(GtkWidget*, GdkDragContext*, GtkDragResult, gpointer self) {
    static_cast<TransferView*>(self)->drag_failed_ = true;
    return FALSE;
}

void TransferView::on_end(GtkWidget*, GdkDragContext*, gpointer self) {
    auto* view = static_cast<TransferView*>(self);
    view->dragged_xml_.clear();
    view->emit_(kDragEndedEvent, view->drag_failed_ ? "cancelled" : "handed-off");
}

// The open hand over a card; elsewhere the cursor the page last set.
void TransferView::update_cursor() {
    GdkWindow* window = gtk_widget_get_window(view_);
    // Before the widget is realized there is no window; hand_shown_ stays unchanged, so a later
    // call still applies the cursor.
    if (window == nullptr) return;
    const bool over_card = card_at(board_->cards(), pointer_x_, pointer_y_) != nullptr;
    // Acting only on a change protects the saved cursor: a second movement over the same card
    // would otherwise store the hand as the page's cursor.
    if (over_card == hand_shown_) return;
    hand_shown_ = over_card;
    if (over_card) {
        GdkCursor* current = gdk_window_get_cursor(window);
        // The window only lends its cursor, so a reference is taken to keep it alive while the
        // hand is shown.
        page_cursor_.reset(current != nullptr ? GDK_CURSOR(g_object_ref(current)) : nullptr);
        GObjectPtr<GdkCursor> hand(gdk_cursor_new_from_name(gdk_window_get_display(window), "grab"));
        gdk_window_set_cursor(window, hand.get());
    } else {
        // A null cursor is valid here and makes the window use its parent's cursor again.
        gdk_window_set_cursor(window, page_cursor_.get());
    }
}

}  // namespace final_cut
