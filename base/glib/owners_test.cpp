/*
 * Exercises the GLib owner types against real GLib calls: out parameters, signal connections and
 * main-loop sources. The two fixtures count what a GLib log domain reports, so an owner that
 * disconnects or removes something already gone shows up as a nonzero count. Handlers and
 * callbacks count their runs through a raw pointer, so each counter is declared before the owner
 * that uses it. Signals are emitted and the main context is stepped by hand, which makes the
 * expected counts exact.
 */
#include "base/glib/owners.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace base::glib {
namespace {

// Each row calls g_filename_from_uri with owners that are already full. The first URI has no host
// and must leave both null, the second sets only the host, and the third fails and sets only the
// error.
TEST(OutParameter, TheOwnersHoldOnlyWhatTheCallLeft) {
    struct Case {
        const char* uri;
        std::optional<std::string> host;
        bool fails;
    };
    const Case cases[] = {
        {"file:///tmp/clip.mov", std::nullopt, false},
        {"file://otherhost/tmp/clip.mov", "otherhost", false},
        {"not a uri", std::nullopt, true},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.uri);
        // Left over from an earlier call: neither may be read as this call's.
        GCharPtr host(g_strdup("stale"));
        GErrorPtr failure(g_error_new_literal(g_quark_from_static_string("earlier"), 1, "stale"));
        GCharPtr name(g_filename_from_uri(item.uri, out(host), out(failure)));
        EXPECT_EQ(host != nullptr ? std::optional<std::string>(host.get()) : std::nullopt, item.host);
        EXPECT_EQ(failure != nullptr, item.fails);
        EXPECT_EQ(name == nullptr, item.fails);
        if (failure != nullptr) {
            // A non-null error alone would prove little: the stale one is non-null too, so the
            // message has to differ.
            EXPECT_STRNE(failure->message, "stale");
        }
    }
}

// A plain object's "notify" signal, emitted by hand, counted by the handler.
class Notified : public ::testing::Test {
protected:
    void SetUp() override {
        object_ = static_cast<GObject*>(g_object_new(G_TYPE_OBJECT, nullptr));
        // A new param spec has a floating reference; sinking it gives the fixture a reference of
        // its own, which TearDown releases.
        spec_ = g_param_spec_ref_sink(g_param_spec_boolean("poked", nullptr, nullptr, FALSE, G_PARAM_READWRITE));
        warnings_handler_ = g_log_set_handler("GLib-GObject", G_LOG_LEVEL_MASK, count_warning, &warnings_);
    }
    void TearDown() override {
        g_log_remove_handler("GLib-GObject", warnings_handler_);
        if (object_ != nullptr) g_object_unref(object_);
        g_param_spec_unref(spec_);
    }

    SignalConnection connect(int* count) {
        // The unary plus turns the captureless lambda into a function pointer, the form G_CALLBACK
        // can cast.
        return SignalConnection(object_, "notify", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer data) {
                                    ++*static_cast<int*>(data);
                                }),
                                count);
    }
    void notify() { g_signal_emit_by_name(object_, "notify", spec_); }

    static void count_warning(const gchar*, GLogLevelFlags, const gchar*, gpointer count) { ++*static_cast<int*>(count); }

    GObject* object_ = nullptr;
    GParamSpec* spec_ = nullptr;
    guint warnings_handler_ = 0;
    int warnings_ = 0;
};

TEST_F(Notified, AHandlerRunsUntilItsOwnerGoes) {
    int first = 0;
    int second = 0;
    {
        SignalConnection kept = connect(&first);
        SignalConnection moved(std::move(kept));
        kept.disconnect();  // emptied by the move: the handler stays
        notify();
        EXPECT_EQ(first, 1);

        moved = connect(&second);  // the handler it held goes
        notify();
        EXPECT_EQ(first, 1);
        EXPECT_EQ(second, 1);

        SignalConnections list;
        list.connect(object_, "notify", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer data) {
                         ++*static_cast<int*>(data);
                     }),
                     &first);
        // The list adds a handler beside the one `moved` holds: this emission takes first to 2 and
        // second to 2, and the one after clear() reaches only `moved`, taking second to 3.
        notify();
        list.clear();
        notify();
        EXPECT_EQ(first, 2);
        EXPECT_EQ(second, 3);
    }
    notify();
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 3);
    EXPECT_EQ(warnings_, 0);
}

TEST_F(Notified, AnInstanceThatWentFirstLeavesNothingToDisconnect) {
    int count = 0;
    {
        SignalConnection disposed_first = connect(&count);
        // Disposing drops the object's handlers while the object itself stays alive, so the
        // connection ends with a handler that no longer exists.
        g_object_run_dispose(object_);
    }
    {
        SignalConnection finalized_first = connect(&count);
        // This drops the last reference, so the object is finalized before its connection is
        // destroyed. The exchange leaves object_ null, which keeps TearDown from unreferencing it
        // again.
        g_object_unref(std::exchange(object_, nullptr));
    }
    EXPECT_EQ(count, 0);
    EXPECT_EQ(warnings_, 0);
}

