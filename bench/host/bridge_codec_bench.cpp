// The host's side of a file's bytes on the bridge: a request with a byte argument
// parsed, checked and decoded, and a byte result encoded, at 1 and 5 MB, so that the
// time per megabyte shows whether it grows with the size alone.
#include <benchmark/benchmark.h>

#include <string>

#include "core/bridge_codec.h"
#include "core/registry.h"
#include "platform/base64.h"

namespace {

using tavlio::json;

tavlio::core::Bytes sample_bytes(std::size_t size) {
  tavlio::core::Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 31) & 255);
  return bytes;
}

// As the page's isolated world sends a typed array.
std::string save_request_text(std::size_t size) {
  auto bytes = sample_bytes(size);
  std::string b64 = tavlio::platform::base64_encode(bytes.data(), bytes.size());
  return R"({"service":"invoke","payload":{"cmd":"save_resource","args":{"name":"x.pdf","bytes":{"$b64":")" + b64 + R"("}}}})";
}

void BM_BridgeBytesIn(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0)) << 20;
  const std::string text = save_request_text(size);
  tavlio::core::Row row{"save_resource",
                        tavlio::core::Kind::Command,
                        {{"name", tavlio::core::Type::Text}, {"bytes", tavlio::core::Type::Bytes}},
                        tavlio::core::Queue::Commands,
                        nullptr};
  for (auto _ : state) {
    auto request = tavlio::parse_bridge_request(text);
    json args = std::move(request.value().payload["args"]);
    auto checked = tavlio::core::check_args(row, std::move(args));
    if (!checked || checked.value().bytes("bytes").size() != size) state.SkipWithError("bytes not decoded");
  }
  state.counters["ms_per_mb"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                   benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BridgeBytesIn)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

void BM_BridgeBytesOut(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0)) << 20;
  const json result = json::binary(sample_bytes(size));
  for (auto _ : state) benchmark::DoNotOptimize(tavlio::encode_bridge_value(result));
}
BENCHMARK(BM_BridgeBytesOut)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

}  // namespace
