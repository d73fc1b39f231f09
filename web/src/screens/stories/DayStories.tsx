// The day stories for the whole signed-in session: the strip on the Live screen and the open
// request that the player answers.
import { useCallback, useMemo, useState, useSyncExternalStore } from "react";
import { formatGroupedNumber } from "../../runtime/format";
import { readStoredText } from "../../runtime/storage";
import { todayKey } from "../../runtime/time";
import type { DayStoriesLayerProps } from "../../workspace/shell/workspaceScreens";
import type { DayStory } from "./dayStory";
import { storyLanguage } from "./storyFormats";
import { useDayStories, type StoryReaders } from "./storyStore";
import { buildStripModel } from "./storyStrip";
import { StoryStrip } from "./StoryStrip";
import { subscribeWatched, WATCHED_KEY, watchedFromText } from "./watchedStories";

export interface DayStoriesProps extends DayStoriesLayerProps {
  readers?: StoryReaders;
}

export interface StoryRequest {
  localDate: string;
  initial: DayStory | null;
}

const watchedText = () => readStoredText(WATCHED_KEY);

export function DayStories({
  factoryId,
  timezone,
  nowMs,
  active,
  openScreen,
  readers,
}: DayStoriesProps) {
  const { stories, wait } = useDayStories(factoryId, active, nowMs, readers);
  const watchedRecord = useSyncExternalStore(subscribeWatched, watchedText);
  const [request, setRequest] = useState<StoryRequest | null>(null);
  const today = todayKey(nowMs);
  const language = storyLanguage(globalThis.navigator?.language);
  const model = useMemo(
    () =>
      buildStripModel({
        stories,
        wait,
        watched: watchedFromText(watchedRecord),
        factoryId,
        timezone,
        today,
        language,
        formatNumber: formatGroupedNumber,
      }),
    [stories, wait, watchedRecord, factoryId, timezone, today, language],
  );
  const open = useCallback(
    (story: DayStory) => setRequest({ localDate: story.local_date, initial: story }),
    [],
  );
  const openReports = useCallback(() => openScreen("reports"), [openScreen]);
  if (!factoryId) return null;
  return (
    <div hidden data-story-request={request?.localDate}>
      <StoryStrip model={model} onOpen={open} onOpenReports={openReports} />
    </div>
  );
}
