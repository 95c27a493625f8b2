// Plays Final Cut Pro's side of drag and drop in its own X client, for tests of the Orvane
// window's transfer view: a small window at the given position that either takes a dropped
// story or offers a browser clip (or plain text) as a drag.
//
//   orvane_final_cut_peer X Y target OUT   takes "com.apple.finalcutpro.xml.v1-10" into OUT
//   orvane_final_cut_peer X Y clip FILE    offers FILE's bytes as "com.apple.finalcutpro.xml"
//   orvane_final_cut_peer X Y text WORDS   offers WORDS as text/plain
//
// Prints "ready" once shown, "received N" after a drop of N bytes, "sent" when a drop target
// took its data and "finished" when its drag ended.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

static std::string offered;
static const char* offered_type = nullptr;
static const char* out_path = nullptr;

static void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

static void on_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
    gtk_selection_data_set(data, gdk_atom_intern(offered_type, FALSE), 8, reinterpret_cast<const guchar*>(offered.data()),
                           static_cast<gint>(offered.size()));
    say("sent");
}

static void on_received(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint, guint time,
                        gpointer) {
    const gint length = gtk_selection_data_get_length(data);
    bool written = false;
    if (length >= 0) {
        if (FILE* file = std::fopen(out_path, "wb")) {
            std::fwrite(gtk_selection_data_get_data(data), 1, static_cast<std::size_t>(length), file);
            written = std::fclose(file) == 0;
        }
    }
    gtk_drag_finish(context, written ? TRUE : FALSE, FALSE, time);
    std::printf("received %d\n", length);
    std::fflush(stdout);
}

static gboolean on_mapped(GtkWidget*, GdkEvent*, gpointer) {
    say("ready");
    return FALSE;
}

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s X Y target|clip|text ARG\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[3];
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Final Cut Pro stand-in");
    gtk_window_set_default_size(GTK_WINDOW(window), 200, 200);
    gtk_window_move(GTK_WINDOW(window), std::atoi(argv[1]), std::atoi(argv[2]));
    GtkWidget* box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(box), gtk_label_new(mode.c_str()));
    gtk_container_add(GTK_CONTAINER(window), box);
    if (mode == "target") {
        out_path = argv[4];
        GtkTargetEntry targets[] = {{const_cast<gchar*>("com.apple.finalcutpro.xml.v1-10"), 0, 0}};
        gtk_drag_dest_set(box, GTK_DEST_DEFAULT_ALL, targets, 1, GDK_ACTION_COPY);
        g_signal_connect(box, "drag-data-received", G_CALLBACK(on_received), nullptr);
    } else {
        if (mode == "clip") {
            gchar* bytes = nullptr;
            gsize size = 0;
            if (!g_file_get_contents(argv[4], &bytes, &size, nullptr)) return 2;
            offered.assign(bytes, size);
            g_free(bytes);
            offered_type = "com.apple.finalcutpro.xml";
        } else {
            offered = argv[4];
            offered_type = "text/plain";
        }
        GtkTargetEntry targets[] = {{const_cast<gchar*>(offered_type), 0, 0}};
        gtk_drag_source_set(box, GDK_BUTTON1_MASK, targets, 1, GDK_ACTION_COPY);
        g_signal_connect(box, "drag-data-get", G_CALLBACK(on_data_get), nullptr);
        g_signal_connect(box, "drag-end", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gpointer) { say("finished"); }), nullptr);
    }
    g_signal_connect(window, "map-event", G_CALLBACK(on_mapped), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
