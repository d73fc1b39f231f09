// A page of the workspace: the region of the view model it owns, the state it keeps and the
// component that draws it. The app lists every page once; the list never changes while the
// workspace runs, so each page's state hook is called on every render in the same order.
import type { ComponentType } from "react";
import type { ScreenId } from "../screens";
import { sameRecord } from "./regions";
import type {
  MaintenanceReminder,
  PageProps,
  PageStateContext,
  RegionContext,
  WorkspaceInputs,
  WorkspaceRegions,
} from "./types";

type RegionKey = keyof WorkspaceRegions & string;

/**
 * `inputs` picks what the region reads from the context (and from the page's own state) as a
 * flat record, `build` turns exactly that record into the region. `build` must be pure; the
 * region is rebuilt when any value of the record differs (Object.is) from the last.
 */
export interface WorkspacePage<K extends RegionKey, I extends object, S> {
  key: K;
  /** The page's own state (pins, drag): a hook, called on every render. */
  useState: (ctx: PageStateContext) => S;
  inputs: (ctx: RegionContext, state: S) => I;
  build: (inputs: I) => WorkspaceRegions[K];
  /** The screens `View` draws; a region drawn inside another page's view names none. */
  screens: readonly ScreenId[];
  View: ComponentType<PageProps> | null;
  /** The modal forms' inputs that the page's own state fills (its cloud calls and records). */
  forms?: (state: S) => PageFormInputs;
  /** The maintenance reminders the inbox notices come from, read by the page's own state. */
  inbox?: (state: S) => PageInbox;
}

export interface PageInbox {
  alerts: readonly MaintenanceReminder[];
  loading: boolean;
  /** Why the list could not be read; none when it could. */
  error?: string | null;
}

/** No page reads reminders: an empty list that has loaded. */
const NO_PAGE_INBOX: PageInbox = Object.freeze({
  alerts: [],
  loading: false,
  error: null,
});

/** The modal forms' inputs a page may fill in place of the shell. */
export type PageFormInputs = Partial<Pick<WorkspaceInputs, "workerForms" | "maintenanceForms">>;

/** A page of the list, its own types forgotten. */
export interface AnyWorkspacePage {
  key: string;
  useState: (ctx: PageStateContext) => unknown;
  inputs: (ctx: RegionContext, state: never) => object;
  build: (inputs: never) => unknown;
  screens: readonly ScreenId[];
  View: ComponentType<PageProps> | null;
  forms?: (state: never) => PageFormInputs;
  inbox?: (state: never) => PageInbox;
}

/** Types a page; the page's module exports the result. */
export function definePage<K extends RegionKey, I extends object, S = undefined>(
  page: WorkspacePage<K, I, S>,
): WorkspacePage<K, I, S> {
  return page;
}

/** For a page that keeps no state of its own. */
export const NO_PAGE_STATE = (): undefined => undefined;

/** The fixed list of pages; a second page under the same key or screen is a programming error. */
export function pageList(...pages: readonly AnyWorkspacePage[]): readonly AnyWorkspacePage[] {
  const keys = new Set<string>();
  const screens = new Set<ScreenId>();
  for (const page of pages) {
    if (keys.has(page.key)) throw new Error(`The page "${page.key}" is listed twice.`);
    keys.add(page.key);
    for (const screen of page.screens) {
      if (screens.has(screen)) throw new Error(`The screen "${screen}" has two pages.`);
      screens.add(screen);
    }
  }
  return pages;
}

/** The component that draws the screen, or null for a screen no page draws yet. */
export function pageViewOf(
  pages: readonly AnyWorkspacePage[],
  screen: ScreenId,
): ComponentType<PageProps> | null {
  return pages.find((page) => page.screens.includes(screen))?.View ?? null;
}

interface RegionMemo {
  inputs: object;
  value: unknown;
}

/** The previous build of every region, kept from one build to the next. */
export type RegionMemos = Map<string, RegionMemo>;

/** Every page's state, in list order. */
export function usePageStates(
  pages: readonly AnyWorkspacePage[],
  ctx: PageStateContext,
): readonly unknown[] {
  return pages.map((page) => page.useState(ctx));
}

/** The form inputs the shell hands in, else the ones the pages' states fill. */
export function formInputsOf(
  pages: readonly AnyWorkspacePage[],
  states: readonly unknown[],
  input: WorkspaceInputs,
): Required<PageFormInputs> {
  let { workerForms, maintenanceForms } = input;
  pages.forEach((page, i) => {
    const filled = page.forms?.(states[i] as never);
    workerForms ??= filled?.workerForms ?? null;
    maintenanceForms ??= filled?.maintenanceForms ?? null;
  });
  return { workerForms, maintenanceForms };
}

/** The reminders of the first page that reads them. */
export function inboxOf(pages: readonly AnyWorkspacePage[], states: readonly unknown[]): PageInbox {
  for (const [i, page] of pages.entries()) {
    const inbox = page.inbox?.(states[i] as never);
    if (inbox) return inbox;
  }
  return NO_PAGE_INBOX;
}

/** Every page's region; a region whose inputs are the same values as last time is reused. */
export function buildPageRegions(
  pages: readonly AnyWorkspacePage[],
  ctx: RegionContext,
  states: readonly unknown[],
  memos: RegionMemos,
): Partial<WorkspaceRegions> {
  const out: Record<string, unknown> = {};
  pages.forEach((page, i) => {
    const inputs = page.inputs(ctx, states[i] as never);
    const previous = memos.get(page.key);
    if (previous && sameRecord(previous.inputs, inputs)) {
      out[page.key] = previous.value;
      return;
    }
    const value = page.build(inputs as never);
    memos.set(page.key, { inputs, value });
    out[page.key] = value;
  });
  return out as Partial<WorkspaceRegions>;
}
