#pragma once
// The page's own origin: a custom scheme that serves the embedded page assets by path,
// decompressed, with their content types.

#include <webkit2/webkit2.h>

#include <string>

namespace shell {

/** Registers `scheme` on the context; only `host` is served. */
void register_page_scheme(WebKitWebContext* context, const std::string& scheme, const std::string& host);

}  // namespace shell
