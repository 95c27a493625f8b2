#pragma once
// The process's limit of open descriptors. At start the soft limit is raised to the hard
// one: the loopback servers' bounded queues then hold far fewer descriptors than the process
// may open, so local clients crowding them cannot starve the rest of the application. The
// raised limit is Orvane's alone: every child starts with the limit Orvane was given, those
// that base::Child starts (set between fork and exec) and those that libraries fork
// (GLib's launches of other programs), through a fork handler. WebKit starts its own
// processes through posix_spawn, where no fork handler runs: those are given the limit just
// after they start (`give_children_the_given_limit`).

#include <sys/resource.h>

#include <optional>

namespace base {

/**
 * Raises the soft limit to the hard limit and records the limit as it was given; call it
 * once, before any other thread runs. A failure leaves the limit as it was.
 */
void raise_descriptor_limit();

/** The limit as the process was given it, once `raise_descriptor_limit` has raised it. */
std::optional<rlimit> given_descriptor_limit();

/**
 * Gives the calling process the limit the process was given: in a new child before it runs
 * its program, and before the process replaces itself by exec (a restart), whose program
 * would otherwise take the raised limit for the one it was given and pass it to every child.
 * Only a system call, safe between fork and exec.
 */
void restore_given_descriptor_limit() noexcept;

/**
 * Gives every child of this process that runs now the limit the process was given (prlimit),
 * for children that a library started without a fork handler: WebKit's own processes.
 */
void give_children_the_given_limit();

}  // namespace base
