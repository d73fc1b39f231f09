// What sticks out sideways on the page as it stands: run in the page, it answers one line per
// fault. A scroll container that scrolls down (a page or a column) must not also scroll
// sideways; anything else reaching past the viewport's right edge must sit inside a strip of
// its own that scrolls sideways only (such as a wide table's).
export function sidewaysFaults() {
  const width = window.innerWidth;
  const faults = [];
  const root = document.documentElement;
  if (root.scrollWidth > width) faults.push(`the page is ${root.scrollWidth} px wide`);
  const describe = (element) => {
    const id = element.id ? `#${element.id}` : "";
    const classes = [...element.classList]
      .slice(0, 2)
      .map((name) => `.${name}`)
      .join("");
    const tag = element.getAttribute("data-zuvo") ?? element.getAttribute("data-testid");
    return `${element.tagName.toLowerCase()}${id}${classes}${tag ? `[${tag}]` : ""}`;
  };
  const scrolls = (style) => /(auto|scroll)/.test(style.overflowX);
  const shown = (element, rect) => {
    if (rect.width < 1 || rect.height < 1) return false;
    const style = getComputedStyle(element);
    return style.visibility !== "hidden" && style.opacity !== "0";
  };
  // The workspace's own scroller is the page even while its screen is short.
  const pageScroller = (element) =>
    element.scrollHeight > element.clientHeight + 1 ||
    element.classList.contains("zuvo-workspace-scroll");
  // Inside a strip that scrolls sideways on purpose (not a page that scrolls down), or cut by
  // a box of its own that fits (a chart's plot); a frame as wide as the window cutting it off
  // is the fault itself.
  const contained = (element) => {
    for (let up = element.parentElement; up && up !== document.body; up = up.parentElement) {
      const style = getComputedStyle(up);
      if (style.position === "fixed") return false;
      if (scrolls(style)) return !pageScroller(up);
      if (/(hidden|clip)/.test(style.overflowX)) {
        const box = up.getBoundingClientRect();
        if (box.right <= width + 1 && box.width < width - 1) return true;
      }
    }
    return false;
  };
  for (const element of document.body.querySelectorAll("*")) {
    const style = getComputedStyle(element);
    const rect = element.getBoundingClientRect();
    if (!shown(element, rect)) continue;
    if (scrolls(style) && pageScroller(element) && element.scrollWidth > element.clientWidth + 1) {
      faults.push(
        `${describe(element)} scrolls sideways by ${element.scrollWidth - element.clientWidth} px`,
      );
    }
    if (rect.right > width + 1 && !contained(element)) {
      faults.push(`${describe(element)} reaches ${Math.round(rect.right)} px`);
    }
  }
  // An element sticking out is named once, not with each of its children.
  return [...new Set(faults)].slice(0, 8);
}
