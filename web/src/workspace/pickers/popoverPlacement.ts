export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface PlacementInput {
  /** The field's drawn box and the root's drawn box, in window pixels. */
  field: Box;
  root: Box;
  /** The root's layout size; differs from its drawn size when the root is scaled. */
  rootLayout: { width: number; height: number };
  /** The popover's natural size in layout pixels. */
  content: { width: number; height: number };
  align: "left" | "right";
  margin?: number;
}

export interface Placement {
  left: number;
  top: number;
  maxHeight: number;
  side: "below" | "above";
}

/** Where a popover goes inside its root, in the root's own layout pixels. */
export function placePopover(input: PlacementInput): Placement {
  const margin = input.margin ?? 8;
  const sx = input.rootLayout.width > 0 ? input.root.width / input.rootLayout.width : 1;
  const sy = input.rootLayout.height > 0 ? input.root.height / input.rootLayout.height : 1;
  const fieldLeft = (input.field.left - input.root.left) / (sx || 1);
  const fieldTop = (input.field.top - input.root.top) / (sy || 1);
  const fieldRight = fieldLeft + input.field.width / (sx || 1);
  const fieldBottom = fieldTop + input.field.height / (sy || 1);
  const rootW = input.rootLayout.width;
  const rootH = input.rootLayout.height;

  // Room between the gap under (or over) the field and the root's edge.
  const roomBelow = rootH - fieldBottom - margin;
  const roomAbove = fieldTop - margin;
  const below = roomBelow >= input.content.height + margin || roomBelow > roomAbove;
  const room = below ? roomBelow : roomAbove;
  const maxHeight = Math.max(8, Math.min(input.content.height, room - margin));

  const wanted = input.align === "right" ? fieldRight - input.content.width : fieldLeft;
  const left = Math.max(margin, Math.min(wanted, rootW - input.content.width - margin));
  const rawTop = below ? fieldBottom + margin : fieldTop - margin - maxHeight;
  const top = Math.max(margin, Math.min(rawTop, rootH - maxHeight - margin));
  return { left, top, maxHeight, side: below ? "below" : "above" };
}
