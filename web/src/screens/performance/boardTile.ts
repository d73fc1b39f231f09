/** A headline figure of a performance board: its value, a line under it, and its colour and icon. */
export interface BoardTile {
  label: string;
  value: string;
  sub: string;
  ink: string;
  icon: string;
  loading: boolean;
}
