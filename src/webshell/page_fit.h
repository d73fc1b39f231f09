// Where a PDF page goes on the paper: pages larger than the printable area are reduced to
// fit, smaller ones keep their size, and a page whose orientation differs from the paper's
// is turned a quarter. Plain arithmetic, shared by print backends.
#pragma once

namespace zuvo::webshell {

struct PageFit {
  bool turn = false;   // rotate the page by 90 degrees
  double scale = 1.0;  // never above 1
  double x = 0.0;      // offset of the placed (possibly turned) page, centred on the paper
  double y = 0.0;
};

PageFit fit_page(double page_width, double page_height, double paper_width, double paper_height);

}  // namespace zuvo::webshell
