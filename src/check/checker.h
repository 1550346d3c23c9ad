#pragma once
// Checks one delivered record: the seal recomputed as export computes it, the
// edit log read in one streaming pass, and the record held against its log, its
// file name and the Word document beside it.
#include <filesystem>

#include "check/record_report.h"

namespace tavlio::check {

RecordReport check_record(const std::filesystem::path& path, const CheckOptions& options);

// The Word document's paragraph texts (word/document.xml), or false when it
// cannot be read.
bool docx_paragraphs(const std::filesystem::path& docx, std::vector<std::string>& paragraphs);

}  // namespace tavlio::check
