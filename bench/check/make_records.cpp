// Writes the checker's benchmark records with the real export: a long session
// (9,000 inputs of a text growing to 6,000 characters, about 55 MB) and a
// five-hour exam (30,000 inputs, 20,000 characters), and with a class size a
// folder DIR/klasse of that many long sessions, each its own student's record
// with its own text and times. Prints the paths of the records.
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "storage/js_json.h"
#include "storage/storage.h"

using namespace tavlio;

namespace {

std::u16string markup_of(const std::u16string& text) {
  std::u16string h = u"<p>";
  for (char16_t c : text) h += c == u'\n' ? std::u16string(u"</p><p>") : std::u16string(1, c);
  return h + u"</p>";
}

// [start, removed, inserted] from prev to next (both differ in one place).
std::string change(const std::u16string& prev, const std::u16string& next) {
  std::size_t start = 0;
  while (start < prev.size() && start < next.size() && prev[start] == next[start]) ++start;
  std::size_t end = 0;
  while (end < prev.size() - start && end < next.size() - start && prev[prev.size() - 1 - end] == next[next.size() - 1 - end])
    ++end;
  std::string out = "[" + std::to_string(start) + "," + std::to_string(prev.size() - start - end) + ",";
  storage::js::append_quoted(out, std::u16string_view(next).substr(start, next.size() - start - end));
  return out + "]";
}

// Mostly typing at the end, every sixth input a deletion, now and then a word
// typed in the middle, and a few long pauses.
std::string session_log(int inputs, std::size_t target_chars, unsigned seed, std::u16string& final_text) {
  const std::u16string letters = u"Det var en gang en elev som skrev om blåbær, fjellrev og ærlighet. ";
  std::mt19937 random(seed);
  std::u16string v, h, previous_v, previous_h;
  double t = 1765800000000;
  std::string log = "[{\"t\":1765800000000,\"v\":\"\",\"type\":\"init\"}";
  std::size_t next_letter = 0;
  const double per_input = static_cast<double>(target_chars) / inputs;  // net characters per input
  for (int i = 1; i <= inputs; ++i) {
    const char* type = "insertText";
    const bool behind = static_cast<double>(v.size()) < per_input * i;
    if (i % 6 == 0 && !behind && !v.empty()) {
      v.pop_back();
      type = "deleteContentBackward";
    } else if (i % 400 == 0) {
      v += u'\n';
      type = "insertParagraph";
    } else if (i % 97 == 0 && v.size() > 100) {
      v.insert(random() % v.size(), 1, letters[next_letter++ % letters.size()]);
    } else {
      v += letters[next_letter++ % letters.size()];
    }
    h = markup_of(v);
    t += i % 1500 == 0 ? 240000 : 180 + random() % 700;
    log += ",{\"t\":" + std::to_string(static_cast<long long>(t)) + ",\"type\":\"" + type + "\",\"dv\":" + change(previous_v, v) +
           ",\"dh\":" + change(previous_h, h) + "}";
    previous_v = v;
    previous_h = h;
  }
  final_text = v;
  return log + "]";
}

struct RecordShape {
  std::string name;
  int inputs;
  std::size_t chars;
  unsigned seed;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::cerr << "usage: make_check_records DIR [CLASS_SIZE]\n";
    return 2;
  }
  const std::string dir = argv[1];
  std::vector<std::pair<std::string, RecordShape>> records = {{dir, {"Lang Økt", 9000, 6000, 7}},
                                                              {dir, {"Eksamen Fem Timer", 30000, 20000, 7}}};
  const int class_size = argc == 3 ? std::stoi(argv[2]) : 0;
  if (class_size > 0) std::filesystem::create_directories(dir + "/klasse");
  for (int i = 1; i <= class_size; ++i)
    records.push_back({dir + "/klasse", {"Elev Nummer " + std::to_string(i), 9000, 6000, 100u + static_cast<unsigned>(i)}});
  for (const auto& [folder, shape] : records) {
    storage::StorageContext ctx;
    ctx.desktop_dir = folder;
    ctx.home_dir = folder;
    std::u16string text;
    const std::string log = session_log(shape.inputs, shape.chars, shape.seed, text);
    // The text as plain UTF-8 for the Word document.
    std::string quoted;
    storage::js::append_quoted(quoted, text);
    const std::string plain = nlohmann::json::parse(quoted).get<std::string>();
    std::string content;
    storage::js::append_quoted(content, markup_of(text));
    auto result = storage::export_session(ctx, shape.name, nlohmann::json::parse(content).get<std::string>(), plain, log);
    if (!result) {
      std::cerr << result.error() << '\n';
      return 1;
    }
    std::cout << (folder + "/" + result.value()[0].get<std::string>()) << '\n';
  }
  return 0;
}
