#pragma once
// SHA-256 fed piece by piece, so large inputs are never joined in memory.
#include <memory>
#include <string>
#include <string_view>

typedef struct evp_md_ctx_st EVP_MD_CTX;

namespace tavlio::platform {

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(std::string_view bytes);
  // The digest as 64 lower-case hexadecimal digits. Call once, after the last update.
  std::string hex_digest();

 private:
  EVP_MD_CTX* ctx_;
};

}  // namespace tavlio::platform
