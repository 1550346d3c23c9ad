#pragma once
// Text to speech with espeak-ng, into memory: a WAV file plus the time of each word,
// so the page can play the audio and mark each word as it is spoken.
#include <string>
#include <vector>

#include "result.h"

namespace tavlio::speech {

struct VoiceInfo {
  std::string name;  // shown to the student, e.g. "Norsk bokmål (espeak-ng)"
  std::string lang;  // BCP 47 tag, e.g. "nb-NO"
};

struct SpokenWord {
  int start;    // offset in the input text, in UTF-16 code units
  int length;   // length in UTF-16 code units
  int time_ms;  // when the word begins in the audio
};

struct Speech {
  std::string wav;  // a complete RIFF/WAVE file, 16-bit PCM mono
  std::vector<SpokenWord> words;
};

// The voices offered to the page; empty when espeak-ng cannot start.
std::vector<VoiceInfo> voices();

// The espeak-ng voice name for a language tag ("nb", "nn-NO", "en-US", ...).
// Unknown or empty tags get the default voice, Norwegian Bokmål.
std::string espeak_voice_for(const std::string& lang);

// Synthesises the whole text. rate, pitch and volume take the Web Speech ranges
// (rate 0.1-10 with 1 normal, pitch 0-2 with 1 normal, volume 0-1) and are clamped.
// Thread-safe: calls are serialised, espeak-ng itself is not reentrant.
Result<Speech> synthesize(const std::string& text_utf8, const std::string& lang, double rate, double pitch, double volume);

}  // namespace tavlio::speech
