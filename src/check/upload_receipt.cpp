/*
 * Finds the receipt that belongs to a record, reads it into a plain struct and renders that struct
 * for the table or for JSON. Both renderers look at found first and error second, because the
 * other fields mean something only when a receipt exists and could be parsed.
 */
#include "check/upload_receipt.h"

#include <fstream>
#include <sstream>

namespace tavlio::check {
namespace fs = std::filesystem;

UploadReceipt read_upload_receipt(const fs::path& record) {
  UploadReceipt receipt;
  // Only the last extension is replaced: "a.b.json" looks for "a.b.kvittering.json" in the same
  // folder.
  const fs::path path = record.parent_path() / (record.stem().string() + ".kvittering.json");
  std::error_code ec;
  if (!fs::exists(path, ec)) return receipt;
  receipt.found = true;
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  const nlohmann::json j = nlohmann::json::parse(text.str(), nullptr, false);
  // Broken JSON yields a discarded value, which is not an object, so it ends here too instead of
  // throwing.
  if (!j.is_object() || !j.contains("state") || !j["state"].is_string()) {
    receipt.error = "kvitteringen kan ikke leses";
    return receipt;
  }
  receipt.state = j["state"].get<std::string>();
  auto text_of = [&](const char* key) {
    return j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : std::string();
  };
  receipt.delivered = text_of("delivered");
  receipt.server = text_of("server");
  receipt.hash = text_of("hash");
  return receipt;
}

std::string upload_receipt_text(const UploadReceipt& r) {
  if (!r.found) return "";
  if (!r.error.empty()) return "uleselig";
  // Sixteen characters cover the last piece taken, 11 to 15. A shorter time falls through and
  // shows the bare state.
  if (r.state == "delivered" && r.delivered.size() >= 16)  // 2026-12-17T10:31:…
    return "levert " + r.delivered.substr(8, 2) + "." + r.delivered.substr(5, 2) + ". kl. " + r.delivered.substr(11, 5);
  if (r.state == "waiting") return "venter";
  return r.state;
}

nlohmann::ordered_json upload_receipt_json(const UploadReceipt& r) {
  if (!r.found) return nullptr;
  nlohmann::ordered_json j;
  if (!r.error.empty()) {
    j["error"] = r.error;
    return j;
  }
  j["state"] = r.state;
  j["delivered"] = r.delivered.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(r.delivered);
  j["server"] = r.server.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(r.server);
  return j;
}

}  // namespace tavlio::check
