#pragma once
// Configuration fixed when the program is built. Values that a school may want to
// change (salt, seal constant, log tags, resource addresses) are CMake cache settings.
#include <string>

namespace tavlio::config {

inline constexpr const char* kProductName = "Tavlio";
inline constexpr const char* kVersion = "0.1.0";
inline constexpr const char* kBundleId = "com.tavlio.ostrel";

// The main window.
inline constexpr const char* kMainWindowLabel = "main";
inline constexpr const char* kMainWindowTitle = "Tavlio Skriveøkt";
inline constexpr const char* kMainWindowEntry = "index.html";
inline constexpr int kMainWindowWidth = 1024;
inline constexpr int kMainWindowHeight = 768;

// Popup windows for the external resource buttons.
inline constexpr int kPopupWidth = 800;
inline constexpr int kPopupHeight = 600;

// Platform-neutral lockdown description; the X11 layer maps each value to what it means there.
inline constexpr int kActivationPolicyRegular = 0;
inline constexpr int kLockdownWindowLevel = 25;
inline constexpr int kMainCollectionBehaviour = 385;   // all spaces + full-screen primary + auxiliary
inline constexpr int kPopupCollectionBehaviour = 257;  // all spaces + full-screen auxiliary
inline constexpr int kPresentationOptions = 42;        // hide dock + hide menu bar + no process switching

// The program's own origin: scheme and host of the UI document.
inline constexpr const char* kScheme = "app";
inline constexpr const char* kOrigin = "app://main";

// Word to PDF: longest a conversion may take before the converter is killed.
inline constexpr int kConversionTimeoutSeconds = 60;

// Build settings (see CMakeLists.txt).
extern const std::string kRecoverySalt;       // 30 ASCII characters
extern const std::string kFallbackMachineId;  // 17 ASCII characters
extern const std::string kSealConstant;       // 33 ASCII characters
extern const std::string kUiLogTag;           // "[ui] "
extern const std::string kHostLogTag;         // "[host] "
extern const char* const kExamProfilePath;    // the school's exam profile, "/etc/tavlio/profile.json"

// The content security policy of the UI document, as one header value.
std::string content_security_policy();

}  // namespace tavlio::config
