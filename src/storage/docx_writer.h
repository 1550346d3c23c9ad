#pragma once
// The delivered Word document: a minimal Office Open XML package whose body is
// the "Elev" line (12 pt), the "Dato" line (10 pt), an empty paragraph and one
// plain paragraph per non-blank line of the text.
#include <string>
#include <vector>

namespace tavlio::storage {

// Builds the package into `docx`; empty text on success, else the writer's message.
std::string build_delivery_docx(const std::string& name, const std::string& date, const std::string& text, std::string& docx);

// The text's paragraphs: its lines (split at line feeds, a carriage return before
// a line feed dropped) without those that are empty or only white space.
std::vector<std::string> text_paragraphs(const std::string& text);

}  // namespace tavlio::storage
