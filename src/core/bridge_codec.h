#pragma once
// The bridge's wire format between the page's isolated world and the host:
// a request is JSON text {"service": S, "payload": P}; an answer is JSON text.
// Bytes travel as {"$b64": "..."} both ways, since arrays of numbers are slow.
#include <string>

#include "result.h"

namespace tavlio {

struct BridgeRequest {
  std::string service;  // "invoke", "dialog.open", "fs.readFile", ...
  json payload;
};

Result<BridgeRequest> parse_bridge_request(const std::string& text);

// JSON text of a result; binary values become {"$b64": "..."}.
std::string encode_bridge_value(const json& value);

}  // namespace tavlio
