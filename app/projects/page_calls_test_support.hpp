#pragma once
// The page's side of the project and held-edit commands in tests: each call goes through the
// dispatcher, over the states the setup step registers, and `end` is the ending that writes
// what is held. The application's folders (Kept edits among them) lie inside its root.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/commands/command_groups.hpp"
#include "app/dispatch/dispatcher.hpp"
#include "app/projects/project_test_support.hpp"
#include "tests/support/answers.hpp"
#include "tests/support/fake_app_handle.hpp"

namespace app::projects {

class PageCalls {
public:
    /** In a fresh temporary folder of its own. */
    PageCalls() : temp_(std::make_unique<TempFolder>()), root_(temp_->path()), app_(root_) { start(); }
    /** In `root`, which the caller keeps (a small disk of its own). */
    explicit PageCalls(fs::path root) : root_(std::move(root)), app_(root_) { start(); }

    RegisteredStates& states() { return *states_; }
    const fs::path& root() const { return root_; }
    fs::path kept_edits() const { return root_ / "data" / "com.velquist" / "Kept edits"; }

    base::Result<base::Json> call(const std::string& name, const base::Json& arguments) {
        std::optional<base::Result<base::Json>> answer;
        base::Responder responder([&](base::Result<base::Json> given) { answer = std::move(given); });
        EXPECT_TRUE(dispatcher_->dispatch_command(name, arguments, responder));
        return answer.value();
    }

    /** A project folder `name` inside the root, as a save left it. */
    fs::path project(const std::string& name, const std::string& manifest = R"({"on":"disk"})") {
        const fs::path folder = root_ / name;
        fs::create_directories(folder / "exports");
        write_file(folder / "project.json", manifest);
        write_file(folder / "transcript.srt", "disk transcript");
        return folder;
    }
    base::Result<base::Json> hold(const fs::path& folder, const std::string& manifest, double revision,
                                  std::optional<std::string> transcript = "held transcript",
                                  std::optional<std::string> stored_digest = std::nullopt) {
        base::Json arguments{{"folder", folder.string()}, {"projectName", "Harbour"}, {"manifestJson", manifest},
                             {"revision", revision}};
        if (transcript) arguments["srtText"] = *transcript;
        if (stored_digest) arguments["storedDigest"] = *stored_digest;
        return call("hold_project_edit", arguments);
    }
    base::Result<base::Json> save(const fs::path& folder, const std::string& manifest,
                                  std::optional<double> held_revision = std::nullopt) {
        base::Json arguments{{"existingFolder", folder.string()}, {"projectName", "Harbour"},
                             {"manifestJson", manifest}, {"srtText", "saved transcript"}};
        if (held_revision) arguments["heldRevision"] = *held_revision;
        return call("save_project", arguments);
    }
    base::Result<base::Json> keep(const fs::path& folder, const std::string& reason = "No space left on device") {
        return call("keep_project_edit", {{"folder", folder.string()}, {"reason", reason}});
    }
    /** The kept copy offered for `folder` (null: none). */
    base::Json rescued(const fs::path& folder, std::optional<std::string> project_id = std::nullopt) {
        base::Json arguments{{"folder", folder.string()}};
        if (project_id) arguments["projectId"] = *project_id;
        const auto answer = call("rescued_project_edit", arguments);
        EXPECT_TRUE(answer.has_value()) << testing_support::error_of(answer);
        return testing_support::value_of(answer);
    }
    void end() { states_->held_edits.write_all(app_, &states_->project_writes); }

private:
    void start() {
        CommandTable table;
        add_project_commands(table);
        add_held_edit_commands(table);
        dispatcher_ = std::make_unique<Dispatcher>(std::move(table), app_, TaskStarter{}, states_);
    }

    std::unique_ptr<TempFolder> temp_;
    fs::path root_;
    testing_support::FakeAppHandle app_;
    std::shared_ptr<RegisteredStates> states_ = std::make_shared<RegisteredStates>();
    std::unique_ptr<Dispatcher> dispatcher_;
};

}  // namespace app::projects
