#pragma once

// Owning handles for GLib, GObject and GTK values, so that no raw handle is
// released by hand.

#include <glib-object.h>
#include <glib.h>

#include <memory>

namespace sheetcleave::shell {

template <typename T, auto Release>
struct Releaser {
    void operator()(T* value) const noexcept {
        if (value) Release(value);
    }
};

// A pointer released by `Release` when the handle goes.
template <typename T, auto Release>
using Handle = std::unique_ptr<T, Releaser<T, Release>>;

// One reference to a GObject (a web context, a web view, a pixbuf, ...).
template <typename T>
using ObjectRef = Handle<T, g_object_unref>;

using ErrorHandle = Handle<GError, g_error_free>;
using CharHandle = Handle<gchar, g_free>;
using BytesHandle = Handle<GBytes, g_bytes_unref>;

// Keeps a reference of our own to a new object: a widget's floating reference
// is sunk, and a toplevel window (owned by GTK's window list) gains one.
template <typename T>
ObjectRef<T> adoptSunk(T* value) {
    if (value) g_object_ref_sink(value);
    return ObjectRef<T>(value);
}

}  // namespace sheetcleave::shell
