// One day story as the ordered pages the player shows. Pages are data: texts and segments,
// never markup, so story texts always reach the screen as text.
import type { DayStory } from "./dayStory";
import {
  type StoryLanguage,
  storyClock,
  storyLongDate,
  storyMinutes,
  storyPercent,
  storySeconds,
  storyShiftLabel,
  storyShortWeekday,
} from "./storyFormats";
import { STATUS_STYLES } from "../../workspace/shared/statusStyles";
import { STORY_TEXTS_EN, STORY_TEXTS_HI, type Segment, type StoryTexts } from "./storyTexts";

export type { Segment } from "./storyTexts";

export type SceneKind =
  | "cover"
  | "shifts"
  | "floor"
  | "machine"
  | "stopped"
  | "reasons"
  | "unexplained"
  | "worker"
  | "rolls"
  | "worth"
  | "today";

export type StoryAction =
  { kind: "machine"; uid: string; label: string } | { kind: "reports" | "workers"; label: string };

export interface SceneRow {
  label: string;
  values: string[];
  /** 0..1 where the row draws a bar. */
  share?: number;
  best?: boolean;
}

export interface TodayItem {
  id: string;
  title: string;
  sub: string;
  action: StoryAction | null;
}

export interface StoryScene {
  kind: SceneKind;
  durationMs: number;
  accent: string;
  /** The title's emphasis colour when it is not the accent. */
  emphasis?: string;
  kicker: string;
  title: Segment[];
  sub: string | null;
  fine: string | null;
  info: string;
  source: string;
  action: StoryAction | null;
  rows: SceneRow[];
  facts: Segment[][];
  // cover
  rolls?: { value: string; unit: string };
  window?: string;
  dial?: { lit: number; usualAt: number | null };
  delta?: { direction: "up" | "down" | "same"; text: Segment[] } | null;
  note?: string | null;
  chips?: string[];
  // shifts
  hours?: { label: string; bars: { share: number; label: string | null; a11y: string }[] };
  // stopped
  marks?: { from: number; to: number; top: boolean }[];
  axis?: string[];
  whenLabel?: string;
  // today
  items?: TodayItem[];
}

export interface SceneOptions {
  showWorkers: boolean;
  factoryName: string;
  formatNumber: (value: number) => string;
}

export function sceneDuration(baseMs: number, rows: number): number {
  return Math.max(6_000, baseMs + Math.min(6, rows) * 400);
}

const clamp01 = (value: number) => Math.min(1, Math.max(0, value));

class SceneBuilder {
  readonly t: StoryTexts;
  readonly zone: string;

  constructor(
    readonly story: DayStory,
    readonly language: StoryLanguage,
    readonly options: SceneOptions,
  ) {
    this.t = language === "hi" ? STORY_TEXTS_HI : STORY_TEXTS_EN;
    this.zone = story.timezone;
  }

  n = (value: number) => this.options.formatNumber(Math.round(value));
  clock = (ms: number) => storyClock(ms, this.zone);
  shift = (name: string) => storyShiftLabel(name, this.language);

  page(
    kind: SceneKind,
    accent: string,
    durationMs: number,
    texts: { kicker: string; info: string; source: string; title: Segment[] },
  ): StoryScene {
    return {
      kind,
      accent,
      durationMs,
      ...texts,
      sub: null,
      fine: null,
      action: null,
      rows: [],
      facts: [],
    };
  }

