#pragma once
// Owners for the GTK, cairo and pango values the shell and its bridges draw and drag with,
// beside the GLib owners of base/glib/owners.hpp.

#include <gtk/gtk.h>

#include "base/glib/owners.hpp"

namespace shell {

using CairoPtr = base::glib::Owned<cairo_t, cairo_destroy>;
using CairoSurfacePtr = base::glib::Owned<cairo_surface_t, cairo_surface_destroy>;
using FontDescriptionPtr = base::glib::Owned<PangoFontDescription, pango_font_description_free>;
using TargetListPtr = base::glib::Owned<GtkTargetList, gtk_target_list_unref>;

}  // namespace shell
