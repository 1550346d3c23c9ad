// What the host enforces of the exam profile: where a popup may go, which profile
// files are trusted, and the aids refused by the host itself.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "core/host.h"
#include "storage/exam_policy.h"
#include "storage_test_support.h"

namespace tavlio::storage {
namespace {

namespace fs = std::filesystem;

// Read-aloud is off and the site list is empty, so a host started with this text is expected to
// refuse both speech and a popup. The owner test writes the same text to each p.json and
// recognises a loaded profile by its name.
const char* kNoAids = R"({"name": "Uten hjelpemidler", "spellCheck": false, "prediction": false, "dictionary": false,
  "readAloud": false, "sites": [], "languages": ["nb", "nn"]})";
// Two sites are listed but only the https one counts: the http entry is there to show that it
// opens nothing, not even when the popup itself asks for https.
const char* kOrdnettOnly = R"({"name": "Engelsk", "spellCheck": false, "prediction": false, "dictionary": false,
  "readAloud": true, "sites": ["https://www.ordnett.no/", "http://plain.example.no/"], "languages": ["en"]})";

// The policy is built straight from parsed JSON, with no file and so no owner check, which lets
// this test run without root.
TEST(ExamPolicy, APopupStaysOnTheAllowedHostsOverHttps) {
  ExamPolicy policy = exam_policy_of(json::parse(kOrdnettOnly));
  policy.test_hosts = {"127.0.0.1"};
  const std::pair<const char*, bool> cases[] = {
      {"https://www.ordnett.no/", true},
      {"https://www.ordnett.no/sok?q=hus#treff", true},
      {"HTTPS://WWW.ORDNETT.NO/", true},
      {"https://www.ordnett.no:443/", true},
      {"https://ordnett.no/", true},        // the same site without "www."
      {"https://login.ordnett.no/", true},  // a name below it
      {"http://www.ordnett.no/", false},    // https only
      {"https://www.clarify.no/", false},   // another host
      {"https://evilordnett.no/", false},
      {"https://www.ordnett.no.evil.example/", false},
      {"https://www.ordnett.no@evil.example/", false},
      {"https://evil.example/?next=https://www.ordnett.no/", false},
      {"https://plain.example.no/", false},  // a site named over http is no site
      {"app://main/index.html", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"data:text/html,<p>x", false},
      {"", false},
      {"http://127.0.0.1:8123/side", true},  // the tests' loopback host
      {"http://127.0.0.2:8123/side", false},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(popup_navigation_allowed(policy, url), allowed) << url;

  EXPECT_TRUE(popup_navigation_allowed(default_exam_policy(), "https://www.clarify.no/"))
      << "no profile: the program's own buttons";
  EXPECT_FALSE(popup_navigation_allowed(closed_exam_policy(), "https://www.ordnett.no/")) << "a refused profile: nothing";
}

// The rule for the school's profile file, on real files with real owners (the tests
// run as root; elsewhere only what needs no chown is checked).
TEST(ExamPolicy, OnlyAProfileFileOnlyRootCanChangeIsUsed) {
  if (geteuid() != 0) GTEST_SKIP() << "owners can only be set by root";
  const uid_t student = 65534;
  // Each case builds its files in an empty folder and returns the path to load, which may be a
  // link and not the file itself.
  struct Case {
    const char* label;
    std::function<fs::path(const fs::path& dir)> make;
    const char* refusal;  // empty: used
  };
  // The group is 0 for every file, so the 0664 case shows that group write is refused even when
  // the group is root's own. The mode is set with chmod after writing because the umask would
  // otherwise decide which bits a new file gets.
  auto file = [](const fs::path& dir, const std::string& name, mode_t mode, uid_t owner) {
    fs::path p = dir / name;
    std::ofstream(p) << kNoAids;
    EXPECT_EQ(::chown(p.c_str(), owner, 0), 0);
    EXPECT_EQ(::chmod(p.c_str(), mode), 0);
    return p;
  };
  const Case cases[] = {
      {"root's, read-only for others", [&](const fs::path& d) { return file(d, "p.json", 0644, 0); }, ""},
      {"root's, readable by root only", [&](const fs::path& d) { return file(d, "p.json", 0600, 0); }, ""},
      {"writable by others", [&](const fs::path& d) { return file(d, "p.json", 0666, 0); }, "kan endres av andre enn root"},
      {"writable by the group", [&](const fs::path& d) { return file(d, "p.json", 0664, 0); }, "kan endres av andre enn root"},
      {"owned by the student", [&](const fs::path& d) { return file(d, "p.json", 0644, student); }, "eies ikke av root"},
      {"a root link to root's file",
       [&](const fs::path& d) {
         file(d, "p.json", 0644, 0);
         // A relative target is resolved from the link's own folder, so this points at the p.json
         // beside it.
         fs::create_symlink("p.json", d / "link.json");
         return d / "link.json";
       },
       ""},
      {"a student's link to root's file",
       [&](const fs::path& d) {
         file(d, "p.json", 0644, 0);
         fs::create_symlink("p.json", d / "link.json");
         // lchown changes the owner of the link itself. Plain chown would follow it and hand
         // p.json to the student, which is the next case and has another refusal.
         EXPECT_EQ(::lchown((d / "link.json").c_str(), student, student), 0);
         return d / "link.json";
       },
       "snarvei (symbolsk lenke) som ikke eies av root"},
      {"a root link to the student's file",
       [&](const fs::path& d) {
         file(d, "p.json", 0644, student);
         fs::create_symlink(d / "p.json", d / "link.json");
         return d / "link.json";
       },
       "eies ikke av root"},
      {"in a folder the student owns",
       [&](const fs::path& d) {
         fs::create_directory(d / "elev");
         // The file in here is root's with mode 0644 and would pass alone. Whoever owns the folder
         // can still rename it away and put another in its place, so the folder has to be judged
         // too.
         EXPECT_EQ(::chown((d / "elev").c_str(), student, student), 0);
         return file(d / "elev", "p.json", 0644, 0);
       },
       "som andre enn root kan endre"},
      {"in a folder anyone may write (no sticky bit)",
       [&](const fs::path& d) {
         fs::create_directory(d / "delt");
         // The mode is set afterwards because create_directory is subject to the umask, which
         // would usually strip the write bits this case depends on.
         EXPECT_EQ(::chmod((d / "delt").c_str(), 0777), 0);
         return file(d / "delt", "p.json", 0644, 0);
       },
       "som andre enn root kan endre"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A new sandbox for each case: the names p.json and link.json are reused, and create_symlink
    // throws when the link already exists.
    testing::StorageSandbox box;
    const fs::path path = c.make(box.path());
    auto loaded = load_school_exam_profile(path);
    if (*c.refusal == '\0') {
      ASSERT_TRUE(loaded) << loaded.error();
      EXPECT_EQ(loaded.value()["name"], "Uten hjelpemidler");
    } else {
      ASSERT_FALSE(loaded);
      EXPECT_NE(loaded.error().find(c.refusal), std::string::npos) << loaded.error();
      // Every refusal must carry the remedy as well as the reason, whichever rule was broken.
      EXPECT_NE(loaded.error().find("chmod 644"), std::string::npos) << "says how to mend it: " << loaded.error();
    }
  }
  // No file at all is still "no profile"; a link to nowhere is not.
  testing::StorageSandbox box;
  EXPECT_TRUE(load_school_exam_profile(box.path() / "none.json").value().is_null());
  // Looking through this link finds no file, just as in the line above. The loader has to notice
  // the link itself, or a broken link would pass for "no profile" and lift the restrictions.
  fs::create_symlink(box.path() / "gone.json", box.path() / "dangling.json");
  EXPECT_FALSE(load_school_exam_profile(box.path() / "dangling.json"));
}

// Starts a host on a profile file in its own sandbox and records the popups it opens. The popup
// callback holds a pointer to this object, so it must stay where it was built. The host is
// declared last and is therefore destroyed first, while the stream, the list and the sandbox still
// exist.
struct HostWithProfile {
  testing::StorageSandbox box;
  std::ostringstream out;
  std::vector<std::string> opened;
  std::unique_ptr<CommandHost> host;

  explicit HostWithProfile(const char* profile_text) {
    StorageContext ctx = box.ctx;
    ctx.exam_profile_path = box.path() / "profile.json";
    // The temporary stream closes at the end of the statement, so the whole text is on disk before
    // the host is created and reads it.
    if (profile_text) std::ofstream(ctx.exam_profile_path) << profile_text;
    ShellServices shell;
    // Reports that no popup is open to bring forward, so an allowed open_popup goes on to
    // create_popup and shows up in the list.
    shell.focus_popup = [](const std::string&) { return false; };
    shell.create_popup = [this](const std::string& url, const std::string&, const std::string&) {
      opened.push_back(url);
      return nothing();
    };
    host = std::make_unique<CommandHost>(ctx, shell, out);
  }
};

TEST(ExamPolicy, TheHostRefusesWhatTheProfileDoesNotAllow) {
  if (geteuid() != 0) GTEST_SKIP() << "only a file root owns is a profile";
  const char* refused = "This aid is not allowed in this exam";
  {
    HostWithProfile h(kNoAids);
    auto popup = h.host->dispatch("open_popup", {{"url", "https://www.ordnett.no/"}, {"label", "Ordnett"}});
    ASSERT_FALSE(popup);
    EXPECT_EQ(popup.error(), "Popup refused: https://www.ordnett.no/ is not a site this exam allows");
    // The refusal must come before the shell is asked for a window, not after one has been
    // created.
    EXPECT_TRUE(h.opened.empty());
    auto speech = h.host->call_service("speech.synthesize", {{"text", "hei"}});
    ASSERT_FALSE(speech);
    EXPECT_EQ(speech.error(), refused);
  }
  {
    HostWithProfile h(kOrdnettOnly);
    EXPECT_TRUE(h.host->dispatch("open_popup", {{"url", "https://www.ordnett.no/"}, {"label", "Ordnett"}}));
    EXPECT_FALSE(h.host->dispatch("open_popup", {{"url", "https://www.clarify.no/"}, {"label", "Clarify"}}));
    // One entry after two requests: the allowed address arrived unchanged and the refused one
    // never reached the shell.
    EXPECT_EQ(h.opened, std::vector<std::string>{"https://www.ordnett.no/"});
  }
  {
    // The profile is read once, at start: a file changed later changes nothing.
    HostWithProfile h(kOrdnettOnly);
    // The replacement is itself a valid profile owned by root, so a host that read the file again
    // would answer with the other name and refuse the popup below.
    std::ofstream(h.box.path() / "profile.json") << kNoAids;
    EXPECT_EQ(h.host->dispatch("load_exam_profile", nullptr).value()["name"], "Engelsk");
    EXPECT_TRUE(h.host->dispatch("open_popup", {{"url", "https://www.ordnett.no/"}, {"label", "Ordnett"}}));
  }
  {
    // A profile that cannot be used: the page is told why, and nothing is allowed.
    HostWithProfile h("{not json");
    EXPECT_FALSE(h.host->dispatch("load_exam_profile", nullptr));
    EXPECT_FALSE(h.host->dispatch("open_popup", {{"url", "https://www.ordnett.no/"}, {"label", "Ordnett"}}));
    // Speech gets the same message as under a profile that turns read-aloud off; the reason the
    // file failed is left to load_exam_profile.
    EXPECT_EQ(h.host->call_service("speech.synthesize", {{"text", "hei"}}).error(), refused);
  }
}

}  // namespace
}  // namespace tavlio::storage
