import { DEFAULT_SKIN, isSkinId, SKIN_IDS, type ResolvedTheme, type SkinId } from "./skins";

// The 42 custom properties every screen styles itself with, in writing order.
export const COLOUR_TOKENS = [
  "--bg",
  "--c1",
  "--c2",
  "--ink",
  "--ink2",
  "--ink3",
  "--line",
  "--edge",
  "--sh-raise",
  "--sh-soft",
  "--sh-in",
  "--sh-hover",
  "--cy",
  "--ind",
  "--run",
  "--stop",
  "--flt",
  "--off",
  "--logo",
  "--dis",
  "--glass",
] as const;

export const TOKEN_NAMES = [
  ...COLOUR_TOKENS,
  "--r-xs",
  "--r-sm",
  "--r-md",
  "--r-lg",
  "--r-xl",
  "--r-round",
  "--font-ui",
  "--font-mono",
  "--font-display",
  "--tracking",
  "--icon-font",
  "--icon-axes",
  "--surface",
  "--surface-2",
  "--bd",
  "--ring",
  "--blur",
  "--texture",
  "--ease",
  "--ms-fast",
  "--ms-slow",
] as const;

export type TokenName = (typeof TOKEN_NAMES)[number];
export type ColourToken = (typeof COLOUR_TOKENS)[number];
export type TokenSet = Record<TokenName, string>;

type ShadowToken = "--sh-raise" | "--sh-soft" | "--sh-in" | "--sh-hover";
type FlatColourToken = Exclude<ColourToken, ShadowToken>;

