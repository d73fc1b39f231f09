/*
 * Computes the turn, scale and centring offsets that place a page on paper.
 */
#include "page_fit.h"

#include <algorithm>

namespace zuvo::webshell {

PageFit fit_page(double page_width, double page_height, double paper_width, double paper_height) {
  PageFit fit;
  // A 200 x 100 page on 100 x 150 paper turns to 100 x 200, scales by 0.75 and gets x = 12.5, y =
  // 0.
  fit.turn = (page_width > page_height) != (paper_width > paper_height);
  const double width = fit.turn ? page_height : page_width;
  const double height = fit.turn ? page_width : page_height;
  if (width > 0 && height > 0) fit.scale = std::min({1.0, paper_width / width, paper_height / height});
  fit.x = (paper_width - width * fit.scale) / 2;
  fit.y = (paper_height - height * fit.scale) / 2;
  return fit;
}

}  // namespace zuvo::webshell
