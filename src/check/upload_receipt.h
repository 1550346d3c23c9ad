#pragma once
// The receipt the program keeps beside a delivery it sends on to the school's
// folder ("<record base>.kvittering.json"): whether and when the server confirmed it.
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace tavlio::check {

struct UploadReceipt {
  bool found = false;
  std::string state;      // "delivered" or "waiting"
  std::string delivered;  // local RFC 3339 time the server confirmed the last file
  std::string server;     // the folder's address
  std::string hash;       // the seal of the delivery it belongs to
  std::string error;      // non-empty: there is a receipt, but it cannot be read
};

UploadReceipt read_upload_receipt(const std::filesystem::path& record);

// For the table: "levert 17.12. kl. 10:31", "venter", "uleselig", or "" without a receipt.
std::string upload_receipt_text(const UploadReceipt& receipt);

// For --json: null without a receipt.
nlohmann::ordered_json upload_receipt_json(const UploadReceipt& receipt);

}  // namespace tavlio::check
