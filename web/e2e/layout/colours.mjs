// Colours as the browser computes them, read in the page: which controls under `controls` show
// a near-white face, and the contrast of each element matched by `texts` against the opaque
// background behind it (its own and its ancestors' backgrounds blended in turn).
export function colourReport({ controls, texts }) {
  const parse = (text) => {
    const m = text.match(/rgba?\(([^)]+)\)/);
    if (!m) return null;
    const [r, g, b, a = 1] = m[1]
      .split(/[ ,/]+/)
      .filter(Boolean)
      .map(Number);
    return { r, g, b, a };
  };
  const over = (top, under) => ({
    r: top.r * top.a + under.r * (1 - top.a),
    g: top.g * top.a + under.g * (1 - top.a),
    b: top.b * top.a + under.b * (1 - top.a),
    a: 1,
  });
  const luminance = ({ r, g, b }) => {
    const channel = (v) => {
      const s = v / 255;
      return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
    };
    return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
  };
  const behind = (element) => {
    const layers = [];
    for (let up = element; up; up = up.parentElement) {
      const colour = parse(getComputedStyle(up).backgroundColor);
      if (colour && colour.a > 0) layers.push(colour);
      if (colour && colour.a >= 1) break;
    }
    return layers.reduceRight((under, top) => over(top, under), { r: 255, g: 255, b: 255, a: 1 });
  };
  const shown = (element) => {
    const rect = element.getBoundingClientRect();
    return rect.width >= 1 && rect.height >= 1;
  };
  const bright = [];
  if (controls) {
    for (const control of document.querySelectorAll(
      `${controls} :is(button, input, select, textarea, [role="button"])`,
    )) {
      const face = parse(getComputedStyle(control).backgroundColor);
      if (shown(control) && face && face.a > 0.5 && luminance(face) > 0.6) {
        const name = (control.getAttribute("aria-label") ?? control.textContent ?? "").trim();
        bright.push(`${control.tagName.toLowerCase()} "${name.slice(0, 30)}" has a white face`);
      }
    }
  }
  const ratios = [];
  if (texts) {
    for (const element of document.querySelectorAll(texts)) {
      if (!shown(element)) continue;
      const ground = behind(element);
      const ink = over(parse(getComputedStyle(element).color), ground);
      const [light, dark] = [luminance(ink), luminance(ground)].sort((x, y) => y - x);
      ratios.push({ text: element.textContent.trim(), ratio: (light + 0.05) / (dark + 0.05) });
    }
  }
  return { bright: bright.slice(0, 10), ratios };
}
