// Placeholders until the storage commands land.
#include "storage/storage.h"

namespace tavlio::storage {
namespace {
// Each command below that would have to store, read or convert something answers with this one
// failure, so its caller gets an error and never an empty success.
CommandResult pending() { return CommandResult::fail("not available yet"); }
}  // namespace
CommandResult save_recovery(const StorageContext&, const std::string&) { return pending(); }
CommandResult load_recovery(const StorageContext&) { return pending(); }
// Clearing answers as done rather than failing: save_recovery above stores nothing, so there is
// nothing to remove.
CommandResult clear_recovery(const StorageContext&) { return nothing(); }
CommandResult save_resource(const StorageContext&, const std::string&, const Bytes&) { return pending(); }
CommandResult load_resource(const StorageContext&, const std::string&) { return pending(); }
CommandResult convert_docx_to_pdf(const StorageContext&, const Bytes&) { return pending(); }
CommandResult export_session(const StorageContext&, const std::string&, const std::string&, const std::string&,
                             const std::string&) {
  return pending();
}
}  // namespace tavlio::storage
