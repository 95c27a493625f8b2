#pragma once
// How the web view draws. Where the machine's GL is Mesa's software renderer (virtual
// machines and remote desktops without a GPU), WebKit's accelerated compositing runs the
// page through that renderer on threads of its own: it costs the page's process about a
// third of its memory, gains nothing over drawing without it, and puts the page's process
// on the software GL path. There the view draws without accelerated compositing; with a
// real GPU it keeps WebKit's default.

#include <optional>
#include <string>
#include <string_view>

typedef struct _WebKitSettings WebKitSettings;

namespace shell {

enum class AccelerationPolicy { WebKitDefault, Never };

/** The policy for a GL renderer by its name; an unknown renderer keeps WebKit's default. */
AccelerationPolicy acceleration_policy_for(const std::optional<std::string>& renderer);

/**
 * The name of the renderer the machine's GL draws with, found cheaply (no driver is loaded):
 * Mesa's software renderer when the environment forces it or when EGL offers no device but
 * Mesa's software one; else the kernel driver of the first GPU EGL offers. None when EGL
 * offers nothing.
 */
std::optional<std::string> gl_renderer_name();

/**
 * Prepares this process for `policy`, before GTK and WebKit start. Drawing without accelerated
 * compositing needs no GL in this process, so there GDK and WebKit's side of the view are told
 * to set none up: otherwise both load the software renderer as they start, on the way to the
 * first page. Programs Orvane opens for the user do not inherit this (base::glib's launch
 * environment). Nothing changes for WebKit's default.
 */
void prepare_process_for(AccelerationPolicy policy);

/** Applies `policy` to a view's settings. */
void apply_acceleration_policy(WebKitSettings* settings, AccelerationPolicy policy);

}  // namespace shell
