// The words around the stories: the strip, its pop-up and the player's controls.
import type { StoryLanguage } from "./storyFormats";

export interface DayStoryUiTexts {
  yesterday: string;
  storyTitle: string;
  watched: string;
  onItsWay: string;
  readyBetween: (from: string, to: string) => string;
  openReportNow: string;
  retelling: string;
  noStory: string;
  noStoryBody: string;
  couldNotLoad: string;
  close: string;
  pause: string;
  play: string;
  previous: string;
  next: string;
  howWorkedOut: string;
  from: string;
  done: string;
  pageOf: (x: string, n: string) => string;
  rollsLine: (n: string, count: number) => string;
  workerSwitch: string;
}

export const DAY_STORY_UI_TEXTS: Record<StoryLanguage, DayStoryUiTexts> = {
  en: {
    yesterday: "Yesterday",
    storyTitle: "Yesterday's story",
    watched: "Watched",
    onItsWay: "Yesterday's story is on its way",
    readyBetween: (from, to) =>
      `Usually ready between ${from} and ${to}, once every shift's figures are in.`,
    openReportNow: "Open yesterday's report now",
    retelling: "A shift card of this day was corrected. The story is being told again with it.",
    noStory: "No story for this day",
    noStoryBody:
      "Stories are told from the day they were switched on, once every shift of the day is counted. The Daily summary in Reports covers every day.",
    couldNotLoad: "Could not load the story. Check your connection and try again.",
    close: "Close",
    pause: "Pause",
    play: "Play",
    previous: "Previous page",
    next: "Next page",
    howWorkedOut: "How this is worked out",
    from: "From",
    done: "Done",
    pageOf: (x, n) => `Page ${x} of ${n}`,
    rollsLine: (n, count) => (count === 1 ? `${n} roll` : `${n} rolls`),
    workerSwitch: "Show the star worker in the story",
  },
  hi: {
    yesterday: "कल",
    storyTitle: "कल की कहानी",
    watched: "देख लिया",
    onItsWay: "कल की कहानी आ रही है",
    readyBetween: (from, to) => `आमतौर पर ${from} से ${to} के बीच तैयार, जब हर शिफ्ट के आंकड़े आ जाएं।`,
    openReportNow: "कल की रिपोर्ट अभी खोलें",
    retelling: "इस दिन का एक शिफ्ट कार्ड सुधारा गया। कहानी उसके साथ फिर से बन रही है।",
    noStory: "इस दिन की कोई कहानी नहीं",
    noStoryBody:
      "कहानियाँ उस दिन से बनती हैं जब इन्हें चालू किया गया, जब दिन की हर शिफ्ट गिन ली जाए। रिपोर्ट्स में डेली समरी हर दिन की है।",
    couldNotLoad: "कहानी लोड नहीं हो सकी। कनेक्शन देखकर फिर कोशिश करें।",
    close: "बंद करें",
    pause: "रोकें",
    play: "चलाएं",
    previous: "पिछला पन्ना",
    next: "अगला पन्ना",
    howWorkedOut: "यह कैसे निकाला गया",
    from: "स्रोत",
    done: "हो गया",
    pageOf: (x, n) => `पन्ना ${x} / ${n}`,
    rollsLine: (n) => `${n} रोल`,
    workerSwitch: "कहानी में स्टार वर्कर दिखाएं",
  },
};
