// Host side of read-aloud: the time from a synthesis request to a complete WAV.
#include <benchmark/benchmark.h>

#include "platform/speech_synth.h"

namespace {

// 20 words, the size of a sentence a student marks and plays.
const char* const kSentence20 =
    "Når elevene skriver en lang tekst på skolen, kan de få den lest høyt for å høre "
    "om setningene flyter.";

void BM_SpeechSynth20WordsNb(benchmark::State& state) {
  tavlio::speech::synthesize("Oppvarming.", "nb", 1.0, 1.0, 1.0);  // espeak-ng start-up once
  std::size_t wav_bytes = 0;
  std::size_t words = 0;
  for (auto _ : state) {
    auto result = tavlio::speech::synthesize(kSentence20, "nb", 1.0, 1.0, 1.0);
    if (!result) {
      state.SkipWithError(result.error().c_str());
      return;
    }
    wav_bytes = result.value().wav.size();
    words = result.value().words.size();
    benchmark::DoNotOptimize(result);
  }
  state.counters["wav_bytes"] = static_cast<double>(wav_bytes);
  state.counters["words"] = static_cast<double>(words);
}
BENCHMARK(BM_SpeechSynth20WordsNb)->Unit(benchmark::kMillisecond);

// The first request after another language was used loads the voice again.
void BM_SpeechSynth20WordsNbAfterEnglish(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    tavlio::speech::synthesize("Hello.", "en", 1.0, 1.0, 1.0);
    state.ResumeTiming();
    auto result = tavlio::speech::synthesize(kSentence20, "nb", 1.0, 1.0, 1.0);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_SpeechSynth20WordsNbAfterEnglish)->Unit(benchmark::kMillisecond);

}  // namespace
