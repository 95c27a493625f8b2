// A drag source in its own X client, for tests of drops onto the Orvane window: a small
// window at the given position that offers the given file as text/uri-list (copy only).
//
//   orvane_drag_source X Y PATH
//
// Prints "ready" once the window is shown, "sent" when the drop target took the data and
// "finished" when the drag ended.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

static char* uri_list;

static void on_drag_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
    gtk_selection_data_set(data, gdk_atom_intern_static_string("text/uri-list"), 8, reinterpret_cast<const guchar*>(uri_list),
                         static_cast<gint>(std::strlen(uri_list)));
  std::printf("sent\n");
  std::fflush(stdout);
}

static void on_drag_end(GtkWidget*, GdkDragContext*, gpointer) {
    std::printf("finished\n");
  std::fflush(stdout);
}

static gboolean on_mapped(GtkWidget*, GdkEvent*, gpointer) {
    std::printf("ready\n");
  std::fflush(stdout);
  return FALSE;
}

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s X Y PATH\n", argv[0]);
    return 2;
  }
  GError* error = nullptr;
  char* uri = g_filename_to_uri(argv[3], nullptr, &error);
  if (uri == nullptr) {
    std::fprintf(stderr, "%s\n", error->message);
    return 2;
  }
  uri_list = g_strconcat(uri, "\r\n", nullptr);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "drag source");
  gtk_window_set_default_size(GTK_WINDOW(window), 200, 200);
  gtk_window_move(GTK_WINDOW(window), std::atoi(argv[1]), std::atoi(argv[2]));
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(box), gtk_label_new("drag me"));
  gtk_container_add(GTK_CONTAINER(window), box);
  GtkTargetEntry targets[] = {{const_cast<gchar*>("text/uri-list"), 0, 0}};
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, targets, 1, GDK_ACTION_COPY);
  g_signal_connect(box, "drag-data-get", G_CALLBACK(on_drag_data_get), nullptr);
  g_signal_connect(box, "drag-end", G_CALLBACK(on_drag_end), nullptr);
  g_signal_connect(window, "map-event", G_CALLBACK(on_mapped), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
