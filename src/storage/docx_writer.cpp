/*
 * Turns a name, a date and a free text into the bytes of a Word document. The XML parts are first
 * built as strings, then packed by libzip into an archive in memory, whose bytes are copied to the
 * caller. Name, date and text all go through the same escaping on their way into the body. The
 * remaining parts are fixed text, but they refer to each other by path, so a renamed or added part
 * must be changed in the part list, the content types and the relationships together.
 */
#include "storage/docx_writer.h"

#include <zip.h>

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/utf8.h"

namespace tavlio::storage {
namespace {

// Unicode White_Space (the no-break spaces included).
bool is_white_space(std::uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0d) || cp == 0x20 || cp == 0x85 || cp == 0xa0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200a) ||
         cp == 0x2028 || cp == 0x2029 || cp == 0x202f || cp == 0x205f || cp == 0x3000;
}

// True for an empty line, as the loop then never runs. A malformed byte makes the line count as
// not blank, so it still gets its paragraph although the byte itself is dropped later.
bool is_blank(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size()) {
    std::uint32_t cp;
    if (!platform::decode_utf8(line, i, cp) || !is_white_space(cp)) return false;
  }
  return true;
}

// XML 1.0 cannot carry most control characters, not even as references; a
// document holding one would not open, so they are left out of the run text.
bool allowed_in_xml(std::uint32_t cp) {
  if (cp < 0x20) return cp == 0x09 || cp == 0x0a || cp == 0x0d;
  return cp != 0xfffe && cp != 0xffff;
}

// Escapes for element content only: quotation marks pass unchanged, so the result does not fit
// inside an attribute value.
void append_xml_text(std::string& out, std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t start = i;
    std::uint32_t cp;
    if (!platform::decode_utf8(text, i, cp)) {
      ++i;  // a malformed byte is dropped
      continue;
    }
    // No step forward is needed here: decode_utf8 has already moved `i` past the character.
    if (!allowed_in_xml(cp)) continue;
    switch (cp) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      // Copies the character's own bytes instead of encoding it again: in "<é" the é is bytes 1 to
      // 2, so start is 1, i is 3 and two bytes are appended.
      default: out.append(text.substr(start, i - start));
    }
  }
}

// Sizes count in half points, so 24 gives 12 pt. With 0 no size is written and the default from
// styles() applies, 22 or 11 pt.
void append_paragraph(std::string& out, std::string_view text, int half_points) {
  out += "<w:p><w:r>";
  if (half_points > 0) {
    const std::string size = std::to_string(half_points);
    out += "<w:rPr><w:sz w:val=\"" + size + "\"/><w:szCs w:val=\"" + size + "\"/></w:rPr>";
  }
  // Without xml:space="preserve" Word would drop spaces at the start and end of the text, and with
  // them a line's indentation.
  out += "<w:t xml:space=\"preserve\">";
  append_xml_text(out, text);
  out += "</w:t></w:r></w:p>";
}

const char* const kXmlHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// The xml default is only a generic type, so each part with a meaning of its own needs an
// Override. Part names start with a slash here, while the archive's entry names do not.
std::string content_types() {
  return std::string(kXmlHeader) +
         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
         "<Override PartName=\"/word/document.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
         "<Override PartName=\"/word/styles.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
         "<Override PartName=\"/docProps/core.xml\" "
         "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
         "<Override PartName=\"/docProps/app.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>"
         "</Types>";
}

// Targets here are relative to the root of the package; this is how a reader finds the main
// document.
std::string package_relationships() {
  return std::string(kXmlHeader) +
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
         "Target=\"word/document.xml\"/>"
         "<Relationship Id=\"rId2\" "
         "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" "
         "Target=\"docProps/core.xml\"/>"
         "<Relationship Id=\"rId3\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties\" "
         "Target=\"docProps/app.xml\"/>"
         "</Relationships>";
}

// Targets here are relative to word/, the folder of the document that owns these relationships, so
// "styles.xml" means word/styles.xml. Ids need to be unique only within one relationships part,
// hence a second rId1.
std::string document_relationships() {
  return std::string(kXmlHeader) +
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
         "Target=\"styles.xml\"/>"
         "</Relationships>";
}

// Normal is the default paragraph style, so it covers the paragraphs of the body, which name no
// style. Spacing after is in twentieths of a point (160 is 8 pt) and automatic line height in
// 240ths of a line (259 is about 1.08 lines).
std::string styles() {
  return std::string(kXmlHeader) +
         "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
         "<w:docDefaults><w:rPrDefault><w:rPr>"
         "<w:rFonts w:ascii=\"Calibri\" w:hAnsi=\"Calibri\" w:eastAsia=\"Calibri\" w:cs=\"Calibri\"/>"
         "<w:sz w:val=\"22\"/><w:szCs w:val=\"22\"/><w:lang w:val=\"nb-NO\"/>"
         "</w:rPr></w:rPrDefault>"
         "<w:pPrDefault><w:pPr><w:spacing w:after=\"160\" w:line=\"259\" w:lineRule=\"auto\"/></w:pPr></w:pPrDefault>"
         "</w:docDefaults>"
         "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/><w:qFormat/></w:style>"
         "</w:styles>";
}

