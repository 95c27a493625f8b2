#include "base/glib/owners.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

namespace base::glib {
namespace {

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
            EXPECT_STRNE(failure->message, "stale");
        }
    }
}

// A plain object's "notify" signal, emitted by hand, counted by the handler.
class Notified : public ::testing::Test {
protected:
    void SetUp() override {
        object_ = static_cast<GObject*>(g_object_new(G_TYPE_OBJECT, nullptr));
        spec_ = g_param_spec_ref_sink(g_param_spec_boolean("poked", nullptr, nullptr, FALSE, G_PARAM_READWRITE));
        warnings_handler_ = g_log_set_handler("GLib-GObject", G_LOG_LEVEL_MASK, count_warning, &warnings_);
    }
    void TearDown() override {
        g_log_remove_handler("GLib-GObject", warnings_handler_);
        if (object_ != nullptr) g_object_unref(object_);
        g_param_spec_unref(spec_);
    }

    SignalConnection connect(int* count) {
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
        g_object_run_dispose(object_);
    }
    {
        SignalConnection finalized_first = connect(&count);
        g_object_unref(std::exchange(object_, nullptr));
    }
    EXPECT_EQ(count, 0);
    EXPECT_EQ(warnings_, 0);
}

}  // namespace
}  // namespace base::glib