// Each row: [light, dark] per skin in SKIN_IDS order.
const FLAT_COLOURS: Record<FlatColourToken, readonly string[]> = {
  "--bg": [
    "#eff4f6",
    "#0d161c",
    "#f1f3f4",
    "#171b1f",
    "#e7ecf2",
    "#191d22",
    "#e3eaf8",
    "#0a1020",
    "#dfeaf9",
    "#070d1a",
    "#c9cdd2",
    "#1b1e22",
  ],
  "--c1": [
    "#ffffff",
    "#17242b",
    "#ffffff",
    "#20252a",
    "#f6f9fc",
    "#1f252c",
    "#f7faff",
    "#1a2438",
    "#f6fbff",
    "#16203a",
    "#e8eaed",
    "#31363d",
  ],
  "--c2": [
    "#f4f8fa",
    "#132028",
    "#f7f8f9",
    "#252b30",
    "#dee4ec",
    "#15191e",
    "#eef3fc",
    "#131b2c",
    "#ebf3fd",
    "#101830",
    "#d3d7dc",
    "#24282e",
  ],
  "--ink": [
    "#10252f",
    "#f3f8fb",
    "#10252f",
    "#f3f8fb",
    "#101a25",
    "#eaeff5",
    "#0d1b30",
    "#f4f8ff",
    "#08182e",
    "#f2f7ff",
    "#14181d",
    "#f0f2f5",
  ],
  "--ink2": [
    "#3c5966",
    "#c1d0d9",
    "#3c5966",
    "#c1d0d9",
    "#566372",
    "#9aa5b2",
    "#455770",
    "#b6c4dc",
    "#42556e",
    "#b3c4e0",
    "#414852",
    "#b6bdc7",
  ],
  "--ink3": [
    "#526e7a",
    "#9bacb6",
    "#526e7a",
    "#9bacb6",
    "#6f7c8c",
    "#69747f",
    "#5d6d86",
    "#8fa0bc",
    "#5a6c85",
    "#8ea3c4",
    "#59616c",
    "#98a1ac",
  ],
  "--line": [
    "rgba(20,50,65,.14)",
    "rgba(200,225,235,.14)",
    "rgba(20,50,65,.14)",
    "rgba(200,225,235,.14)",
    "rgba(16,26,37,.07)",
    "rgba(255,255,255,.055)",
    "rgba(13,27,48,.12)",
    "rgba(255,255,255,.14)",
    "rgba(8,24,46,.13)",
    "rgba(255,255,255,.18)",
    "rgba(20,24,29,.22)",
    "rgba(0,0,0,.5)",
  ],
  "--edge": [
    "rgba(20,50,65,.55)",
    "rgba(200,225,235,.4)",
    "rgba(20,50,65,.55)",
    "rgba(200,225,235,.43)",
    "rgba(16,26,37,.49)",
    "rgba(255,255,255,.34)",
    "rgba(13,27,48,.49)",
    "rgba(255,255,255,.35)",
    "rgba(8,24,46,.48)",
    "rgba(255,255,255,.38)",
    "rgba(20,24,29,.51)",
    "rgba(255,255,255,.37)",
  ],
  "--cy": [
    "#006f8e",
    "#4bd1ee",
    "#426170",
    "#a9c8d5",
    "#086e8a",
    "#00d4ff",
    "#0b6f9c",
    "#5ad9ff",
    "#0a6a95",
    "#5fe0ff",
    "#0b5c86",
    "#57c9f0",
  ],
  "--ind": [
    "#414cb2",
    "#b1b9ff",
    "#414cb2",
    "#b1b9ff",
    "#4338ca",
    "#818cf8",
    "#4338ca",
    "#aab7ff",
    "#4338ca",
    "#b0b8ff",
    "#3f3aad",
    "#a3a8ff",
  ],
  "--run": [
    "#076d52",
    "#4ee0ae",
    "#076d52",
    "#4ee0ae",
    "#007453",
    "#10b981",
    "#047857",
    "#3ddc97",
    "#046b4e",
    "#46e6a8",
    "#12603c",
    "#4cd08a",
  ],
  "--stop": [
    "#946013",
    "#ffbd5b",
    "#946013",
    "#ffbd5b",
    "#a1490a",
    "#f59e0b",
    "#9a4708",
    "#ffc44d",
    "#96450a",
    "#ffc95e",
    "#8c4108",
    "#f0aa4a",
  ],
  "--flt": [
    "#865e07",
    "#f6ce54",
    "#865e07",
    "#f6ce54",
    "#945708",
    "#eab308",
    "#8a5a08",
    "#ffe066",
    "#84580b",
    "#ffe37a",
    "#6f4a06",
    "#f2d05a",
  ],
  "--off": [
    "#a83a4b",
    "#ff8e9b",
    "#a83a4b",
    "#ff8e9b",
    "#b91c1c",
    "#f87171",
    "#be123c",
    "#ff8a9b",
    "#be123c",
    "#ff92a5",
    "#a81b23",
    "#ff8a90",
  ],
  "--logo": [
    "#10252f",
    "#f3f8fb",
    "#10252f",
    "#f3f8fb",
    "var(--cy)",
    "#ffffff",
    "var(--cy)",
    "#ffffff",
    "var(--cy)",
    "#ffffff",
    "#14181d",
    "#f0f2f5",
  ],
  "--dis": [
    "#536973",
    "#a7b4bd",
    "#536973",
    "#a7b4bd",
    "#475569",
    "#9ca3af",
    "#47566b",
    "#93a1b8",
    "#44566d",
    "#8ea3c4",
    "#4f5661",
    "#98a1ac",
  ],
  "--glass": [
    "rgba(245,249,251,.94)",
    "rgba(13,22,28,.94)",
    "rgba(245,249,251,.94)",
    "rgba(13,22,28,.94)",
    "rgba(255,255,255,.84)",
    "rgba(24,28,33,.82)",
    "rgba(255,255,255,.78)",
    "rgba(16,22,38,.72)",
    "rgba(255,255,255,.8)",
    "rgba(9,15,30,.74)",
    "rgba(201,205,210,.94)",
    "rgba(27,30,34,.93)",
  ],
};

type Shadows = Record<ShadowToken, string>;

