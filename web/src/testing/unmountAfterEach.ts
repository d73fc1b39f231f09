// Without vitest's globals, Testing Library does not unmount what a test rendered. A tree left
// mounted keeps listening: a read that settles after the file's environment is gone then
// updates React with no window to update.
import { cleanup } from "@testing-library/react";
import { afterEach } from "vitest";

afterEach(cleanup);