std::string core_properties() {
  return std::string(kXmlHeader) +
         "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
         "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:creator>Tavlio</dc:creator></cp:coreProperties>";
}

std::string app_properties() {
  return std::string(kXmlHeader) +
         "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">"
         "<Application>Tavlio</Application></Properties>";
}

// The section properties must stay the last child of the body, so new content belongs before them.
std::string document(const std::string& name, const std::string& date, const std::string& text) {
  std::string out = kXmlHeader;
  out += "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";
  append_paragraph(out, "Elev: " + name, 24);
  append_paragraph(out, "Dato: " + date, 20);
  out += "<w:p/>";
  for (const std::string& line : text_paragraphs(text)) append_paragraph(out, line, 0);
  // A4 with 2.5 cm margins.
  out +=
      "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
      "<w:pgMar w:top=\"1417\" w:right=\"1417\" w:bottom=\"1417\" w:left=\"1417\" w:header=\"708\" "
      "w:footer=\"708\" w:gutter=\"0\"/></w:sectPr>";
  out += "</w:body></w:document>";
  return out;
}

// Copies the text before zip_error_fini, which may free the string it points to. The error is
// finished afterwards and must not be read again by the caller.
std::string zip_message(zip_error_t* error) {
  std::string text = zip_error_strerror(error);
  zip_error_fini(error);
  return "Could not write the Word document: " + text;
}

}  // namespace

std::vector<std::string> text_paragraphs(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find('\n', start);
    std::size_t stop = end == std::string::npos ? text.size() : end;
    // A carriage return is dropped only before a line feed: "a\r\n" has stop 2 and line_end 1, but
    // a final "a\r" keeps it. The test stop > start keeps an empty first line from reading before
    // the text.
    std::size_t line_end = (end != std::string::npos && stop > start && text[stop - 1] == '\r') ? stop - 1 : stop;
    std::string_view line(text.data() + start, line_end - start);
    if (!is_blank(line)) lines.emplace_back(line);
    // Tested after the line is stored, so a last line without a line feed is kept too.
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

std::string build_delivery_docx(const std::string& name, const std::string& date, const std::string& text, std::string& docx) {
  // The parts must outlive the archive: libzip reads them when it is closed.
  const std::vector<std::pair<const char*, std::string>> parts = {
      {"[Content_Types].xml", content_types()},
      {"_rels/.rels", package_relationships()},
      {"word/document.xml", document(name, date, text)},
      {"word/_rels/document.xml.rels", document_relationships()},
      {"word/styles.xml", styles()},
      {"docProps/core.xml", core_properties()},
      {"docProps/app.xml", app_properties()},
  };

  zip_error_t error;
  zip_error_init(&error);
  // An empty memory buffer that libzip grows as it writes; no file on disk is involved.
  zip_source_t* archive_bytes = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (!archive_bytes) return zip_message(&error);
  zip_t* archive = zip_open_from_source(archive_bytes, ZIP_TRUNCATE, &error);
  if (!archive) {
    // A failed open leaves the source with the caller; a successful one hands it to the archive.
    zip_source_free(archive_bytes);
    return zip_message(&error);
  }
  // The extra reference is needed because zip_close gives up the archive's own one, and the bytes
  // would go with it. From here on each way out must free archive_bytes once.
  zip_source_keep(archive_bytes);  // read it back after zip_close

  for (const auto& [path, data] : parts) {
    // The last argument, 0, means libzip neither copies nor frees the data.
    zip_source_t* source = zip_source_buffer(archive, data.data(), data.size(), 0);
    if (!source || zip_file_add(archive, path, source, ZIP_FL_ENC_UTF_8) < 0) {
      // Once added, a source belongs to the archive; only one that could not be added is still
      // ours to free.
      if (source) zip_source_free(source);
      // The message is copied before zip_discard, which frees the archive that holds it.
      std::string message = std::string("Could not write the Word document: ") + zip_strerror(archive);
      zip_discard(archive);
      zip_source_free(archive_bytes);
      return message;
    }
  }
  // The parts are read and the archive written here, not in the loop above. On failure the archive
  // stays open and has to be discarded.
  if (zip_close(archive) < 0) {
    std::string message = std::string("Could not write the Word document: ") + zip_strerror(archive);
    zip_discard(archive);
    zip_source_free(archive_bytes);
    return message;
  }

  std::string message;
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_source_stat(archive_bytes, &stat) < 0 || zip_source_open(archive_bytes) < 0) {
    message = std::string("Could not write the Word document: ") + zip_error_strerror(zip_source_error(archive_bytes));
  } else {
    docx.resize(stat.size);
    zip_int64_t read = zip_source_read(archive_bytes, docx.data(), stat.size);
    // A short read is a failure too, since a cut-off archive would not open. `docx` has been
    // resized by then, so its content counts only when the answer is empty.
    if (read < 0 || static_cast<zip_uint64_t>(read) != stat.size)
      message = std::string("Could not write the Word document: ") + zip_error_strerror(zip_source_error(archive_bytes));
    zip_source_close(archive_bytes);
  }
  zip_source_free(archive_bytes);
  return message;
}

}  // namespace tavlio::storage
