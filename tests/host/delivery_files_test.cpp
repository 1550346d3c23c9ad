// Which files are this program's deliveries, never taken in as assignment files.
#include <gtest/gtest.h>

#include <fstream>

#include "storage/delivery_files.h"
#include "storage_test_support.h"

namespace tavlio::storage {
namespace {

TEST(DeliveredFiles, RecordsAndTheirWordDocumentsAreRecognised) {
  testing::StorageSandbox box;
  const auto dir = box.path();
  for (const char* name : {"Kari_Nordmann.tavlio", "Kari_Nordmann.docx", "notat.docx"}) std::ofstream(dir / name) << "x";
  const std::pair<std::string, bool> cases[] = {
      {"Kari_Nordmann_Oppgave_0123456789ab.tavlio", true},
      {"anything.TAVLIO", true},
      {"Kari_Nordmann_Oppgave_0123456789ab.docx", true},  // named as a delivery
      {"Kari_Nordmann_Oppgave_0123456789AB.DOCX", true},
      {"Kari_Nordmann.docx", true},  // its record lies beside it
      {"notat.docx", false},
      {"Oppgave_0123456789ab.docx", false},  // no name before it: not a delivery's name
      {"Kari_Nordmann_Oppgave_0123456789.docx", false},
      {"Kari_Nordmann_Oppgave_0123456789xy.docx", false},
      {"oppgave.pdf", false},
      {"Kari_Nordmann_Oppgave_0123456789ab.pdf", false},
  };
  for (const auto& [name, delivered] : cases) EXPECT_EQ(is_delivered_file(dir / name), delivered) << name;
}

}  // namespace
}  // namespace tavlio::storage