  cover(): StoryScene {
    const { story, t } = this;
    const rolls = story.cover.rolls;
    const usual = story.partial ? null : story.cover.usual_rolls;
    const scene = this.page("cover", "var(--cy)", 6_500, {
      kicker: t.yesterdayAt(this.options.factoryName.trim()),
      title: [{ text: storyLongDate(story.local_date, this.language), em: false }],
      info: t.coverInfo,
      source: t.coverSource,
    });
    scene.rolls = { value: this.n(rolls), unit: t.rollsUnit };
    const edge = (ms: number) =>
      `${this.clock(ms)} ${storyShortWeekday(ms, this.zone, this.language)}`;
    scene.window = t.window(edge(story.day_start_ms), edge(story.day_end_ms));
    if (usual !== null && usual > 0) {
      const scale = 1.25 * usual;
      scene.dial = { lit: clamp01(rolls / scale), usualAt: clamp01(usual / scale) };
      const difference = Math.round(rolls - usual);
      scene.delta =
        difference > 0
          ? { direction: "up", text: t.more(this.n(difference), this.n(usual)) }
          : difference < 0
            ? { direction: "down", text: t.fewer(this.n(-difference), this.n(usual)) }
            : { direction: "same", text: t.same(this.n(usual)) };
    } else {
      scene.dial = { lit: rolls > 0 ? 1 : 0, usualAt: null };
      scene.delta = null;
    }
    const unknown = story.unknown_figures.length;
    const notes = [
      unknown > 0 ? t.notRead(this.n(unknown), unknown === 1) : "",
      story.partial ? t.partDay : "",
    ].filter(Boolean);
    scene.note = notes.length > 0 ? notes.join(" ") : null;
    const chips: string[] = [];
    if (story.shifts.length > 0)
      chips.push(story.shifts.map((s) => this.shift(s.name)).join(" + "));
    if (story.cover.machines > 0)
      chips.push(t.machinesChip(this.n(story.cover.machines), story.cover.machines === 1));
    if (story.first_built_at_ms > 0) chips.push(t.readyChip(this.clock(story.first_built_at_ms)));
    scene.chips = chips;
    return scene;
  }

  shifts(): StoryScene | null {
    const { story, t } = this;
    if (story.shifts.length === 0) return null;
    const sorted = [...story.shifts].sort((a, b) => b.rolls - a.rolls);
    const [top, second] = sorted;
    const title = !second
      ? t.shiftOnly(this.shift(top.name), this.n(top.rolls), top.rolls === 1)
      : top.rolls === second.rolls
        ? t.shiftSame(this.shift(top.name), this.shift(second.name))
        : t.shiftMore(
            this.shift(top.name),
            this.n(top.rolls - second.rolls),
            top.rolls - second.rolls === 1,
          );
    const scene = this.page("shifts", "var(--ind)", sceneDuration(7_000, sorted.length), {
      kicker: t.shiftsKicker,
      title,
      info: t.shiftsInfo,
      source: t.shiftsSource,
    });
    const hasBest = !!second && top.rolls !== second.rolls;
    scene.rows = sorted.map((s, i) => ({
      label: this.shift(s.name),
      values: [
        t.shiftTime(this.clock(s.start_ms), this.clock(s.end_ms)),
        this.n(s.rolls),
        s.efficiency_pct !== null ? t.efficiency(storyPercent(s.efficiency_pct)) : "—",
      ],
      best: hasBest && i === 0,
    }));
    const largest = Math.max(1, ...story.rolls_by_hour);
    scene.hours = {
      label: t.hoursLabel,
      bars: story.rolls_by_hour.map((count, i) => {
        const start = story.day_start_ms + i * 3_600_000;
        return {
          share: count / largest,
          label: i % 6 === 0 ? this.clock(start) : null,
          a11y: t.hourA11y(
            this.clock(start),
            this.clock(start + 3_600_000),
            this.n(count),
            count === 1,
          ),
        };
      }),
    };
    return scene;
  }

  floor(): StoryScene | null {
    const { story, t } = this;
    const f = story.floor;
    const total = f.run_ms + f.stop_ms + f.offline_ms + f.unknown_ms;
    if (!(total > 0)) return null;
    const scene = this.page("floor", "var(--run)", 7_000, {
      kicker: t.floorKicker,
      title:
        f.efficiency_pct === null
          ? [{ text: t.floorPlain, em: false }]
          : t.floorRan(storyPercent(f.efficiency_pct)),
      info: t.floorInfo,
      source: t.floorSource,
    });
    scene.fine = t.floorFine;
    const parts: [string, number][] = [
      [t.partRun, f.run_ms],
      [t.partStop, f.stop_ms],
      [t.partOffline, f.offline_ms],
      [t.partUnknown, f.unknown_ms],
    ];
    scene.rows = parts
      .filter(([, ms]) => ms > 0)
      .map(([label, ms]) => ({ label, values: [storyMinutes(ms)], share: ms / total }));
    const machines = story.cover.machines;
    if (machines > 0)
      scene.facts = [
        t.floorFact(storyMinutes(f.run_ms / machines), storyMinutes(f.stop_ms / machines)),
      ];
    return scene;
  }

