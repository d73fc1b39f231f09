/*
 * Checks how request paths become embedded files and which headers go with them. The fixture
 * builds a bundle from the embedded fixture files and their page hashes, and each test makes its
 * own AppProtocol from that bundle and a small policy. The tests cover path lookup with its
 * fallbacks, the policy header, content types and a bundle without pages. Percent decoding is
 * tested directly, without the fixture.
 */
#include <gtest/gtest.h>

#include "embedded_assets.h"
#include "webshell/app_protocol.h"

namespace zuvo::webshell {
namespace {

class AppProtocolTest : public ::testing::Test {
 protected:
  AppProtocolTest() {
    bundle.files = embedded_asset_table();
    bundle.global_script_hashes = {"'sha256-shellscript'"};
    bundle.page_hashes = embedded_page_hashes();
  }
  std::vector<PolicyDirective> policy{{"default-src", {"'self'"}}, {"script-src", {"'self'"}},
                                      {"connect-src", {"'self'", "ipc:"}}};
  AssetBundle bundle;
};

TEST_F(AppProtocolTest, LookupRulesAndFallbacks) {
  AppProtocol protocol(bundle, policy);
  struct Case {
    const char* path;
    // The key of the file that answers, which shows the rule that matched: "/about" is served by
    // "/about.html", and a path that matches no file by "/index.html".
    const char* served;
  } cases[] = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/index.html", "/index.html"},
      {"/about", "/about.html"},
      {"/about/", "/about.html"},
      {"/nested/dir", "/nested/dir/index.html"},
      {"/nested/dir/", "/nested/dir/index.html"},
      {"/assets/space%20name.txt", "/assets/space name.txt"},
      {"/assets/app-1a2b3c4d.js", "/assets/app-1a2b3c4d.js"},
      {"/assets/index-nothere.js", "/index.html"},
      {"/workspace/floor", "/index.html"},
      {"/%zz", "/index.html"},
  };
  for (const auto& c : cases) {
    const AssetResponse r = protocol.serve(c.path);
    EXPECT_TRUE(r.found) << c.path;
    EXPECT_EQ(r.served_key, c.served) << c.path;
  }
}

TEST_F(AppProtocolTest, PolicyHeaderOnlyOnHtmlWithInjectedAndPageHashes) {
  AppProtocol protocol(bundle, policy);
  // The path matches no file, so the index page answers, and with it come an HTML page's policy
  // header and the hashes of its inline scripts.
  const AssetResponse page = protocol.serve("/assets/missing.js");
  ASSERT_EQ(page.headers.size(), 1u);
  EXPECT_EQ(page.headers[0].first, "Content-Security-Policy");
  const std::string& csp = page.headers[0].second;
  // Position 0 pins the order from the start of the header: the policy's own sources, then the
  // shell's hash, then the page's hashes.
  EXPECT_EQ(csp.find("default-src 'self'; script-src 'self' 'sha256-shellscript' 'sha256-"), 0u) << csp;
  EXPECT_NE(csp.find("; connect-src 'self' ipc:"), std::string::npos) << csp;

  const AssetResponse about = protocol.serve("/about");
  ASSERT_EQ(about.headers.size(), 1u);
  // The "; " right after the shell's hash proves that no page hash follows it.
  EXPECT_NE(about.headers[0].second.find("script-src 'self' 'sha256-shellscript'; "), std::string::npos)
      << "a page without inline scripts gets only the shell's hashes";

  const AssetResponse css = protocol.serve("/assets/index-BADNEubb.css");
  EXPECT_EQ(css.content_type, "text/css");
  EXPECT_TRUE(css.headers.empty());
}

TEST_F(AppProtocolTest, ContentTypeByExtensionThenContent) {
  AppProtocol protocol(bundle, policy);
  EXPECT_EQ(protocol.serve("/assets/app-1a2b3c4d.js").content_type, "text/javascript");
  EXPECT_EQ(protocol.serve("/assets/worker-9f8e7d6c.mjs").content_type, "text/javascript");
  EXPECT_EQ(protocol.serve("/").content_type, "text/html");
  // The name has no extension, so the type can only come from the file's bytes.
  EXPECT_EQ(protocol.serve("/assets/picture-noext").content_type, "image/png");
  EXPECT_EQ(protocol.serve("/assets/all-bytes.bin").content_type, "application/octet-stream");
  EXPECT_EQ(protocol.serve("/assets/space%20name.txt").content_type, "text/plain");
  // The alert chime is played by an audio element where web audio is missing.
  EXPECT_EQ(content_type_for("/sounds/alert-chime.wav", {}), "audio/wav");
}

TEST_F(AppProtocolTest, NoPageAtAllIsNotFound) {
  // Without files there is no index page to fall back on, so even "/" is not found.
  AssetBundle empty;
  AppProtocol protocol(empty, policy);
  EXPECT_FALSE(protocol.serve("/").found);
  EXPECT_FALSE(protocol.serve("/assets/app.js").found);
}

TEST(PercentDecode, DecodesValidEscapesAndKeepsBrokenOnes) {
  EXPECT_EQ(percent_decode("/a%20b%2Fc"), "/a b/c");
  // An escape that is cut short or has a non-hex digit stays as it was written, percent sign
  // included.
  EXPECT_EQ(percent_decode("/100%"), "/100%");
  EXPECT_EQ(percent_decode("/%4"), "/%4");
  EXPECT_EQ(percent_decode("/%g1"), "/%g1");
}

}  // namespace
}  // namespace zuvo::webshell