const SHADOWS: Record<SkinId, readonly [Shadows, Shadows]> = {
  minimalism: [
    {
      "--sh-raise": "0 2px 4px rgba(20,50,65,.06), 0 14px 36px rgba(20,50,65,.10)",
      "--sh-soft": "0 1px 3px rgba(20,50,65,.05), 0 6px 16px rgba(20,50,65,.07)",
      "--sh-in": "inset 0 1px 4px rgba(20,50,65,.11)",
      "--sh-hover": "0 3px 7px rgba(20,50,65,.07), 0 18px 42px rgba(20,50,65,.15)",
    },
    {
      "--sh-raise": "0 2px 5px rgba(0,0,0,.22), 0 18px 40px rgba(0,0,0,.28)",
      "--sh-soft": "0 1px 3px rgba(0,0,0,.18), 0 7px 18px rgba(0,0,0,.24)",
      "--sh-in": "inset 0 2px 5px rgba(0,0,0,.35)",
      "--sh-hover": "0 3px 8px rgba(0,0,0,.25), 0 22px 48px rgba(0,0,0,.38)",
    },
  ],
  plain: [
    {
      "--sh-raise": "0 2px 7px rgba(20,32,42,.08), 0 16px 38px rgba(20,32,42,.08)",
      "--sh-soft": "0 1px 3px rgba(20,32,42,.06)",
      "--sh-in": "inset 0 1px 3px rgba(20,32,42,.08)",
      "--sh-hover": "0 3px 9px rgba(20,32,42,.09), 0 19px 42px rgba(20,32,42,.11)",
    },
    {
      "--sh-raise": "0 2px 7px rgba(0,0,0,.17), 0 16px 38px rgba(0,0,0,.22)",
      "--sh-soft": "0 1px 3px rgba(0,0,0,.18)",
      "--sh-in": "inset 0 1px 3px rgba(0,0,0,.28)",
      "--sh-hover": "0 3px 9px rgba(0,0,0,.22), 0 19px 42px rgba(0,0,0,.28)",
    },
  ],
  neumorphism: [
    {
      "--sh-raise": "10px 10px 26px rgba(148,163,184,.5), -6px -6px 14px rgba(255,255,255,.5)",
      "--sh-soft": "5px 5px 12px rgba(148,163,184,.42), -3px -3px 7px rgba(255,255,255,.45)",
      "--sh-in":
        "inset 6px 6px 14px rgba(148,163,184,.5), inset -5px -5px 12px rgba(255,255,255,.92)",
      "--sh-hover": "16px 16px 34px rgba(148,163,184,.55), -7px -7px 18px rgba(255,255,255,.55)",
    },
    {
      "--sh-raise": "10px 10px 26px rgba(0,0,0,.55), -8px -8px 20px rgba(255,255,255,.035)",
      "--sh-soft": "5px 5px 12px rgba(0,0,0,.42), -4px -4px 10px rgba(255,255,255,.028)",
      "--sh-in": "inset 6px 6px 14px rgba(0,0,0,.55), inset -5px -5px 12px rgba(255,255,255,.035)",
      "--sh-hover": "16px 16px 34px rgba(0,0,0,.62), -10px -10px 26px rgba(255,255,255,.05)",
    },
  ],
  glassmorphism: [
    {
      "--sh-raise": "0 14px 40px rgba(80,100,140,.22), inset 0 1px 0 rgba(255,255,255,.9)",
      "--sh-soft": "0 5px 16px rgba(80,100,140,.18), inset 0 1px 0 rgba(255,255,255,.75)",
      "--sh-in": "inset 0 2px 8px rgba(80,100,140,.24)",
      "--sh-hover": "0 20px 54px rgba(80,100,140,.3), inset 0 1px 0 rgba(255,255,255,.95)",
    },
    {
      "--sh-raise": "0 16px 44px rgba(0,0,0,.55), inset 0 1px 0 rgba(255,255,255,.16)",
      "--sh-soft": "0 6px 18px rgba(0,0,0,.4), inset 0 1px 0 rgba(255,255,255,.1)",
      "--sh-in": "inset 0 2px 10px rgba(0,0,0,.5)",
      "--sh-hover": "0 22px 60px rgba(0,0,0,.62), inset 0 1px 0 rgba(255,255,255,.24)",
    },
  ],
  liquidglass: [
    {
      "--sh-raise":
        "0 18px 46px rgba(60,95,150,.26), inset 0 1px 0 rgba(255,255,255,1), inset 0 -1px 0 rgba(255,255,255,.6)",
      "--sh-soft": "0 7px 20px rgba(60,95,150,.2), inset 0 1px 0 rgba(255,255,255,.9)",
      "--sh-in": "inset 0 3px 12px rgba(60,95,150,.26)",
      "--sh-hover": "0 26px 62px rgba(60,95,150,.34), inset 0 1px 0 rgba(255,255,255,1)",
    },
    {
      "--sh-raise":
        "0 20px 50px rgba(0,0,0,.6), inset 0 1px 0 rgba(255,255,255,.28), inset 0 -1px 0 rgba(255,255,255,.09)",
      "--sh-soft": "0 8px 22px rgba(0,0,0,.45), inset 0 1px 0 rgba(255,255,255,.18)",
      "--sh-in": "inset 0 3px 14px rgba(0,0,0,.55)",
      "--sh-hover":
        "0 28px 70px rgba(0,0,0,.66), inset 0 1px 0 rgba(255,255,255,.4), inset 0 -1px 0 rgba(255,255,255,.14)",
    },
  ],
  skeuomorphism: [
    {
      "--sh-raise":
        "0 2px 3px rgba(20,24,29,.32), 0 6px 14px rgba(20,24,29,.2), inset 0 1px 0 rgba(255,255,255,.95), inset 0 -1px 0 rgba(20,24,29,.22)",
      "--sh-soft":
        "0 1px 2px rgba(20,24,29,.3), inset 0 1px 0 rgba(255,255,255,.85), inset 0 -1px 0 rgba(20,24,29,.18)",
      "--sh-in": "inset 0 2px 4px rgba(20,24,29,.34), inset 0 -1px 0 rgba(255,255,255,.7)",
      "--sh-hover":
        "0 3px 5px rgba(20,24,29,.36), 0 10px 22px rgba(20,24,29,.24), inset 0 1px 0 rgba(255,255,255,1), inset 0 -1px 0 rgba(20,24,29,.24)",
    },
    {
      "--sh-raise":
        "0 2px 4px rgba(0,0,0,.6), 0 8px 18px rgba(0,0,0,.5), inset 0 1px 0 rgba(255,255,255,.16), inset 0 -1px 0 rgba(0,0,0,.6)",
      "--sh-soft":
        "0 1px 3px rgba(0,0,0,.55), inset 0 1px 0 rgba(255,255,255,.12), inset 0 -1px 0 rgba(0,0,0,.5)",
      "--sh-in": "inset 0 2px 5px rgba(0,0,0,.66), inset 0 -1px 0 rgba(255,255,255,.09)",
      "--sh-hover":
        "0 3px 6px rgba(0,0,0,.64), 0 12px 26px rgba(0,0,0,.55), inset 0 1px 0 rgba(255,255,255,.22), inset 0 -1px 0 rgba(0,0,0,.62)",
    },
  ],
};

