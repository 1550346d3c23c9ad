#pragma once
// The exam profile's optional `delivery` key: the school's WebDAV folder and, for
// an upload-only link, its user name and password:
//   "delivery": { "url": "https://sky.skole.no/public.php/webdav/", "user": "TOKEN", "password": "…" }
#include <filesystem>
#include <string>

#include "delivery/webdav_client.h"
#include "result.h"

namespace tavlio::delivery {

// The first fault of the key's value, in Norwegian for the preparation screen;
// empty when it is valid.
std::string delivery_setting_fault(const json& value);

// What the page may see of the setting: the address only, never the password.
json delivery_setting_for_page(const json& value);

// The target named by the profile file at `profile_path`: an error text when the
// file has no valid `delivery` key.
Result<DavTarget> delivery_target_from_profile(const std::filesystem::path& profile_path);

}  // namespace tavlio::delivery
