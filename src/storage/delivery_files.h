#pragma once
// This program's own deliveries (the sealed record and its Word document), which
// are never taken back in as a student's assignment file: on a shared account the
// Desktop holds the earlier students' deliveries.
#include <filesystem>

namespace tavlio::storage {

// A ".tavlio" record; or a ".docx" named as a delivery ("…_Oppgave_<12 hex digits>")
// or with a record of the same name beside it. Case of the extension does not matter.
bool is_delivered_file(const std::filesystem::path& path);

}  // namespace tavlio::storage
