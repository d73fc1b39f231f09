// What the story strip shows: the waiting ring while a story is expected, then the newest
// seven stories as rings, fresh until watched.
import type { DayStory } from "./dayStory";
import { storyClock, storyShortDate, type StoryLanguage } from "./storyFormats";
import type { StoryWait } from "./storyStore";
import { DAY_STORY_UI_TEXTS } from "./storyUiTexts";
import { isWatched } from "./watchedStories";
import { addDays, dayKeyFromDate } from "../../runtime/time";

const RINGS_SHOWN = 7;

export interface WaitingRing {
  label: string;
  caption: string;
  name: string;
  title: string;
  body: string;
  openReport: string;
}

export interface StoryRing {
  story: DayStory;
  fresh: boolean;
  day: string;
  weekday: string;
  label: string;
  caption: string;
  name: string;
}

export interface StripModel {
  waiting: WaitingRing | null;
  rings: StoryRing[];
}

export interface StripInput {
  stories: readonly DayStory[];
  wait: StoryWait | null;
  watched: readonly string[];
  factoryId: string;
  timezone: string;
  today: string;
  language: StoryLanguage;
  formatNumber: (value: number) => string;
}

function dayAfter(localDate: string): string {
  const [year, month, day] = localDate.split("-").map(Number);
  return dayKeyFromDate(addDays({ year, month, day }, 1));
}

/** "Yesterday" for the day before today's factory day, else the short story date. */
export function storyDateLabel(localDate: string, today: string, language: StoryLanguage): string {
  return dayAfter(localDate) === today
    ? DAY_STORY_UI_TEXTS[language].yesterday
    : storyShortDate(localDate, language);
}

export function buildStripModel(input: StripInput): StripModel {
  const ui = DAY_STORY_UI_TEXTS[input.language];
  const { wait } = input;
  let waiting: WaitingRing | null = null;
  if (wait) {
    const from = storyClock(wait.fromMs, input.timezone);
    const to = storyClock(wait.toMs, input.timezone);
    const caption = `${from}–${to}`;
    waiting = {
      label: storyDateLabel(wait.localDate, input.today, input.language),
      caption,
      name: `${ui.onItsWay}. ${caption}`,
      title: ui.onItsWay,
      body: ui.readyBetween(from, to),
      openReport: ui.openReportNow,
    };
  }
  const rings = input.stories.slice(0, RINGS_SHOWN).map((story) => {
    const fresh = !isWatched(input.watched, input.factoryId, story.local_date);
    const [weekday, day] = storyShortDate(story.local_date, input.language).split(" ");
    const label = storyDateLabel(story.local_date, input.today, input.language);
    const rolls = story.cover.rolls;
    const caption = ui.rollsLine(input.formatNumber(Math.round(rolls)), rolls);
    const name = `${ui.storyTitle}, ${label}. ${caption}. ${fresh ? "" : ui.watched}`.trim();
    return { story, fresh, day, weekday, label, caption, name };
  });
  return { waiting, rings };
}
