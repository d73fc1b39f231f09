/*
 * Checks how a page is scaled, turned and centred on paper, in points of equal size for both,
 * including a page without any size.
 */
#include "webshell/page_fit.h"

#include <gtest/gtest.h>

namespace zuvo::webshell {
namespace {

TEST(PageFit, ReducesLargePagesKeepsSmallOnesAndTurnsAcross) {
  struct Case {
    const char* what;
    double page_w, page_h, paper_w, paper_h;
    bool turn;
    double scale, x, y;
  };
  // For the A3 case the ratios are 595/842 = 0.7067 and 842/1190 = 0.7076; the smaller one wins,
  // leaving about 0.54 above and below. The card keeps scale 1, so its margins are (595 - 200) / 2
  // = 197.5 and (842 - 300) / 2 = 271.
  const Case cases[] = {
      {"A4 on A4", 595, 842, 595, 842, false, 1.0, 0, 0},
      {"A3 on A4 is halved", 842, 1190, 595, 842, false, 595.0 / 842, (595 - 595) / 2.0, (842 - 1190 * 595.0 / 842) / 2},
      {"small card is centred at its size", 200, 300, 595, 842, false, 1.0, 197.5, 271},
      {"landscape page on portrait paper", 842, 595, 595, 842, true, 1.0, 0, 0},
      {"wide, large landscape page", 1684, 1190, 595, 842, true, 595.0 / 1190, 0, (842 - 1684 * 595.0 / 1190) / 2},
  };
  for (const auto& c : cases) {
    const PageFit fit = fit_page(c.page_w, c.page_h, c.paper_w, c.paper_h);
    EXPECT_EQ(fit.turn, c.turn) << c.what;
    EXPECT_NEAR(fit.scale, c.scale, 1e-9) << c.what;
    EXPECT_NEAR(fit.x, c.x, 1e-6) << c.what;
    EXPECT_NEAR(fit.y, c.y, 1e-6) << c.what;
    EXPECT_LE(fit.scale, 1.0) << c.what;
  }
}

TEST(PageFit, DegeneratePageDoesNotDivideByZero) {
  const PageFit fit = fit_page(0, 0, 595, 842);
  EXPECT_EQ(fit.scale, 1.0);
}

}  // namespace
}  // namespace zuvo::webshell
