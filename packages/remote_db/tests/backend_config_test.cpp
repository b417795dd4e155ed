#include <gtest/gtest.h>

#include "remote_db/backend_config.h"

using remote_db::BackendConfig;

TEST(BackendConfigTest, AcceptedAddresses) {
  for (const char* url : {"", "https://abcdefgh.backend.example", "https://abcdefgh.backend.example/",
                          "https://host.example:8443/base", "http://127.0.0.1:54321", "http://localhost:8000",
                          "http://[::1]:9000"}) {
    SCOPED_TRACE(url);
    EXPECT_NO_THROW(BackendConfig(url, "sb_publishable_abc-DEF_123"));
  }
}

TEST(BackendConfigTest, RefusedAddressesAndKeys) {
  for (const char* url : {"http://backend.example", "http://10.0.0.5:8000", "ftp://host.example", "host.example",
                          "https://user:pw@host.example", "https://host.example/?q=1", "https://"}) {
    SCOPED_TRACE(url);
    EXPECT_THROW(BackendConfig(url, "key"), std::invalid_argument);
  }
  EXPECT_THROW(BackendConfig("https://host.example", "key\r\nX-Injected: 1"), std::invalid_argument);
}

TEST(BackendConfigTest, RefusalNeverShowsAPasswordOrTheKey) {
  for (const char* url : {"https://machine:s3cret-pw@host.example", "http://machine:s3cret-pw@backend.example/x"}) {
    SCOPED_TRACE(url);
    try {
      BackendConfig(url, "sb_publishable_abc");
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()).find("s3cret-pw"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(".example"), std::string::npos) << e.what();
    }
  }
  try {
    BackendConfig("https://host.example", "sb_publishable_abc\n");
    ADD_FAILURE() << "accepted";
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(std::string(e.what()).find("sb_publishable_abc"), std::string::npos) << e.what();
  }
}

TEST(BackendConfigTest, HostAndTrailingSlash) {
  BackendConfig config("https://proj.backend.example:8443/some/path/", "k");
  EXPECT_EQ(config.url(), "https://proj.backend.example:8443/some/path");
  EXPECT_EQ(config.host(), "proj.backend.example");
  EXPECT_TRUE(config.isConfigured());
  EXPECT_EQ(BackendConfig("", "k").host(), "");
  EXPECT_FALSE(BackendConfig("", "k").isConfigured());
}

TEST(BackendConfigTest, BuildSettingsAreUsable) { EXPECT_NO_THROW(BackendConfig::resolved()); }