// Idle sources on the default context, dispatched by hand; GLib's own complaints (a source
// removed twice, an id that names nothing) are counted.
class Sources : public ::testing::Test {
protected:
    struct Counter {
        int runs = 0;
        gboolean answer = G_SOURCE_CONTINUE;
        AttachedSource* released_by_callback = nullptr;
    };

    void SetUp() override {
        complaints_handler_ = g_log_set_handler("GLib", static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
                                                count_complaint, &complaints_);
    }
    void TearDown() override {
        dispatch(4);  // nothing of one case is left to run in the next
        g_log_remove_handler("GLib", complaints_handler_);
    }

    static gboolean count_run(gpointer data) {
        auto* counter = static_cast<Counter*>(data);
        ++counter->runs;
        if (counter->released_by_callback != nullptr) counter->released_by_callback->release();
        return counter->answer;
    }
    // Steps the default context without blocking, so an iteration with nothing ready returns at
    // once.
    static void dispatch(int iterations) {
        for (int i = 0; i < iterations; ++i) g_main_context_iteration(nullptr, FALSE);
    }
    static void count_complaint(const gchar*, GLogLevelFlags, const gchar*, gpointer count) { ++*static_cast<int*>(count); }

    guint complaints_handler_ = 0;
    int complaints_ = 0;
};

TEST_F(Sources, ASourceThatRanIsRemovedOnceAndOnlyWhileItWouldRunAgain) {
    struct Case {
        const char* name;
        gboolean answer;
        bool callback_releases;
        std::function<void(AttachedSource& owner)> after_first_run;
        int runs;
        // Whether the owner still tests true after one dispatch. The rows expect that even where
        // the callback ended the source, and expect false only where the callback released the
        // owner.
        bool held_after_first_run;
    };
    const Case cases[] = {
        {"ended by its callback, then reset: not removed again", G_SOURCE_REMOVE, false,
         [](AttachedSource& owner) { owner.reset(); }, 1, true},
        {"ended by its callback, then the owner goes", G_SOURCE_REMOVE, false, [](AttachedSource&) {}, 1, true},
        {"released by its callback as it ends", G_SOURCE_REMOVE, true, [](AttachedSource& owner) { owner.reset(); }, 1,
         false},
        {"reset while it would run again", G_SOURCE_CONTINUE, false, [](AttachedSource& owner) { owner.reset(); }, 1,
         true},
        {"moved: the new owner keeps it, the emptied one removes nothing", G_SOURCE_CONTINUE, false,
         [](AttachedSource& owner) {
             AttachedSource moved = std::move(owner);
             owner.reset();
             EXPECT_TRUE(moved);
             // The second run happens here under the new owner; `moved` is destroyed as the lambda
             // returns, so the later dispatches add nothing and the count ends at 2.
             dispatch(1);
         },
         2, true},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        Counter counter;
        counter.answer = item.answer;
        {
            AttachedSource owner = AttachedSource::idle(count_run, &counter);
            if (item.callback_releases) counter.released_by_callback = &owner;
            dispatch(1);
            EXPECT_EQ(static_cast<bool>(owner), item.held_after_first_run);
            item.after_first_run(owner);
            dispatch(2);
        }
        // The owner is gone by now; a source that outlived it would raise the count here.
        dispatch(2);
        EXPECT_EQ(counter.runs, item.runs);
    }
    EXPECT_EQ(complaints_, 0);
}

TEST_F(Sources, ASourceWhoseOwnerLetsGoBeforeItRunsNeverRuns) {
    Counter reset;
    Counter gone;
    Counter replaced;
    Counter replacing;
    {
        AttachedSource owner = AttachedSource::idle(count_run, &reset);
        owner.reset();
        { AttachedSource dropped = AttachedSource::timeout(0, count_run, &gone); }
        owner = AttachedSource::idle(count_run, &replaced);
        // Assigning over an owner has to remove the source it held, so only this last one is left
        // for the three iterations, with one run in each.
        owner = AttachedSource::idle(count_run, &replacing);
        dispatch(3);
    }
    dispatch(2);
    EXPECT_EQ(reset.runs, 0);
    EXPECT_EQ(gone.runs, 0);
    EXPECT_EQ(replaced.runs, 0);
    EXPECT_EQ(replacing.runs, 3);
    EXPECT_EQ(complaints_, 0);
}

}  // namespace
}  // namespace base::glib
