/*
 * Serves the page's requests for workspace files: a POST copies a picked file in, and any other
 * method reads a stored one, whole or in part. serve_workspace_request checks the address, then
 * the asking view, then the name, before it hands the request on. Reads and refusals are finished
 * before it returns; a copy is finished later, when its worker thread has posted the result back
 * to the main thread.
 */
#include "shell/file_stream.h"

#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "config.h"
#include "platform/byte_range.h"
#include "shell/work_queue.h"
#include "storage/workspace_files.h"

namespace tavlio::shell {
namespace {

// Also given to the copy as its log, so it must not touch GTK or the app's state: it may run on
// the worker thread.
void host_log(const std::string& line) {
  std::cout << config::kHostLogTag << line << '\n';
  std::cout.flush();
}

// Finishes `request` with a status and a short text body (the page reads an
// error's description from it).
void finish_with_text(WebKitURISchemeRequest* request, int status, const std::string& text) {
  // The bytes are a copy, so `text` may go away before the web view has read the body.
  GBytes* body = g_bytes_new(text.data(), text.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(text.size()));
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, "text/plain; charset=utf-8");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(body);
}

// The stored file, read from disk as the page takes it: the file is mapped,
// not read into memory, and the web view pulls it piece by piece. A request
// with a Range header gets that part alone (206), so a viewer can read a large
// document by the pieces it shows.
void send_stored_file(WebKitURISchemeRequest* request, const std::filesystem::path& file) {
  GError* error = nullptr;
  GMappedFile* mapped = g_mapped_file_new(file.c_str(), FALSE, &error);
  if (!mapped) {
    // The error's code and message are taken out before it is freed; only a file that does not
    // exist gives 404.
    bool missing = g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT);
    std::string message = error->message;
    g_error_free(error);
    return finish_with_text(request, missing ? 404 : 500, missing ? "Resource not found" : message);
  }
  // The bytes hold their own reference to the mapping, so it outlives the unref below for as long
  // as a stream still reads from it.
  GBytes* whole = g_mapped_file_get_bytes(mapped);
  g_mapped_file_unref(mapped);
  const std::uint64_t size = g_bytes_get_size(whole);
  SoupMessageHeaders* asked = webkit_uri_scheme_request_get_http_headers(request);
  const char* range_header = asked ? soup_message_headers_get_one(asked, "Range") : nullptr;
  // A missing header is passed as an empty text. Any result other than Unsatisfiable or Part ends
  // in the whole file with status 200.
  platform::ByteRange range = platform::parse_byte_range(range_header ? range_header : "", size);

  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Accept-Ranges", "bytes");
  if (range.kind == platform::ByteRange::Kind::Unsatisfiable) {
    soup_message_headers_append(headers, "Content-Range", ("bytes */" + std::to_string(size)).c_str());
    GInputStream* empty = g_memory_input_stream_new();
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(empty, 0);
    webkit_uri_scheme_response_set_status(response, 416, nullptr);
    // The response takes over `headers`, which is why they are not released here or at the end of
    // the function.
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(empty);
    g_bytes_unref(whole);
    return;
  }
  bool part = range.kind == platform::ByteRange::Kind::Part;
  // `last` is inclusive: 0 to 99 gives 99 - 0 + 1 = 100 bytes. The slice shares the mapped memory
  // instead of copying it, and the extra reference in the other case keeps the two unrefs at the
  // end balanced.
  GBytes* body = part ? g_bytes_new_from_bytes(whole, range.first, range.last - range.first + 1) : g_bytes_ref(whole);
  const auto length = static_cast<gint64>(g_bytes_get_size(body));
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  webkit_uri_scheme_response_set_status(response, part ? 206 : 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response, "application/pdf");
  soup_message_headers_append(headers, "Content-Type", "application/pdf");
  soup_message_headers_append(headers, "Content-Length", std::to_string(length).c_str());
  if (part) {
    // The first 100 bytes of 1000 are announced as "bytes 0-99/1000".
    std::string content_range =
        "bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) + "/" + std::to_string(size);
    soup_message_headers_append(headers, "Content-Range", content_range.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(body);
  g_bytes_unref(whole);
}

// The "from" member of the address's query, decoded; "" without one.
std::string picked_path_of(const char* uri) {
  std::string from;
  // The query is left encoded so that it is split at "&" before decoding: "from=/tmp/a%26b.pdf"
  // gives "/tmp/a&b.pdf", where decoding first would cut the path at the "&".
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_ENCODED_QUERY, nullptr);
  const char* query = parsed ? g_uri_get_query(parsed) : nullptr;
  if (query) {
    GHashTable* params = g_uri_parse_params(query, -1, "&", G_URI_PARAMS_NONE, nullptr);
    if (params) {
      if (auto* value = static_cast<const char*>(g_hash_table_lookup(params, "from"))) from = value;
      g_hash_table_unref(params);
    }
  }
  if (parsed) g_uri_unref(parsed);
  return from;
}

// The copy runs on its own thread, so neither the window nor the bridge's
// commands wait for a large file; the request is answered on the main thread.
void store_picked_file(App& app, WebKitURISchemeRequest* request, const std::string& name, const std::string& from) {
  // Checked before any thread starts or file is opened; a request without "from" goes through the
  // same check with an empty path.
  if (!app.host->read_access().was_picked(from))
    return finish_with_text(request, 403,
                            "Reading " + from + " is not allowed: only files picked in the open dialog can be read");
  storage::StorageContext ctx;
  ctx.app_data_dir = app.paths.app_data;
  ctx.host_log = host_log;
  // The web view may let go of the request while the copy runs. This reference keeps it alive
  // until the answer is sent, and is given back on the main thread.
  g_object_ref(request);
  // The thread is detached and nobody waits for it, so it owns copies of all it needs and holds no
  // reference to `app`.
  std::thread([ctx = std::move(ctx), request, name, from] {
    std::string error = storage::copy_into_workspace(ctx, from, name);
    run_on_main([request, error] {
      // An empty error means the copy succeeded: status 200 with an empty body. Otherwise the
      // error's text becomes the body of a 500.
      finish_with_text(request, error.empty() ? 200 : 500, error);
      g_object_unref(request);
    });
  }).detach();
}

}  // namespace

// True means the request is taken care of, refusals included; after false it is still unanswered
// and the caller must finish it.
bool serve_workspace_request(App& app, WebKitURISchemeRequest* request) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (!path || !g_str_has_prefix(path, std::string(storage::kWorkspaceUrlPath).c_str())) return false;
  if (webkit_uri_scheme_request_get_web_view(request) != app.main_view) {
    finish_with_text(request, 403, "Not for this view");
    return true;
  }
  auto file = storage::workspace_file_for(app.paths.app_data, path);
  if (!file) {
    finish_with_text(request, 400, std::string("Invalid resource address: ") + path);
    return true;
  }
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (method && std::strcmp(method, "POST") == 0) {
    // Only the last part of the resolved path is passed on as the name to store under. The source
    // path comes from the full address, as the request's path carries no query.
    store_picked_file(app, request, file->filename().string(), picked_path_of(webkit_uri_scheme_request_get_uri(request)));
  } else {
    send_stored_file(request, *file);
  }
  return true;
}

}  // namespace tavlio::shell
