#pragma once
// Owners for GLib objects and allocations, so every reference has one holder. GLib only (no
// GTK): the application core and the window shell both use them, through the orvane_glib
// target; base itself does not link GLib.

#include <glib-object.h>

#include <memory>

namespace base::glib {

/** Calls `Free` on a non-null pointer: the deleter of any GLib-style unref or free function. */
template <auto Free>
struct FreeWith {
    template <typename T>
    void operator()(T* pointer) const {
        if (pointer != nullptr) Free(pointer);
    }
};

/** One reference to a value that `Free` releases (g_variant_unref, secret_value_unref, ...). */
template <typename T, auto Free>
using Owned = std::unique_ptr<T, FreeWith<Free>>;

template <typename T>
using GObjectPtr = std::unique_ptr<T, FreeWith<g_object_unref>>;
using GCharPtr = std::unique_ptr<char, FreeWith<g_free>>;
using GErrorPtr = std::unique_ptr<GError, FreeWith<g_error_free>>;
using GVariantPtr = Owned<GVariant, g_variant_unref>;

}  // namespace base::glib