type ShapeToken = Exclude<TokenName, ColourToken>;
type ShapeSet = Record<ShapeToken, string>;

const SHARED_SHAPE: ShapeSet = {
  "--r-xs": "2px",
  "--r-sm": "6px",
  "--r-md": "11px",
  "--r-lg": "16px",
  "--r-xl": "22px",
  "--r-round": "50%",
  "--font-ui": "'Manrope',system-ui,sans-serif",
  "--font-mono": "'JetBrains Mono',monospace",
  "--font-display": "'Manrope',system-ui,sans-serif",
  "--tracking": "0",
  "--icon-font": "'Material Symbols Rounded'",
  "--icon-axes": "'FILL' 0,'wght' 400,'GRAD' 0,'opsz' 24",
  "--surface": "linear-gradient(150deg,var(--c1),var(--c2))",
  "--surface-2": "var(--c2)",
  "--bd": "0",
  "--ring": "var(--cy)",
  "--blur": "0px",
  "--texture": "none",
  "--ease": "cubic-bezier(.2,.8,.2,1)",
  "--ms-fast": "180ms",
  "--ms-slow": "340ms",
};

function radii(xs: number, sm: number, md: number, lg: number, xl: number): Partial<ShapeSet> {
  return {
    "--r-xs": `${xs}px`,
    "--r-sm": `${sm}px`,
    "--r-md": `${md}px`,
    "--r-lg": `${lg}px`,
    "--r-xl": `${xl}px`,
  };
}

