/*
 * Checks speech synthesis by feeding UTF-8 sentences to synthesize and examining the WAV bytes and
 * word events it returns. Expected texts are written as UTF-16, converted with to_utf8 for the
 * call, and then cut again with slice at the reported offsets, so an offset counted in bytes or
 * code points shows up as a wrong word. The remaining tests cover the voice list, language tags,
 * out-of-range settings, broken text and calls from several threads at once.
 */
#include "platform/speech_synth.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <thread>

namespace tavlio::speech {
namespace {

// Builds a little-endian number from the highest byte down, so the bytes 44 AC 00 00 give 0xAC44,
// or 44100. The cast to unsigned char keeps bytes from 0x80 up from being sign-extended into the
// higher bits. There is no range check, so the caller must know that four bytes exist at that
// position.
std::uint32_t u32_at(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
  return v;
}
std::uint16_t u16_at(const std::string& s, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(s[at]) | (static_cast<unsigned char>(s[at + 1]) << 8));
}

// The slice of a UTF-16 string as the page would take it with substr(start, length).
std::string to_utf8(const std::u16string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t cp = text[i];
    // Joins a surrogate pair and steps past its second unit. For 😀, D83D DE00, this is 0x10000 +
    // (0x3D << 10) + 0x200 = 0x1F600. Text must hold well-formed pairs, since the second unit is
    // taken as the low half.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size()) cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      // For example å, U+00E5, becomes C3 A5.
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      // For example U+1F600 becomes F0 9F 98 80.
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

// The casts turn a negative start into a huge one, for which substr throws, while a length running
// past the end is simply cut short.
std::u16string slice(const std::u16string& text, const SpokenWord& w) {
  return text.substr(static_cast<std::size_t>(w.start), static_cast<std::size_t>(w.length));
}

TEST(SpeechSynth, NorwegianSentenceGivesWavAndOneEventPerWordAtUtf16Offsets) {
  // æøå are one UTF-16 unit but two UTF-8 bytes; the emoji is two UTF-16 units and
  // four bytes and is not itself spoken as a word, so the offsets after it show
  // whether code points were converted correctly.
  const std::u16string text16 = u"Blåbærsyltetøy på brødskiva 😀 smaker godt.";
  auto result = synthesize(to_utf8(text16), "nb", 1.0, 1.0, 1.0);
  ASSERT_TRUE(result) << result.error();
  const Speech& speech = result.value();

  const std::string& wav = speech.wav;
  // Must stop the test when it fails, because the reads below use fixed offsets inside a 44-byte
  // header.
  ASSERT_GT(wav.size(), 44u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  // The RIFF size leaves out the eight bytes of the tag and of the size field itself.
  EXPECT_EQ(u32_at(wav, 4), wav.size() - 8);
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(u16_at(wav, 20), 1);   // PCM
  EXPECT_EQ(u16_at(wav, 22), 1);   // mono
  EXPECT_EQ(u16_at(wav, 34), 16);  // bits per sample
  const std::uint32_t rate = u32_at(wav, 24);
  // Bytes per second: one channel of two-byte samples.
  EXPECT_EQ(u32_at(wav, 28), rate * 2);
  EXPECT_EQ(wav.substr(36, 4), "data");
  EXPECT_EQ(u32_at(wav, 40), wav.size() - 44);
  const double seconds = static_cast<double>(wav.size() - 44) / (rate * 2);
  EXPECT_GT(seconds, 1.0);  // six words take well over a second

  const std::vector<std::u16string> expected = {u"Blåbærsyltetøy", u"på", u"brødskiva", u"smaker", u"godt"};
  ASSERT_EQ(speech.words.size(), expected.size());
  // Starting at -1 lets the first word begin at 0 ms, while later words must each start strictly
  // after the one before.
  int previous_ms = -1;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(slice(text16, speech.words[i]), expected[i]) << "word " << i;
    EXPECT_GT(speech.words[i].time_ms, previous_ms) << "word " << i;
    EXPECT_LT(speech.words[i].time_ms, seconds * 1000);
    previous_ms = speech.words[i].time_ms;
  }
}

TEST(SpeechSynth, EveryOfferedLanguageReportsItsWordsAndNoEmptyOnes) {
  // en-gb in particular reports extra zero-length words that must not reach the page.
  const std::map<std::string, std::u16string> sentences = {
      {"nb-NO", u"Jeg liker å lese bøker."},         {"en-GB", u"I like reading good books."},
      {"en-US", u"I like reading good books."},      {"de-DE", u"Ich lese gern gute Bücher."},
      {"fr-FR", u"Nous lisons des livres anciens."}, {"es-ES", u"Me gusta leer buenos libros."},
  };
  const auto offered = voices();
  ASSERT_EQ(offered.size(), sentences.size());
  for (const VoiceInfo& voice : offered) {
    SCOPED_TRACE(voice.lang);
    // at() throws for a language without a sentence, so a new voice needs an entry in the map,
    // with five words and a final full stop to suit the checks below.
    const std::u16string& text16 = sentences.at(voice.lang);
    auto result = synthesize(to_utf8(text16), voice.lang, 1.0, 1.0, 1.0);
    ASSERT_TRUE(result) << result.error();
    const auto& words = result.value().words;
    ASSERT_EQ(words.size(), 5u);
    EXPECT_EQ(slice(text16, words[0]), text16.substr(0, text16.find(u' ')));
    // The full stop is not part of the spoken word, so it is added back before comparing with
    // everything after the last space.
    EXPECT_EQ(slice(text16, words[4]) + u".", text16.substr(text16.rfind(u' ') + 1));
    for (const SpokenWord& w : words) EXPECT_GT(w.length, 0);
  }
}

TEST(SpeechSynth, VoicesCoverTheWritingLanguages) {
  std::vector<std::string> langs;
  for (const VoiceInfo& v : voices()) {
    EXPECT_FALSE(v.name.empty());
    langs.push_back(v.lang);
  }
  EXPECT_EQ(langs, (std::vector<std::string>{"nb-NO", "en-GB", "en-US", "de-DE", "fr-FR", "es-ES"}));
}

// Case and the choice of hyphen or underscore do not matter, and English alone keeps its region.
// Both Norwegian forms, an empty tag and an unsupported language such as sv-SE end up at nb.
TEST(SpeechSynth, LanguageTagsMapToEspeakVoices) {
  const std::pair<const char*, const char*> cases[] = {
      {"nb", "nb"},       {"nn", "nb"},       {"no", "nb"},       {"nb-NO", "nb"}, {"nn_NO", "nb"}, {"en", "en-gb"},
      {"en-GB", "en-gb"}, {"en-US", "en-us"}, {"EN-us", "en-us"}, {"de", "de"},    {"de-AT", "de"}, {"fr", "fr-fr"},
      {"fr-FR", "fr-fr"}, {"es", "es"},       {"", "nb"},         {"sv-SE", "nb"},
  };
  for (const auto& [tag, voice] : cases) EXPECT_EQ(espeak_voice_for(tag), voice) << tag;
}

TEST(SpeechSynth, RateChangesTheLengthOfTheAudio) {
  const std::string text = "Dette er en setning som leses opp i ulike hastigheter.";
  auto normal = synthesize(text, "nb", 1.0, 1.0, 1.0);
  auto fast = synthesize(text, "nb", 1.5, 1.0, 1.0);
  auto absurd = synthesize(text, "nb", 1e9, -5.0, 42.0);  // clamped, not refused
  ASSERT_TRUE(normal && fast && absurd);
  // Speaking 1.5 times as fast would ideally leave about 0.67 of the size; 0.8 allows some slack.
  EXPECT_LT(fast.value().wav.size(), normal.value().wav.size() * 0.8);
  EXPECT_LT(absurd.value().wav.size(), fast.value().wav.size());
  EXPECT_EQ(absurd.value().words.size(), normal.value().words.size());
}

TEST(SpeechSynth, EmptyAndBrokenTextAreSafe) {
  auto empty = synthesize("", "nb", 1.0, 1.0, 1.0);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty.value().wav.substr(0, 4), "RIFF");
  EXPECT_TRUE(empty.value().words.empty());

  // Invalid UTF-8 is read as replacement characters; offsets stay within the text.
  const std::string broken = "hei \xff\xfe p\xc3 deg";
  // Each invalid byte counts as one unit: four for "hei ", two bad bytes, a space, p, one bad
  // byte, a space and "deg" make 13.
  auto result = synthesize(broken, "nb", 1.0, 1.0, 1.0);
  ASSERT_TRUE(result) << result.error();
  for (const SpokenWord& w : result.value().words) {
    EXPECT_GE(w.start, 0);
    EXPECT_LE(w.start + w.length, 13);  // 13 UTF-16 units after replacement
  }
}

TEST(SpeechSynth, ConcurrentCallsDoNotMixTheirResults) {
  // Callers on several threads share one espeak-ng; each must get its own words back.
  const std::string nb_text = "Vi leser samtidig fra flere tråder.";
  const std::string en_text = "Two threads speak at once.";
  // Made before any thread starts, so these results come from undisturbed calls.
  auto nb_reference = synthesize(nb_text, "nb", 1.0, 1.0, 1.0);
  auto en_reference = synthesize(en_text, "en", 1.0, 1.0, 1.0);
  ASSERT_TRUE(nb_reference && en_reference);
  // The start offsets serve as a fingerprint of the sentence: the second word starts at 3 in the
  // Norwegian text and at 4 in the English one.
  auto starts = [](const Speech& s) {
    std::vector<int> out;
    for (const SpokenWord& w : s.words) out.push_back(w.start);
    return out;
  };
  // Sized in advance so that each thread writes only its own element and no lock is needed.
  std::vector<std::vector<int>> seen(6);
  std::vector<std::thread> threads;
  for (int i = 0; i < 6; ++i) {
    // The index is copied because the loop goes on changing it; the rest can be captured by
    // reference since the threads are joined before it goes out of scope.
    threads.emplace_back([&, i] {
      auto r = i % 2 ? synthesize(en_text, "en", 1.0, 1.0, 1.0) : synthesize(nb_text, "nb", 1.0, 1.0, 1.0);
      // A failed call leaves the list empty, which then differs from the reference below.
      if (r) seen[i] = starts(r.value());
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(seen[i], starts(i % 2 ? en_reference.value() : nb_reference.value())) << "thread " << i;
  }
}

}  // namespace
}  // namespace tavlio::speech
