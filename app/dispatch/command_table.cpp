/*
 * Stores commands by name and finds them again. Each entry fills just one of its two functions, so
 * a caller must look at `runs` before calling either.
 */
#include "app/dispatch/command_table.hpp"

#include <stdexcept>

namespace app {

void CommandTable::add_main(std::string name, MainCommand command) {
    CommandEntry entry;
    entry.runs = CommandEntry::Runs::MainThread;
    entry.main = std::move(command);
    // `emplace` keeps the existing entry when the name is taken and reports false; throwing makes
    // a clash between groups show at registration.
    if (!entries_.emplace(std::move(name), std::move(entry)).second) {
        throw std::logic_error("a command was registered twice");
    }
}

void CommandTable::add_task(std::string name, std::string stopped_text, TaskCommand command) {
    CommandEntry entry;
    entry.runs = CommandEntry::Runs::Task;
    entry.task = std::move(command);
    entry.stopped_text = std::move(stopped_text);
    if (!entries_.emplace(std::move(name), std::move(entry)).second) {
        throw std::logic_error("a command was registered twice");
    }
}

// Null means an unknown name. Otherwise the pointer leads into the map and stays valid while the
// entry exists; later additions do not move it.
const CommandEntry* CommandTable::find(const std::string& name) const {
    auto found = entries_.find(name);
    return found == entries_.end() ? nullptr : &found->second;
}

}  // namespace app
