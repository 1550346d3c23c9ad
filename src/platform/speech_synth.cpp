#include "platform/speech_synth.h"

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <mutex>

#include "platform/utf8.h"

namespace tavlio::speech {
namespace {

// espeak-ng keeps global state and is not reentrant: every use holds this lock.
std::mutex espeak_mutex;
int sample_rate = 0;     // 0: not tried yet; -1: espeak-ng failed to start
std::string init_error;  // why it failed

bool ensure_initialized() {
  if (sample_rate == 0) {
    int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
    if (rate <= 0) {
      sample_rate = -1;
      init_error = "Speech synthesis is not available (espeak-ng failed to start)";
    } else {
      sample_rate = rate;
    }
  }
  return sample_rate > 0;
}

// The text as espeak-ng will read it, plus where each code point starts in UTF-16.
struct DecodedText {
  std::string utf8;                // valid UTF-8: each invalid byte became U+FFFD
  std::vector<int> utf16_offsets;  // [i] = UTF-16 offset of code point i; one extra at the end
};

DecodedText decode(const std::string& in) {
  DecodedText out;
  out.utf8.reserve(in.size());
  out.utf16_offsets.reserve(in.size() + 1);
  int utf16 = 0;
  for (std::size_t i = 0; i < in.size();) {
    out.utf16_offsets.push_back(utf16);
    const std::uint32_t cp = platform::next_code_point(in, i);
    platform::append_utf8(out.utf8, cp);
    utf16 += cp >= 0x10000 ? 2 : 1;
  }
  out.utf16_offsets.push_back(utf16);
  return out;
}

struct Collector {
  std::vector<short> samples;
  std::vector<espeak_EVENT> word_events;
};

int collect(short* wav, int count, espeak_EVENT* events) {
  auto* collector = static_cast<Collector*>(events ? events->user_data : nullptr);
  if (!collector) return 0;
  if (wav && count > 0) collector->samples.insert(collector->samples.end(), wav, wav + count);
  for (espeak_EVENT* ev = events; ev->type != espeakEVENT_LIST_TERMINATED; ++ev) {
    if (ev->type == espeakEVENT_WORD) collector->word_events.push_back(*ev);
  }
  return 0;  // go on synthesising
}

void put_u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void put_u16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

std::string wav_file(const std::vector<short>& samples, int rate) {
  const std::uint32_t data_bytes = static_cast<std::uint32_t>(samples.size() * 2);
  std::string out;
  out.reserve(44 + data_bytes);
  out += "RIFF";
  put_u32(out, 36 + data_bytes);
  out += "WAVEfmt ";
  put_u32(out, 16);                                    // size of the fmt chunk
  put_u16(out, 1);                                     // PCM
  put_u16(out, 1);                                     // mono
  put_u32(out, static_cast<std::uint32_t>(rate));      // samples per second
  put_u32(out, static_cast<std::uint32_t>(rate) * 2);  // bytes per second
  put_u16(out, 2);                                     // bytes per frame
  put_u16(out, 16);                                    // bits per sample
  out += "data";
  put_u32(out, data_bytes);
  for (short s : samples) put_u16(out, static_cast<std::uint16_t>(s));
  return out;
}

int scaled(double value, double normal_value, double factor, int lo, int hi) {
  if (!std::isfinite(value)) value = normal_value;
  const double wanted = std::clamp(value * factor, static_cast<double>(lo), static_cast<double>(hi));
  return static_cast<int>(std::lround(wanted));
}

}  // namespace

std::vector<VoiceInfo> voices() {
  {
    std::lock_guard lock(espeak_mutex);
    if (!ensure_initialized()) return {};
  }
  return {
      {"Norsk bokmål (espeak-ng)", "nb-NO"}, {"English (UK) (espeak-ng)", "en-GB"}, {"English (US) (espeak-ng)", "en-US"},
      {"Deutsch (espeak-ng)", "de-DE"},      {"Français (espeak-ng)", "fr-FR"},     {"Español (espeak-ng)", "es-ES"},
  };
}

std::string espeak_voice_for(const std::string& lang) {
  std::string tag;
  for (char c : lang) tag.push_back(c == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  const std::string primary = tag.substr(0, tag.find('-'));
  const std::string region = tag.find('-') == std::string::npos ? "" : tag.substr(tag.find('-') + 1);
  if (primary == "en") return region == "us" ? "en-us" : "en-gb";
  if (primary == "de") return "de";
  if (primary == "fr") return "fr-fr";
  if (primary == "es") return "es";
  return "nb";  // nb, nn, no and anything unknown: espeak-ng has no Nynorsk voice
}

Result<Speech> synthesize(const std::string& text_utf8, const std::string& lang, double rate, double pitch, double volume) {
  const DecodedText text = decode(text_utf8);
  Collector collector;

  std::unique_lock lock(espeak_mutex);
  if (!ensure_initialized()) return Result<Speech>::fail(init_error);
  const std::string voice = espeak_voice_for(lang);
  espeak_VOICE wanted{};
  wanted.languages = voice.c_str();
  if (espeak_SetVoiceByProperties(&wanted) != EE_OK) {
    return Result<Speech>::fail("Speech synthesis has no voice for " + voice);
  }
  // Web Speech: rate 1 is normal speed (espeak-ng: 175 words a minute), pitch 1 normal
  // (espeak-ng: 50 of 0-100), volume 1 full (espeak-ng: 100 is the normal level).
  espeak_SetParameter(espeakRATE, scaled(rate, 1.0, espeakRATE_NORMAL, espeakRATE_MINIMUM, espeakRATE_MAXIMUM), 0);
  espeak_SetParameter(espeakPITCH, scaled(pitch, 1.0, 50.0, 0, 100), 0);
  espeak_SetParameter(espeakVOLUME, scaled(volume, 1.0, 100.0, 0, 100), 0);
  espeak_SetSynthCallback(collect);
  const espeak_ERROR status =
      espeak_Synth(text.utf8.c_str(), text.utf8.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, &collector);
  const int rate_hz = sample_rate;
  lock.unlock();
  if (status != EE_OK) return Result<Speech>::fail("Speech synthesis failed");

  Speech speech;
  const int code_points = static_cast<int>(text.utf16_offsets.size()) - 1;
  for (const espeak_EVENT& ev : collector.word_events) {
    // espeak-ng counts 1-based code points; some voices (en-gb) add empty words at 0.
    const int first = ev.text_position - 1;
    if (ev.length <= 0 || first < 0 || first >= code_points) continue;
    const int last = std::min(first + ev.length, code_points);
    const int start = text.utf16_offsets[first];
    speech.words.push_back({start, text.utf16_offsets[last] - start, ev.audio_position});
  }
  speech.wav = wav_file(collector.samples, rate_hz);
  return Result<Speech>::ok(std::move(speech));
}

}  // namespace tavlio::speech
