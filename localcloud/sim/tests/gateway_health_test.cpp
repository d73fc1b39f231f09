/*
 * Checks how a gateway's network settings become the health fields of its stored document. The
 * first test builds those fields from the settings alone; the second merges them into an existing
 * document, which must keep its unrelated fields and be reported as changed only when something
 * differs.
 */
#include <gtest/gtest.h>

#include "docstore/values.hpp"
#include "sim/gateway_health.hpp"

using namespace lc::factory;
using namespace lc::sim;
using nlohmann::json;

namespace {

GatewaySpec gateway(const std::string &network, const std::string &firmware,
                    const std::string &ssid) {
  GatewaySpec g;
  g.id = "GW1";
  g.network_type = network;
  g.firmware = firmware;
  g.wifi_ssid = ssid;
  return g;
}

TEST(GatewayHealth, EachNetworkAnswersWhatTheStaffPanelReads) {
  struct Case {
    const char *network;
    const char *firmware;
    const char *ssid;
    json want;
  };
  // ETH yields no network field at all, and an empty firmware or SSID leaves its field out rather
  // than storing an empty text.
  const Case cases[] = {
      {"WIFI",
       "3.4.0",
       "Mill-North",
       {{"firmware", "3.4.0"},
        {"network", "wifi"},
        {"wifi_ssid", "Mill-North"}}},
      // A cellular gateway is on no Wi-Fi, whatever the file says.
      {"GSM",
       "3.3.2",
       "left-over",
       {{"firmware", "3.3.2"}, {"network", "cellular"}}},
      {"ETH", "3.4.0", "", {{"firmware", "3.4.0"}}},
      {"WIFI", "", "", {{"network", "wifi"}}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(gateway_health_fields(gateway(c.network, c.firmware, c.ssid)),
              c.want)
        << c.network << " " << c.firmware;
}

TEST(GatewayHealth, BringingInStepKeepsTheRestAndDropsWhatIsNoLongerTrue) {
  const json plain = {{"gateway_id", "GW1"},
                      {"name", "Hall A"},
                      {"machines", json::array({{{"node_id", "A01"}}})},
                      {"firmware", "3.1.0"},
                      {"network", "wifi"},
                      {"wifi_ssid", "Old-Net"}};
  const json fields = lc::docstore::fields_from_plain(plain);

  // The stored document says Wi-Fi and 3.1.0 while the gateway is now GSM on 3.4.0, so two fields
  // change and wifi_ssid must go.
  const auto moved = health_in_step(fields, gateway("GSM", "3.4.0", ""));
  ASSERT_TRUE(moved);
  const json now = lc::docstore::plain_from_fields(*moved);
  EXPECT_EQ(now["firmware"], "3.4.0");
  EXPECT_EQ(now["network"], "cellular");
  EXPECT_FALSE(now.contains("wifi_ssid"));
  EXPECT_EQ(now["name"], "Hall A");
  EXPECT_EQ(now["machines"], plain["machines"]);

  // Feeding the result back with the same settings must answer nothing.
  EXPECT_FALSE(health_in_step(*moved, gateway("GSM", "3.4.0", "")))
      << "a document already in step is not written again";
}

} // namespace
