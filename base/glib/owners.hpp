#pragma once
// Owners for GLib objects and allocations, so every reference has one holder. GLib only (no
// GTK): the application core and the window shell both use them, through the orvane_glib
// target; base itself does not link GLib.

#include <glib-object.h>

#include <memory>
#include <utility>
#include <vector>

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

/** A string property of an object (g_object_get), or null where it has none. */
inline GCharPtr string_property(gpointer object, const char* name) {
    gchar* value = nullptr;
    g_object_get(object, name, &value, nullptr);
    return GCharPtr(value);
}

/**
 * Hands an owner to a C function that fills a `T**` (a `GError**`, a `char**` host name, ...):
 * the owner is emptied first and takes what the function left there once the call's full
 * expression ends. Made by `out(owner)`.
 */
template <typename Owner>
class OutParameter {
public:
    using Pointer = typename Owner::pointer;

    explicit OutParameter(Owner& owner) : owner_(owner) { owner_.reset(); }
    ~OutParameter() {
        if (raw_ != nullptr) owner_.reset(raw_);
    }
    OutParameter(const OutParameter&) = delete;
    OutParameter& operator=(const OutParameter&) = delete;

    operator Pointer*() { return &raw_; }

private:
    Owner& owner_;
    Pointer raw_ = nullptr;
};

template <typename Owner>
OutParameter<Owner> out(Owner& owner) {
    return OutParameter<Owner>(owner);
}

/**
 * One handler connected to a signal of an instance, disconnected when this owner goes. The
 * instance is held weakly: when it goes (or is disposed) first, its handlers went with it and
 * nothing is left to disconnect.
 */
class SignalConnection {
public:
    SignalConnection() { g_weak_ref_init(&instance_, nullptr); }
    SignalConnection(gpointer instance, const char* signal, GCallback callback, gpointer data,
                     GConnectFlags flags = static_cast<GConnectFlags>(0))
        : handler_(g_signal_connect_data(instance, signal, callback, data, nullptr, flags)) {
        g_weak_ref_init(&instance_, instance);
    }
    ~SignalConnection() {
        disconnect();
        g_weak_ref_clear(&instance_);
    }
    SignalConnection(SignalConnection&& other) noexcept : SignalConnection() { take(other); }
    SignalConnection& operator=(SignalConnection&& other) noexcept {
        if (this != &other) {
            disconnect();
            take(other);
        }
        return *this;
    }
    SignalConnection(const SignalConnection&) = delete;
    SignalConnection& operator=(const SignalConnection&) = delete;

    void disconnect() {
        GObjectPtr<GObject> instance(static_cast<GObject*>(g_weak_ref_get(&instance_)));
        // A disposed instance is still there but has dropped its handlers already.
        if (instance != nullptr && handler_ != 0 && g_signal_handler_is_connected(instance.get(), handler_)) {
            g_signal_handler_disconnect(instance.get(), handler_);
        }
        g_weak_ref_set(&instance_, nullptr);
        handler_ = 0;
    }

private:
    void take(SignalConnection& other) {
        GObjectPtr<GObject> instance(static_cast<GObject*>(g_weak_ref_get(&other.instance_)));
        g_weak_ref_set(&instance_, instance.get());
        handler_ = std::exchange(other.handler_, 0);
        g_weak_ref_set(&other.instance_, nullptr);
    }

    GWeakRef instance_;
    gulong handler_ = 0;
};

/**
 * One source attached to the default main context (an idle callback, a timeout, a watched
 * descriptor), removed when this owner goes or at `reset`. The owner holds the source itself,
 * not its id: a source that ended on its own, its callback having returned G_SOURCE_REMOVE,
 * is never removed a second time, and an id GLib has since given to another source is never
 * taken for it. A callback that ends its source calls `release` so the owner reads as empty.
 * Safe to attach and reset from any thread, as GLib's sources are.
 */
class AttachedSource {
public:
    AttachedSource() = default;
    ~AttachedSource() { reset(); }
    AttachedSource(AttachedSource&& other) noexcept : source_(std::exchange(other.source_, nullptr)) {}
    AttachedSource& operator=(AttachedSource&& other) noexcept {
        if (this != &other) {
            reset();
            source_ = std::exchange(other.source_, nullptr);
        }
        return *this;
    }
    AttachedSource(const AttachedSource&) = delete;
    AttachedSource& operator=(const AttachedSource&) = delete;

    /**
     * Attaches `made`, a new source whose reference passes to the owner, to call `callback`
     * with `data` at `priority`. A descriptor's or a child's source takes its own callback type
     * through G_SOURCE_FUNC.
     */
    static AttachedSource attach(GSource* made, GSourceFunc callback, gpointer data, int priority) {
        g_source_set_priority(made, priority);
        g_source_set_callback(made, callback, data, nullptr);
        g_source_attach(made, nullptr);
        AttachedSource owner;
        owner.source_ = made;
        return owner;
    }
    /** `callback` once the main loop has nothing more urgent to do (g_idle_add). */
    static AttachedSource idle(GSourceFunc callback, gpointer data, int priority = G_PRIORITY_DEFAULT_IDLE) {
        return attach(g_idle_source_new(), callback, data, priority);
    }
    /** `callback` every `milliseconds`, until it returns G_SOURCE_REMOVE (g_timeout_add). */
    static AttachedSource timeout(guint milliseconds, GSourceFunc callback, gpointer data) {
        return attach(g_timeout_source_new(milliseconds), callback, data, G_PRIORITY_DEFAULT);
    }

    /** Whether a source is held that its callback has not released. */
    explicit operator bool() const { return source_ != nullptr; }

    /** Removes the source, unless it has ended already; the owner is empty afterwards. */
    void reset() {
        GSource* source = std::exchange(source_, nullptr);
        if (source == nullptr) return;
        if (!g_source_is_destroyed(source)) g_source_destroy(source);
        g_source_unref(source);
    }
    /**
     * Lets the source go without removing it: called by its callback as it returns
     * G_SOURCE_REMOVE, which ends the source itself.
     */
    void release() {
        if (GSource* source = std::exchange(source_, nullptr)) g_source_unref(source);
    }

private:
    GSource* source_ = nullptr;
};

/** The handlers an object connects over its life, all disconnected when it goes (or at `clear`). */
class SignalConnections {
public:
    void connect(gpointer instance, const char* signal, GCallback callback, gpointer data,
                 GConnectFlags flags = static_cast<GConnectFlags>(0)) {
        connections_.emplace_back(instance, signal, callback, data, flags);
    }
    void clear() { connections_.clear(); }

private:
    std::vector<SignalConnection> connections_;
};

}  // namespace base::glib
