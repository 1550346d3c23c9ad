#pragma once
// The checker's three outputs: the Norwegian table, JSON lines and HTML pages.
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "check/record_report.h"

namespace tavlio::check {

// "05.03.2026 09:05" from the record's own local time; the text itself if it is
// not a time.
std::string delivery_time_text(const std::string& timestamp);
// One plain sentence on what the seal result means.
std::string seal_sentence(const RecordReport& report);

// The lines a teacher reads beside the moments: the lock's incidents and the
// synthetic keyboard summed up, a late delivery, and a machine that was not
// what an exam room has.
std::vector<std::string> look_at_lines(const RecordReport& report);
// "Lås 2, innliming 1" for the remarks column; "" when there is nothing.
std::string look_at_summary(const RecordReport& report);

void write_table(std::ostream& out, const std::vector<RecordReport>& reports);
// One JSON object per line, one line per record (with "error" for a bad file).
void write_json_lines(std::ostream& out, const std::vector<RecordReport>& reports);

// The record's own page, self-contained; empty text on success.
std::string write_record_page(const std::filesystem::path& file, const RecordReport& report, std::size_t large_insertion);
// The class index linking to the pages (`page_names[i]` for reports[i], empty for a bad file).
std::string write_index_page(const std::filesystem::path& file, const std::vector<RecordReport>& reports,
                             const std::vector<std::string>& page_names);

}  // namespace tavlio::check
