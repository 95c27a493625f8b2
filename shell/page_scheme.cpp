/*
 * Serves the embedded page assets to WebKit under a custom scheme. Registration hands WebKit the
 * one accepted host together with the serve callback; each request is then parsed, checked against
 * that host, looked up by path, decompressed and answered from memory with status 200. A request
 * that fails along the way is finished with a not-found error instead, so a request is finished
 * exactly once on each path.
 */
#include "shell/page_scheme.hpp"

#include <libsoup/soup.h>

#include <memory>

#include "base/glib/owners.hpp"
#include "ui/context/page_assets.hpp"

namespace shell {

using base::glib::GErrorPtr;
using base::glib::GObjectPtr;
using base::glib::Owned;

namespace {

// Allocated at registration and passed to serve with each request; WebKit's destroy callback
// deletes it.
struct SchemeHost {
    std::string host;
};

void fail(WebKitURISchemeRequest* request, const char* message) {
    GErrorPtr failure(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message));
    webkit_uri_scheme_request_finish_error(request, failure.get());
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
    const auto* scheme_host = static_cast<const SchemeHost*>(data);
    Owned<GUri, g_uri_unref> uri(g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr));
    if (uri == nullptr) {
        fail(request, "The address is not valid.");
        return;
    }
    // The getters return pointers into the parsed address, so host and path are copied before it
    // is released. An address without a host gives an empty string.
    const std::string host = g_uri_get_host(uri.get()) != nullptr ? g_uri_get_host(uri.get()) : "";
    std::string path = g_uri_get_path(uri.get());
    uri.reset();
    if (host != scheme_host->host) {
        fail(request, "The page asset was not found.");
        return;
    }
    if (path.empty() || path == "/") path = "/index.html";

    const ui::PageAsset* asset = ui::find_page_asset(path);
    // An unknown path and a failed decompression both end as an empty optional, so past the check
    // below the asset pointer is not null.
    auto content = asset != nullptr ? ui::decompress(*asset) : std::nullopt;
    if (!content) {
        fail(request, "The page asset was not found.");
        return;
    }
    // The text moves to the heap because WebKit may read the stream after this function has
    // returned. The bytes object points into the string without copying it and deletes it when the
    // last reference goes.
    auto* owned = new std::string(std::move(*content));
    const gsize size = owned->size();
    Owned<GBytes, g_bytes_unref> bytes(g_bytes_new_with_free_func(
        owned->data(), size, [](gpointer text) { delete static_cast<std::string*>(text); }, owned));
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
    GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
    const std::string mime_type(asset->mime_type);
    webkit_uri_scheme_response_set_content_type(response.get(), mime_type.c_str());
    // The content type alone does not reach the page's fetch(); the header does.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", mime_type.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
    webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void register_page_scheme(WebKitWebContext* context, const std::string& scheme, const std::string& host) {
    auto* scheme_host = new SchemeHost{host};
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve, scheme_host,
                                           [](gpointer data) { delete static_cast<SchemeHost*>(data); });
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace shell
