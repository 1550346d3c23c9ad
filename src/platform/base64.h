#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavlio::platform {

std::string base64_encode(const std::uint8_t* data, std::size_t size);
// Standard alphabet with padding; nullopt for anything else.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

}  // namespace tavlio::platform