function axes(fill: number, weight: number): string {
  return `'FILL' ${fill},'wght' ${weight},'GRAD' 0,'opsz' 24`;
}

const brushed = (a: string, b: string, c: string) =>
  `repeating-linear-gradient(90deg,rgba(255,255,255,${a}) 0 1px,rgba(0,0,0,${b}) 1px 2px,transparent 2px 3px),` +
  `repeating-linear-gradient(90deg,rgba(0,0,0,${c}) 0 1px,transparent 1px 5px)`;

const CONTROL_ROOM_COMMON: Partial<ShapeSet> = {
  ...radii(5, 8, 10, 12, 16),
  "--icon-font": "'Material Symbols Outlined'",
  "--icon-axes": axes(0, 200),
  "--ease": "cubic-bezier(.4,0,.2,1)",
  "--ms-fast": "140ms",
  "--ms-slow": "260ms",
};

// Overrides of the shared defaults per skin, as [light, dark].
const SHAPE_OVERRIDES: Record<SkinId, readonly [Partial<ShapeSet>, Partial<ShapeSet>]> = {
  minimalism: [
    {
      ...CONTROL_ROOM_COMMON,
      "--surface": "#ffffff",
      "--surface-2": "#f4f8fa",
      "--bd": "1px solid rgba(20,50,65,.08)",
      "--ring": "#006f8e",
    },
    {
      ...CONTROL_ROOM_COMMON,
      "--surface": "#17242b",
      "--surface-2": "#132028",
      "--bd": "1px solid rgba(200,225,235,.08)",
      "--ring": "#4bd1ee",
    },
  ],
  plain: [
    {
      ...CONTROL_ROOM_COMMON,
      "--surface": "#ffffff",
      "--surface-2": "#f7f8f9",
      "--bd": "1px solid rgba(20,50,65,.08)",
      "--ring": "#426170",
    },
    {
      ...CONTROL_ROOM_COMMON,
      "--surface": "#20252a",
      "--surface-2": "#252b30",
      "--bd": "1px solid rgba(200,225,235,.08)",
      "--ring": "#a9c8d5",
    },
  ],
  neumorphism: [{}, {}],
  glassmorphism: [
    {
      ...radii(6, 10, 14, 18, 26),
      "--icon-axes": axes(0, 300),
      "--surface": "rgba(255,255,255,.62)",
      "--surface-2": "rgba(255,255,255,.42)",
      "--bd": "1px solid rgba(255,255,255,.85)",
      "--blur": "20px",
      "--ease": "cubic-bezier(.22,1,.36,1)",
      "--ms-fast": "220ms",
      "--ms-slow": "460ms",
    },
    {
      ...radii(6, 10, 14, 18, 26),
      "--icon-axes": axes(0, 300),
      "--surface": "rgba(255,255,255,.075)",
      "--surface-2": "rgba(255,255,255,.04)",
      "--bd": "1px solid rgba(255,255,255,.16)",
      "--blur": "20px",
      "--ease": "cubic-bezier(.22,1,.36,1)",
      "--ms-fast": "220ms",
      "--ms-slow": "460ms",
    },
  ],
  liquidglass: [
    {
      ...radii(8, 12, 18, 24, 30),
      "--icon-axes": axes(0, 250),
      "--surface": "rgba(255,255,255,.58)",
      "--surface-2": "rgba(255,255,255,.4)",
      "--bd": "1px solid rgba(255,255,255,.9)",
      "--ring": "#0a6a95",
      "--blur": "28px",
      "--ease": "cubic-bezier(.16,1,.3,1)",
      "--ms-fast": "280ms",
      "--ms-slow": "620ms",
    },
    {
      ...radii(8, 12, 18, 24, 30),
      "--icon-axes": axes(0, 250),
      "--surface": "rgba(255,255,255,.09)",
      "--surface-2": "rgba(255,255,255,.05)",
      "--bd": "1px solid rgba(255,255,255,.2)",
      "--ring": "#5fe0ff",
      "--blur": "28px",
      "--ease": "cubic-bezier(.16,1,.3,1)",
      "--ms-fast": "280ms",
      "--ms-slow": "620ms",
    },
  ],
  skeuomorphism: [
    {
      ...radii(3, 5, 8, 11, 14),
      "--font-display": "'Fraunces',Georgia,serif",
      "--icon-axes": axes(1, 500),
      "--surface": "linear-gradient(180deg,#eef0f3,#d7dbe0)",
      "--surface-2": "linear-gradient(180deg,#cdd2d8,#dde1e6)",
      "--bd": "1px solid rgba(20,24,29,.2)",
      "--ring": "#0b5c86",
      "--texture": brushed(".5", ".03", ".035"),
      "--ease": "cubic-bezier(.36,.07,.19,.97)",
      "--ms-fast": "170ms",
      "--ms-slow": "300ms",
    },
    {
      ...radii(3, 5, 8, 11, 14),
      "--font-display": "'Fraunces',Georgia,serif",
      "--icon-axes": axes(1, 500),
      "--surface": "linear-gradient(180deg,#3a4048,#262b31)",
      "--surface-2": "linear-gradient(180deg,#20242a,#2b3037)",
      "--bd": "1px solid rgba(0,0,0,.55)",
      "--ring": "#57c9f0",
      "--texture": brushed(".055", ".14", ".16"),
      "--ease": "cubic-bezier(.36,.07,.19,.97)",
      "--ms-fast": "170ms",
      "--ms-slow": "300ms",
    },
  ],
};

