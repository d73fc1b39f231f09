// Half of an import cycle closed only through a type, which the linter must still see.
import type { Second } from "./cycleSecond";

export interface First {
  next: Second | null;
}
