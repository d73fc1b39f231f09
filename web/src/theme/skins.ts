// The six skins in chooser order, with their chooser texts.
export const SKIN_IDS = [
  "minimalism",
  "plain",
  "neumorphism",
  "glassmorphism",
  "liquidglass",
  "skeuomorphism",
] as const;

export type SkinId = (typeof SKIN_IDS)[number];
export type ResolvedTheme = "light" | "dark";

export const DEFAULT_SKIN: SkinId = "minimalism";

export interface SkinInfo {
  id: SkinId;
  label: string;
  blurb: string;
}

export const SKINS: readonly SkinInfo[] = [
  {
    id: "minimalism",
    label: "Control Room",
    blurb: "Clear layers and high contrast for watching the factory floor.",
  },
  {
    id: "plain",
    label: "Plain",
    blurb: "Neutral surfaces and restrained colour, in light and dark.",
  },
  {
    id: "neumorphism",
    label: "Soft",
    blurb: "The classic Zuvo look — panels pressed gently out of the background.",
  },
  {
    id: "glassmorphism",
    label: "Glass",
    blurb: "Frosted, see-through panels that float above a lit background.",
  },
  {
    id: "liquidglass",
    label: "Liquid",
    blurb: "Glass with a highlight that drifts across it, like a real wet pane.",
  },
  {
    id: "skeuomorphism",
    label: "Machined",
    blurb: "Brushed metal panels with bevelled edges and engraved lettering.",
  },
];

export function isSkinId(value: unknown): value is SkinId {
  return typeof value === "string" && (SKIN_IDS as readonly string[]).includes(value);
}