function column(skin: SkinId, theme: ResolvedTheme): number {
  return SKIN_IDS.indexOf(skin) * 2 + (theme === "dark" ? 1 : 0);
}

function colourSet(skin: SkinId, theme: ResolvedTheme): Record<ColourToken, string> {
  const col = column(skin, theme);
  const shadows = SHADOWS[skin][theme === "dark" ? 1 : 0];
  const out = {} as Record<ColourToken, string>;
  for (const name of COLOUR_TOKENS) {
    out[name] =
      name in shadows ? shadows[name as ShadowToken] : FLAT_COLOURS[name as FlatColourToken][col];
  }
  return out;
}

/** The 21 colour tokens of the base (Soft) palette. */
export function basePaletteVars(theme: ResolvedTheme): Record<ColourToken, string> {
  return colourSet("neumorphism", theme);
}

/** The full set for a skin and a resolved theme; an unknown skin gives the default skin's set. */
export function skinThemeVars(skin: string, theme: ResolvedTheme): TokenSet {
  const id = isSkinId(skin) ? skin : DEFAULT_SKIN;
  const shape = { ...SHARED_SHAPE, ...SHAPE_OVERRIDES[id][theme === "dark" ? 1 : 0] };
  const colours = colourSet(id, theme);
  const out = {} as TokenSet;
  for (const name of TOKEN_NAMES) {
    out[name] = name in colours ? colours[name as ColourToken] : shape[name as ShapeToken];
  }
  return out;
}