  machine(): StoryScene | null {
    const { story, t } = this;
    const best = story.machine_of_day;
    if (!best) return null;
    const top = best.ranked[0];
    const scene = this.page("machine", "var(--run)", sceneDuration(6_500, best.ranked.length), {
      kicker: t.machineKicker,
      title: t.machineTitle(top.name, storyPercent(top.efficiency_pct ?? 0)),
      info: t.machineInfo,
      source: t.machineSource,
    });
    scene.fine = t.machineFine;
    scene.action = { kind: "machine", uid: top.uid, label: t.open(top.name) };
    scene.rows = best.ranked.map((m) => ({
      label: m.name,
      values: [
        m.efficiency_pct !== null ? storyPercent(m.efficiency_pct) : "—",
        t.rollsCount(this.n(m.rolls), m.rolls === 1),
      ],
    }));
    if (best.streak_days >= 2) scene.sub = t.streak(this.n(best.streak_days));
    return scene;
  }

  stopped(): StoryScene | null {
    const { story, t } = this;
    const m = story.most_stopped;
    if (!m || !(m.stop_ms > 0)) return null;
    const scene = this.page("stopped", STATUS_STYLES.stopped.v, 9_000, {
      kicker: t.stoppedKicker,
      title: t.stoppedTitle(m.name, storyMinutes(m.stop_ms)),
      info: t.stoppedInfo,
      source: t.stoppedSource,
    });
    scene.sub = t.stoppedSub(
      m.efficiency_pct !== null ? storyPercent(m.efficiency_pct) : null,
      this.n(m.stops),
      m.stops === 1,
    );
    scene.action = { kind: "machine", uid: m.uid, label: t.open(m.name) };
    const day = story.day_end_ms - story.day_start_ms;
    const at = (ms: number) => clamp01((ms - story.day_start_ms) / day);
    const top = m.top_reason;
    scene.marks = m.times.map((s) => ({
      from: at(s.start_ms),
      to: at(s.end_ms),
      top: !!top && s.reason === top.reason,
    }));
    scene.axis = [0, 0.25, 0.5, 0.75, 1].map((share) =>
      this.clock(story.day_start_ms + share * day),
    );
    const reasonsMs = m.reasons.reduce((sum, r) => sum + r.ms, 0);
    scene.rows = m.reasons.slice(0, 3).map((r) => ({
      label: r.reason,
      values: [storyMinutes(r.ms)],
      share: reasonsMs > 0 ? r.ms / reasonsMs : 0,
    }));
    if (top) {
      const repairs =
        top.floor_avg_ms !== null
          ? t.repairsAgainst(top.reason, storySeconds(top.avg_ms), storySeconds(top.floor_avg_ms))
          : t.repairsAlone(top.reason, storySeconds(top.avg_ms));
      const peak = top.peak
        ? t.peak(
            this.n(top.peak.count),
            this.n(top.count),
            top.reason,
            this.clock(top.peak.from_ms),
            this.clock(top.peak.to_ms),
          )
        : null;
      scene.facts = [peak ? [...peak, { text: " ", em: false }, ...repairs] : repairs];
    }
    scene.whenLabel = t.whenLabel;
    return scene;
  }

  reasons(): StoryScene | null {
    const { story, t } = this;
    const r = story.reasons;
    if (r.ranked.length === 0 && !r.roll_changes) return null;
    const [top] = r.ranked;
    const scene = this.page("reasons", "var(--stop)", sceneDuration(6_500, r.ranked.length), {
      kicker: t.reasonsKicker,
      title: top
        ? t.reasonsTitle(top.reason, storyMinutes(top.ms))
        : t.rollChangesTitle(this.n(r.roll_changes?.count ?? 0)),
      info: t.reasonsInfo,
      source: t.reasonsSource,
    });
    scene.fine = t.reasonsFine(r.more > 0 ? this.n(r.more) : null, r.more === 1);
    scene.rows = r.ranked.map((reason) => ({
      label: reason.reason,
      values: [
        storyMinutes(reason.ms),
        t.stopsCount(this.n(reason.count), reason.count === 1),
        reason.machines.map((m) => m.name).join(", "),
      ],
      share: top && top.ms > 0 ? reason.ms / top.ms : 0,
    }));
    if (r.roll_changes)
      scene.sub = t.rollChanges(this.n(r.roll_changes.count), storySeconds(r.roll_changes.avg_ms));
    return scene;
  }

