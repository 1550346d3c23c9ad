/*
 * Translates between the bridge's JSON text and the host's values. Requests are checked for shape
 * here and their payload is passed on as it stands; answers are copied with their bytes rewritten
 * before they become text.
 */
#include "core/bridge_codec.h"

#include "platform/base64.h"

namespace tavlio {
namespace {

// Rebuilds arrays and objects recursively, so bytes are found at any depth.
json with_base64(const json& value) {
  if (value.is_binary()) {
    const auto& bytes = value.get_binary();
    return json{{"$b64", platform::base64_encode(bytes.data(), bytes.size())}};
  }
  if (value.is_array()) {
    json out = json::array();
    for (const json& item : value) out.push_back(with_base64(item));
    return out;
  }
  if (value.is_object()) {
    json out = json::object();
    for (auto it = value.begin(); it != value.end(); ++it) out[it.key()] = with_base64(it.value());
    return out;
  }
  return value;
}

}  // namespace

Result<BridgeRequest> parse_bridge_request(const std::string& text) {
  json parsed = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return Result<BridgeRequest>::fail("malformed request: not JSON");
  if (!parsed.is_object() || !parsed.contains("service") || !parsed["service"].is_string())
    return Result<BridgeRequest>::fail("malformed request: no service");
  // A request without a payload gets null rather than an error.
  BridgeRequest request{parsed["service"].get<std::string>(), parsed.value("payload", json())};
  return Result<BridgeRequest>::ok(std::move(request));
}

std::string encode_bridge_value(const json& value) {
  // The replace handler puts U+FFFD for invalid UTF-8, where the default would throw.
  return with_base64(value).dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace tavlio