  unexplained(): StoryScene | null {
    const { story, t } = this;
    const u = story.unexplained;
    if (!(u.count > 0) || u.longest.length === 0) return null;
    const listed = u.longest.length;
    const scene = this.page("unexplained", "var(--dis)", sceneDuration(7_000, listed), {
      kicker: t.unexplainedKicker,
      title: t.unexplainedTitle(this.n(listed), listed === 1),
      info: t.unexplainedInfo,
      source: t.unexplainedSource,
    });
    scene.emphasis = "var(--ink)";
    scene.sub = t.unexplainedSub(this.n(u.count), u.count === 1, storyMinutes(u.ms));
    scene.fine = t.unexplainedFine;
    scene.action = { kind: "reports", label: t.openReports };
    scene.rows = u.longest.map((s) => ({
      label: s.name,
      values: [
        t.unexplainedWhen(this.clock(s.start_ms), s.shift_name ? this.shift(s.shift_name) : null),
        storyMinutes(s.ms),
        s.signed_in ? t.signedIn(s.signed_in) : "",
      ],
    }));
    return scene;
  }

  worker(): StoryScene | null {
    const { story, t } = this;
    const w = story.worker;
    if (!this.options.showWorkers || !w) return null;
    const extras = [w.fastest_repairs, w.quickest_roll_changes].filter((x) => x !== null).length;
    if (!w.star && extras === 0) return null;
    const scene = this.page("worker", "var(--cy)", sceneDuration(7_500, extras), {
      kicker: t.workerKicker,
      title: w.star
        ? t.starTitle(w.star.name, storyPercent(w.star.achieved_pct))
        : [{ text: t.handsTitle, em: false }],
      info: t.workerInfo,
      source: t.workerSource,
    });
    scene.fine = t.workerFine;
    scene.action = { kind: "workers", label: t.openWorkers };
    if (w.star) {
      const s = w.star;
      const machines =
        s.machines.slice(0, 4).join(", ") +
        (s.machines.length > 4 ? ` +${this.n(s.machines.length - 4)}` : "");
      scene.sub = t.starLine(
        s.shift_names.map(this.shift).join(" + "),
        machines,
        storyMinutes(s.signed_in_ms),
      );
      if (s.repair_count !== null && s.repair_count > 0 && s.repair_avg_ms !== null)
        scene.facts = [
          [
            {
              text: t.starRepairs(
                this.n(s.repair_count),
                s.repair_count === 1,
                storySeconds(s.repair_avg_ms),
              ),
              em: false,
            },
          ],
        ];
    }
    if (w.fastest_repairs)
      scene.rows.push({
        label: t.fastestRepairs,
        values: [
          w.fastest_repairs.name,
          t.extraRepairs(storySeconds(w.fastest_repairs.avg_ms), this.n(w.fastest_repairs.count)),
        ],
      });
    if (w.quickest_roll_changes)
      scene.rows.push({
        label: t.quickestRolls,
        values: [
          w.quickest_roll_changes.name,
          t.extraRolls(
            storySeconds(w.quickest_roll_changes.avg_ms),
            this.n(w.quickest_roll_changes.count),
          ),
        ],
      });
    return scene;
  }

  rolls(): StoryScene | null {
    const { story, t } = this;
    const r = story.rolls;
    if (!(r.total > 0)) return null;
    const cut = Math.min(r.cut_short, r.total);
    const scene = this.page(
      "rolls",
      "var(--ind)",
      sceneDuration(7_000, Math.min(4, r.cut.length)),
      {
        kicker: t.rollsKicker,
        title:
          cut > 0
            ? t.rollsTitle(this.n(r.total - cut), this.n(cut))
            : t.rollsNoneCut(this.n(r.total)),
        info: t.rollsInfo,
        source: t.rollsSource,
      },
    );
    scene.fine = t.rollsFine;
    scene.rows = r.cut.map((roll) => ({
      label: roll.name,
      values: [this.clock(roll.completed_ms), t.ofTarget(storyPercent(roll.pct))],
    }));
    const facts: Segment[][] = [];
    if (r.fastest)
      facts.push([
        { text: `${t.fastestRoll} `, em: false },
        { text: storyMinutes(r.fastest.ms), em: true },
        { text: ` · ${r.fastest.name}`, em: false },
      ]);
    if (r.average_ms !== null && r.average_ms > 0)
      facts.push([
        { text: `${t.averageRoll} `, em: false },
        { text: storyMinutes(r.average_ms), em: true },
        { text: ` · ${t.startToFinish}`, em: false },
      ]);
    scene.facts = facts;
    return scene;
  }

  worth(): StoryScene | null {
    const { story, t } = this;
    if (story.slow.length === 0) return null;
    const scene = this.page("worth", "var(--ind)", sceneDuration(6_500, story.slow.length), {
      kicker: t.worthKicker,
      title:
        story.slow.length === 1
          ? t.slowOne(story.slow[0].name)
          : t.slowMany(this.n(story.slow.length)),
      info: t.worthInfo,
      source: t.worthSource,
    });
    scene.fine = t.worthFine;
    scene.rows = story.slow.map((s) => ({
      label: s.name,
      values: [t.rpmAgainst(this.n(s.rpm), this.n(s.usual_rpm))],
      share: clamp01(s.rpm / s.usual_rpm),
    }));
    return scene;
  }

  listed(names: string[]): string {
    if (names.length < 2) return names.join("");
    return `${names.slice(0, -1).join(", ")} ${this.t.and} ${names[names.length - 1]}`;
  }

  today(): StoryScene {
    const { story, t } = this;
    const items: TodayItem[] = story.focus.map((f, i) => {
      switch (f.kind) {
        case "machine":
          return {
            id: `${i}-machine-${f.uid}`,
            title: t.lookAt(f.name),
            sub: t.lookAtSub(f.reason, this.n(f.count), f.count === 1, storyMinutes(f.ms)),
            action: { kind: "machine", uid: f.uid, label: t.open(f.name) },
          };
        case "stop":
          return {
            id: `${i}-stop-${f.uid}-${f.start_ms}`,
            title: t.askAbout(f.name, storyMinutes(f.ms)),
            sub: t.askAboutSub(this.clock(f.start_ms)),
            action: { kind: "machine", uid: f.uid, label: t.open(f.name) },
          };
        case "slow":
          return {
            id: `${i}-slow`,
            title: t.checkSpeed(this.listed(f.names)),
            sub: t.checkSpeedSub(this.n(f.pct_below), f.names.length === 1),
            action: null,
          };
      }
    });
    const scene = this.page("today", "var(--cy)", sceneDuration(8_000, items.length), {
      kicker: t.todayKicker,
      title:
        items.length === 0
          ? [{ text: t.todayNone, em: false }]
          : items.length === 1
            ? [{ text: t.todayOne, em: false }]
            : t.todayMany(this.n(items.length)),
      info: t.todayInfo,
      source: t.todaySource,
    });
    scene.action = { kind: "reports", label: t.openSummary };
    scene.items = items;
    return scene;
  }
}

/** The story's pages in order; the cover and the page for today always appear. */
export function buildStoryScenes(
  story: DayStory,
  language: StoryLanguage,
  options: SceneOptions,
): StoryScene[] {
  const b = new SceneBuilder(story, language, options);
  return [
    b.cover(),
    b.shifts(),
    b.floor(),
    b.machine(),
    b.stopped(),
    b.reasons(),
    b.unexplained(),
    b.worker(),
    b.rolls(),
    b.worth(),
    b.today(),
  ].filter((scene): scene is StoryScene => scene !== null);
}
