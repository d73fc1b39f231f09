// The words of the story pages in English and Hindi. Texts with numbers are functions of
// already formatted values; titles are segments, the emphasised ones drawn in the page's
// accent colour.

export interface Segment {
  text: string;
  em: boolean;
}

const em = (text: string): Segment => ({ text, em: true });
const plain = (text: string): Segment => ({ text, em: false });

type Title = (...values: string[]) => Segment[];

export interface StoryTexts {
  yesterdayAt: (factory: string) => string;
  window: (start: string, end: string) => string;
  rollsUnit: string;
  more: Title;
  fewer: Title;
  same: Title;
  notRead: (n: string, one: boolean) => string;
  partDay: string;
  machinesChip: (n: string, one: boolean) => string;
  readyChip: (clock: string) => string;
  coverInfo: string;
  coverSource: string;
  shiftsKicker: string;
  shiftMore: (shift: string, difference: string, one: boolean) => Segment[];
  shiftSame: Title;
  shiftOnly: (shift: string, rolls: string, one: boolean) => Segment[];
  shiftTime: (start: string, end: string) => string;
  efficiency: (percent: string) => string;
  hoursLabel: string;
  hourA11y: (start: string, end: string, n: string, one: boolean) => string;
  shiftsInfo: string;
  shiftsSource: string;
  floorKicker: string;
  floorPlain: string;
  floorRan: Title;
  partRun: string;
  partStop: string;
  partOffline: string;
  partUnknown: string;
  floorFact: Title;
  floorFine: string;
  floorInfo: string;
  floorSource: string;
  machineKicker: string;
  machineTitle: Title;
  rollsCount: (n: string, one: boolean) => string;
  streak: (n: string) => string;
  machineFine: string;
  open: (name: string) => string;
  machineInfo: string;
  machineSource: string;
  stoppedKicker: string;
  stoppedTitle: Title;
  stoppedSub: (percent: string | null, n: string, one: boolean) => string;
  whenLabel: string;
  peak: (n: string, m: string, reason: string, from: string, to: string) => Segment[];
  repairsAgainst: (reason: string, here: string, floor: string) => Segment[];
  repairsAlone: (reason: string, here: string) => Segment[];
  stoppedInfo: string;
  stoppedSource: string;
  reasonsKicker: string;
  reasonsTitle: Title;
  rollChangesTitle: Title;
  stopsCount: (n: string, one: boolean) => string;
  rollChanges: (n: string, average: string) => string;
  reasonsFine: (others: string | null, one: boolean) => string;
  reasonsInfo: string;
  reasonsSource: string;
  unexplainedKicker: string;
  unexplainedTitle: (n: string, one: boolean) => Segment[];
  unexplainedSub: (n: string, one: boolean, time: string) => string;
  unexplainedWhen: (clock: string, shift: string | null) => string;
  signedIn: (name: string) => string;
  unexplainedFine: string;
  openReports: string;
  unexplainedInfo: string;
  unexplainedSource: string;
  workerKicker: string;
  starTitle: Title;
  handsTitle: string;
  starLine: (shifts: string, machines: string, time: string) => string;
  starRepairs: (n: string, one: boolean, average: string) => string;
  fastestRepairs: string;
  quickestRolls: string;
  extraRepairs: (average: string, n: string) => string;
  extraRolls: (average: string, n: string) => string;
  workerFine: string;
  openWorkers: string;
  workerInfo: string;
  workerSource: string;
  rollsKicker: string;
  rollsTitle: Title;
  rollsNoneCut: Title;
  ofTarget: (percent: string) => string;
  fastestRoll: string;
  averageRoll: string;
  startToFinish: string;
  rollsFine: string;
  rollsInfo: string;
  rollsSource: string;
  worthKicker: string;
  slowOne: Title;
  slowMany: Title;
  rpmAgainst: (n: string, m: string) => string;
  worthFine: string;
  worthInfo: string;
  worthSource: string;
  todayKicker: string;
  todayNone: string;
  todayOne: string;
  todayMany: Title;
  lookAt: (name: string) => string;
  lookAtSub: (reason: string | null, n: string, one: boolean, time: string) => string;
  askAbout: (name: string, time: string) => string;
  askAboutSub: (clock: string) => string;
  checkSpeed: (names: string) => string;
  checkSpeedSub: (n: string, one: boolean) => string;
  and: string;
  openSummary: string;
  todayInfo: string;
  todaySource: string;
}

const of = (one: boolean, singular: string, plural: string) => (one ? singular : plural);

export const STORY_TEXTS_EN: StoryTexts = {
  yesterdayAt: (factory) => (factory ? `Yesterday at ${factory}` : "Yesterday's story"),
  window: (start, end) => `${start} to ${end} · your production day`,
  rollsUnit: "rolls",
  more: (difference, usual) => [em(difference), plain(" more than your usual "), em(usual)],
  fewer: (difference, usual) => [em(difference), plain(" fewer than your usual "), em(usual)],
  same: (usual) => [plain("Right on your usual "), em(usual)],
  notRead: (n, one) =>
    `Figures for ${n}${of(one, " machine", " machines")} could not be read, so they are left out.`,
  partDay: "Part of this day was not counted, so it is not compared with your usual.",
  machinesChip: (n, one) => `${n}${of(one, " machine", " machines")}`,
  readyChip: (clock) => `ready ${clock}`,
  coverInfo:
    "Rolls are the counted roll-offs on the shift cards of every shift that started on this day, including a night shift that ended the next morning. The usual is the average of up to 30 recent whole days, shown once there are 5, and never for a day that was only part counted.",
  coverSource: "Shift cards · the Daily summary's own figures",
  shiftsKicker: "Shift against shift",
  shiftMore: (shift, difference, one) => [
    em(shift),
    plain(" made "),
    em(difference),
    plain(of(one, " more roll", " more rolls")),
  ],
  shiftSame: (a, b) => [em(a), plain(" and "), em(b), plain(" made the same number of rolls")],
  shiftOnly: (shift, rolls, one) => [
    em(shift),
    plain(" made "),
    em(rolls),
    plain(of(one, " roll", " rolls")),
  ],
  shiftTime: (start, end) => `${start} to ${end}`,
  efficiency: (percent) => `Efficiency ${percent}`,
  hoursLabel: "Rolls each hour",
  hourA11y: (start, end, n, one) => `${start} to ${end}: ${n}${of(one, " roll", " rolls")}`,
  shiftsInfo:
    "Each shift's rolls and efficiency come from that shift's own card. The hour chart puts each roll in the hour it finished.",
  shiftsSource: "Shift cards · roll records",
  floorKicker: "Where the floor's time went",
  floorPlain: "Where the floor's time went",
  floorRan: (percent) => [plain("The floor ran "), em(percent), plain(" of the time it was on")],
  partRun: "Running",
  partStop: "Stopped",
  partOffline: "Offline",
  partUnknown: "Not known",
  floorFact: (ran, stood) => [
    plain("Each machine ran "),
    em(ran),
    plain(" and stood "),
    em(stood),
    plain(" on average."),
  ],
  floorFine: "Time nobody could hear is left out of the efficiency, never counted as stopped.",
  floorInfo:
    "Efficiency is running time divided by the time each machine was on, with the time added across machines rather than percentages averaged. Time nobody could hear is left out of both, never counted as stopped.",
  floorSource: "Run, stop and on-time from the shift cards",
  machineKicker: "Machine of the day",
  machineTitle: (name, percent) => [
    em(name),
    plain(" ran "),
    em(percent),
    plain(" of the time it was on"),
  ],
  rollsCount: (n, one) => `${n}${of(one, " roll", " rolls")}`,
  streak: (n) => `Top for ${n} days running`,
  machineFine:
    "Ranked by efficiency, because a big machine makes more rolls than a small one. A machine needs half its day heard to be ranked.",
  open: (name) => `Open ${name}`,
  machineInfo:
    "Machines are ranked by the efficiency on their shift cards, because a big machine makes more rolls than a small one. A machine needs at least half its day heard to be ranked. Ties go to rolls.",
  machineSource: "Card efficiency per machine",
  stoppedKicker: "Lost the most time",
  stoppedTitle: (name, time) => [em(name), plain(" stood still for "), em(time)],
  stoppedSub: (percent, n, one) =>
    [percent !== null ? `Efficiency ${percent}.` : "", `${n} ${of(one, "stop", "stops")}.`]
      .filter(Boolean)
      .join(" "),
  whenLabel: "When it stopped",
  peak: (n, m, reason, from, to) => [
    em(n),
    plain(" of its "),
    em(m),
    plain(` ${reason} stops came between `),
    em(from),
    plain(" and "),
    em(to),
    plain("."),
  ],
  repairsAgainst: (reason, here, floor) => [
    plain(`${reason} repairs here took `),
    em(here),
    plain(" on average, against "),
    em(floor),
    plain(" on the rest of the floor."),
  ],
  repairsAlone: (reason, here) => [
    plain(`${reason} repairs here took `),
    em(here),
    plain(" on average."),
  ],
  stoppedInfo:
    "Stopped time per machine from the shift cards, worst first, as in the Daily summary. The reasons, and when in the day the stops came, are read from the same stop records; roll changes are left out of them.",
  stoppedSource: "Stopped time and stop records from the shift cards",
  reasonsKicker: "Why the floor stopped",
  reasonsTitle: (reason, time) => [
    em(reason),
    plain(" cost the most time, "),
    em(time),
    plain(" across the floor"),
  ],
  rollChangesTitle: (n) => [plain("Only roll changes: "), em(n), plain(" of them")],
  stopsCount: (n, one) => `${n}${of(one, " stop", " stops")}`,
  rollChanges: (n, average) =>
    `Roll changes are shown apart: ${n}, ${average} each on average. Changing a roll is work, not a fault.`,
  reasonsFine: (others, one) =>
    others !== null
      ? `${others} other ${of(one, "reason is", "reasons are")} below these. Machine Offline is left out.`
      : "Machine Offline is left out.",
  reasonsInfo:
    "Stop reasons come from the stop records on the shift cards, ranked by time lost. Machine Offline is left out, as it is in every stop table. Roll changes are shown apart, because changing a roll is work, not a fault.",
  reasonsSource: "Stop records from the shift cards",
  unexplainedKicker: "Stops nobody explained",
  unexplainedTitle: (n, one) =>
    one
      ? [plain("One long stop worth asking about")]
      : [em(n), plain(" long stops worth asking about")],
  unexplainedSub: (n, one, time) =>
    `${n} unexplained ${of(one, "stop", "stops")} in all, ${time} of machine time.`,
  unexplainedWhen: (clock, shift) => (shift ? `${clock} · ${shift}` : clock),
  signedIn: (name) => `Signed in: ${name}`,
  unexplainedFine:
    "Unexplained means the panel recorded no reason. It can be a tea break, a shift handover or a wait for yarn. It is not proof of anyone's fault.",
  openReports: "Open Reports",
  unexplainedInfo:
    "No Reason stops from the shift cards, longest first, as on the Daily summary. A No Reason stop means the panel recorded no reason; it is not proof of anyone's fault. The worker signed in at the time comes from the panel's sign-ins, and the demo code 999 is never named.",
  unexplainedSource: "No Reason stops · panel sign-ins",
  workerKicker: "Star worker",
  starTitle: (name, percent) => [
    em(name),
    plain("'s machines ran "),
    em(percent),
    plain(" of their time"),
  ],
  handsTitle: "The quickest hands on the floor",
  starLine: (shifts, machines, time) => `${shifts} · ${machines} · ${time} signed in`,
  starRepairs: (n, one, average) =>
    `Fixed ${n}${of(one, " stop", " stops")}, ${average} each on average.`,
  fastestRepairs: "Fastest repairs",
  quickestRolls: "Quickest roll changes",
  extraRepairs: (average, n) => `${average} on average over ${n} stops`,
  extraRolls: (average, n) => `${average} on average over ${n} changes`,
  workerFine:
    "Needs a whole shift on the same machines and 4 hours signed in. Worker 999 is never ranked. There is no worst-worker story.",
  openWorkers: "Open Workers",
  workerInfo:
    "Your two-number rule. What their machines achieved: running time across the machines the worker held for the whole shift, divided by those machines' known on-time. A worker who held a machine for only part of a shift is not ranked, so nobody is scored on someone else's minutes. Repair and roll-change times come from the worker's own sign-in records.",
  workerSource: "Shift cards · worker sign-ins",
  rollsKicker: "Every roll counted",
  rollsTitle: (n, m) => [em(n), plain(" full rolls, "), em(m), plain(" cut short")],
  rollsNoneCut: (n) => [em(n), plain(" rolls, none cut short")],
  ofTarget: (percent) => `${percent} of target`,
  fastestRoll: "Fastest roll",
  averageRoll: "Average roll",
  startToFinish: "start to finish",
  rollsFine:
    "A roll under 95% of its target is cut short. It still counts, because the fabric exists.",
  rollsInfo:
    "Every roll from the roll records on the shift cards, in the order they finished. A roll under 95% of its target is cut short. It still counts, because the fabric exists; it is marked incomplete.",
  rollsSource: "Roll records from the shift cards",
  worthKicker: "Worth knowing",
  slowOne: (name) => [em(name), plain(" ran slower than usual")],
  slowMany: (n) => [em(n), plain(" machines ran slower than usual")],
  rpmAgainst: (n, m) => `${n} RPM, usual ${m}`,
  worthFine: "Speed is your choice; this only flags a change from each machine's own normal.",
  worthInfo:
    "Speed is compared with each machine's own 30-day usual, never with other machines, and a machine is named only when it ran below 90% of it.",
  worthSource: "30-day usual speed per machine",
  todayKicker: "For today",
  todayNone: "Nothing stands out this morning",
  todayOne: "One thing worth your morning",
  todayMany: (n) => [em(n), plain(" things worth your morning")],
  lookAt: (name) => `Look at ${name}`,
  lookAtSub: (reason, n, one, time) =>
    reason
      ? `${reason}: ${n}${of(one, " stop", " stops")}, ${time}`
      : `${n}${of(one, " stop", " stops")}, ${time} stopped`,
  askAbout: (name, time) => `Ask about ${name}'s ${time} stop`,
  askAboutSub: (clock) => `It started at ${clock}, with no reason given.`,
  checkSpeed: (names) => `Check the speed on ${names}`,
  checkSpeedSub: (n, one) => `${n}% below ${one ? "its" : "their"} usual`,
  and: "and",
  openSummary: "Open the Daily summary",
  todayInfo:
    "Picked from the pages before: the machine that lost the most time, the longest unexplained stop and any speed change. Ticks are kept on this device only.",
  todaySource: "From the pages before",
};

export const STORY_TEXTS_HI: StoryTexts = {
  yesterdayAt: (factory) => (factory ? `कल ${factory} में` : "कल की कहानी"),
  window: (start, end) => `${start} से ${end} तक · आपका प्रोडक्शन दिन`,
  rollsUnit: "रोल",
  more: (difference, usual) => [
    plain("आपके आम "),
    em(usual),
    plain(" से "),
    em(difference),
    plain(" ज़्यादा"),
  ],
  fewer: (difference, usual) => [
    plain("आपके आम "),
    em(usual),
    plain(" से "),
    em(difference),
    plain(" कम"),
  ],
  same: (usual) => [plain("ठीक आपके आम "), em(usual), plain(" जितने")],
  notRead: (n) => `${n} मशीनों के आंकड़े पढ़े नहीं जा सके, इसलिए वे छोड़ दिए गए।`,
  partDay: "इस दिन का कुछ हिस्सा गिना नहीं गया, इसलिए इसकी तुलना आम दिन से नहीं की गई।",
  machinesChip: (n) => `${n} मशीनें`,
  readyChip: (clock) => `${clock} पर तैयार`,
  coverInfo:
    "रोल इस दिन शुरू हुई हर शिफ्ट के शिफ्ट कार्ड पर गिने गए रोल-ऑफ हैं, अगली सुबह खत्म हुई रात की शिफ्ट भी। आम आंकड़ा हाल के 30 तक पूरे दिनों का औसत है, जो 5 दिन होने पर दिखता है, और कभी उस दिन के लिए नहीं जो पूरा नहीं गिना गया।",
  coverSource: "शिफ्ट कार्ड · डेली समरी के अपने आंकड़े",
  shiftsKicker: "शिफ्ट बनाम शिफ्ट",
  shiftMore: (shift, difference) => [
    em(shift),
    plain(" ने "),
    em(difference),
    plain(" रोल ज़्यादा बनाए"),
  ],
  shiftSame: (a, b) => [em(a), plain(" और "), em(b), plain(" ने बराबर रोल बनाए")],
  shiftOnly: (shift, rolls) => [em(shift), plain(" ने "), em(rolls), plain(" रोल बनाए")],
  shiftTime: (start, end) => `${start} से ${end}`,
  efficiency: (percent) => `एफ़िशिएंसी ${percent}`,
  hoursLabel: "हर घंटे के रोल",
  hourA11y: (start, end, n) => `${start} से ${end}: ${n} रोल`,
  shiftsInfo:
    "हर शिफ्ट के रोल और एफ़िशिएंसी उसी शिफ्ट के कार्ड से आते हैं। घंटे का चार्ट हर रोल को उस घंटे में रखता है जिसमें वह पूरा हुआ।",
  shiftsSource: "शिफ्ट कार्ड · रोल रिकॉर्ड",
  floorKicker: "फ़्लोर का समय कहाँ गया",
  floorPlain: "फ़्लोर का समय कहाँ गया",
  floorRan: (percent) => [plain("फ़्लोर चालू समय के "), em(percent), plain(" चला")],
  partRun: "चल रही",
  partStop: "रुकी",
  partOffline: "ऑफ़लाइन",
  partUnknown: "पता नहीं",
  floorFact: (ran, stood) => [
    plain("हर मशीन औसतन "),
    em(ran),
    plain(" चली और "),
    em(stood),
    plain(" रुकी।"),
  ],
  floorFine: "जो समय सुना नहीं जा सका, वह एफ़िशिएंसी से बाहर है, रुका हुआ नहीं गिना जाता।",
  floorInfo:
    "एफ़िशिएंसी चलने का समय भाग हर मशीन के चालू समय है, मशीनों का समय जोड़कर, प्रतिशतों का औसत निकालकर नहीं। जो समय सुना नहीं जा सका, वह दोनों से बाहर है, रुका हुआ नहीं गिना जाता।",
  floorSource: "शिफ्ट कार्ड से चलने, रुकने और चालू रहने का समय",
  machineKicker: "दिन की मशीन",
  machineTitle: (name, percent) => [em(name), plain(" चालू समय के "), em(percent), plain(" चली")],
  rollsCount: (n) => `${n} रोल`,
  streak: (n) => `लगातार ${n} दिन से सबसे ऊपर`,
  machineFine:
    "एफ़िशिएंसी से क्रम, क्योंकि बड़ी मशीन छोटी से ज़्यादा रोल बनाती है। क्रम में आने के लिए मशीन का आधा दिन सुना जाना चाहिए।",
  open: (name) => `${name} खोलें`,
  machineInfo:
    "मशीनों का क्रम उनके शिफ्ट कार्ड की एफ़िशिएंसी से है, क्योंकि बड़ी मशीन छोटी से ज़्यादा रोल बनाती है। क्रम में आने के लिए मशीन का कम से कम आधा दिन सुना जाना चाहिए। बराबरी में रोल से फ़ैसला होता है।",
  machineSource: "हर मशीन की कार्ड एफ़िशिएंसी",
  stoppedKicker: "सबसे ज़्यादा समय गंवाया",
  stoppedTitle: (name, time) => [em(name), plain(" "), em(time), plain(" रुकी रही")],
  stoppedSub: (percent, n) =>
    [percent !== null ? `एफ़िशिएंसी ${percent}।` : "", `${n} स्टॉप।`].filter(Boolean).join(" "),
  whenLabel: "कब रुकी",
  peak: (n, m, reason, from, to) => [
    plain(`इसके ${reason} के `),
    em(m),
    plain(" स्टॉप में से "),
    em(n),
    plain(" "),
    em(from),
    plain(" और "),
    em(to),
    plain(" के बीच आए।"),
  ],
  repairsAgainst: (reason, here, floor) => [
    plain(`यहाँ ${reason} की मरम्मत में औसतन `),
    em(here),
    plain(" लगे, बाकी फ़्लोर पर "),
    em(floor),
    plain("।"),
  ],
  repairsAlone: (reason, here) => [
    plain(`यहाँ ${reason} की मरम्मत में औसतन `),
    em(here),
    plain(" लगे।"),
  ],
  stoppedInfo:
    "शिफ्ट कार्ड से हर मशीन का रुका समय, सबसे बुरा पहले, जैसे डेली समरी में। कारण, और दिन में स्टॉप कब आए, उन्हीं स्टॉप रिकॉर्ड से पढ़े जाते हैं; रोल बदलना उनमें नहीं है।",
  stoppedSource: "शिफ्ट कार्ड से रुका समय और स्टॉप रिकॉर्ड",
  reasonsKicker: "फ़्लोर क्यों रुका",
  reasonsTitle: (reason, time) => [
    em(reason),
    plain(" में सबसे ज़्यादा समय गया, पूरे फ़्लोर पर "),
    em(time),
  ],
  rollChangesTitle: (n) => [plain("सिर्फ़ रोल बदलना: "), em(n), plain(" बार")],
  stopsCount: (n) => `${n} स्टॉप`,
  rollChanges: (n, average) =>
    `रोल बदलना अलग दिखाया गया है: ${n}, औसतन ${average} हर बार। रोल बदलना काम है, गलती नहीं।`,
  reasonsFine: (others) =>
    others !== null
      ? `इनके नीचे ${others} और कारण हैं। मशीन ऑफ़लाइन शामिल नहीं है।`
      : "मशीन ऑफ़लाइन शामिल नहीं है।",
  reasonsInfo:
    "स्टॉप के कारण शिफ्ट कार्ड के स्टॉप रिकॉर्ड से आते हैं, गंवाए समय के क्रम में। मशीन ऑफ़लाइन शामिल नहीं है, जैसे हर स्टॉप टेबल में। रोल बदलना अलग दिखाया गया है, क्योंकि रोल बदलना काम है, गलती नहीं।",
  reasonsSource: "शिफ्ट कार्ड के स्टॉप रिकॉर्ड",
  unexplainedKicker: "स्टॉप जिनका कारण किसी ने नहीं बताया",
  unexplainedTitle: (n, one) =>
    one
      ? [plain("एक लंबा स्टॉप जिसके बारे में पूछना चाहिए")]
      : [em(n), plain(" लंबे स्टॉप जिनके बारे में पूछना चाहिए")],
  unexplainedSub: (n, _one, time) => `कुल ${n} बिना कारण स्टॉप, ${time} मशीन समय।`,
  unexplainedWhen: (clock, shift) => (shift ? `${clock} · ${shift}` : clock),
  signedIn: (name) => `साइन इन: ${name}`,
  unexplainedFine:
    "बिना कारण का मतलब है कि पैनल ने कोई कारण दर्ज नहीं किया। यह चाय का ब्रेक, शिफ्ट बदलना या धागे का इंतज़ार हो सकता है। यह किसी की गलती का सबूत नहीं है।",
  openReports: "रिपोर्ट्स खोलें",
  unexplainedInfo:
    "शिफ्ट कार्ड से नो रीज़न स्टॉप, सबसे लंबे पहले, जैसे डेली समरी में। नो रीज़न स्टॉप का मतलब है कि पैनल ने कोई कारण दर्ज नहीं किया; यह किसी की गलती का सबूत नहीं है। उस समय साइन इन वर्कर पैनल के साइन-इन से आता है, और डेमो कोड 999 का नाम कभी नहीं आता।",
  unexplainedSource: "नो रीज़न स्टॉप · पैनल साइन-इन",
  workerKicker: "स्टार वर्कर",
  starTitle: (name, percent) => [
    em(name),
    plain(" की मशीनें अपने समय के "),
    em(percent),
    plain(" चलीं"),
  ],
  handsTitle: "फ़्लोर के सबसे तेज़ हाथ",
  starLine: (shifts, machines, time) => `${shifts} · ${machines} · ${time} साइन इन`,
  starRepairs: (n, _one, average) => `${n} स्टॉप ठीक किए, औसतन ${average} हर एक।`,
  fastestRepairs: "सबसे तेज़ मरम्मत",
  quickestRolls: "सबसे तेज़ रोल बदलना",
  extraRepairs: (average, n) => `${n} स्टॉप में औसतन ${average}`,
  extraRolls: (average, n) => `${n} बार बदलने में औसतन ${average}`,
  workerFine:
    "एक पूरी शिफ्ट उन्हीं मशीनों पर और 4 घंटे साइन इन ज़रूरी है। वर्कर 999 का क्रम कभी नहीं बनता। सबसे खराब वर्कर की कोई कहानी नहीं है।",
  openWorkers: "वर्कर्स खोलें",
  workerInfo:
    "आपका दो-अंकों वाला नियम। उनकी मशीनों ने क्या हासिल किया: वर्कर ने पूरी शिफ्ट जिन मशीनों को संभाला, उनका चलने का समय भाग उन मशीनों का ज्ञात चालू समय। जिसने मशीन शिफ्ट के सिर्फ़ कुछ हिस्से में संभाली, उसका क्रम नहीं बनता, ताकि किसी को दूसरे के मिनटों पर न आंका जाए। मरम्मत और रोल बदलने का समय वर्कर के अपने साइन-इन रिकॉर्ड से आता है।",
  workerSource: "शिफ्ट कार्ड · वर्कर साइन-इन",
  rollsKicker: "हर रोल गिना गया",
  rollsTitle: (n, m) => [em(n), plain(" पूरे रोल, "), em(m), plain(" अधूरे")],
  rollsNoneCut: (n) => [em(n), plain(" रोल, कोई अधूरा नहीं")],
  ofTarget: (percent) => `लक्ष्य का ${percent}`,
  fastestRoll: "सबसे तेज़ रोल",
  averageRoll: "औसत रोल",
  startToFinish: "शुरू से अंत तक",
  rollsFine: "लक्ष्य के 95% से कम का रोल अधूरा है। वह फिर भी गिना जाता है, क्योंकि कपड़ा बना है।",
  rollsInfo:
    "शिफ्ट कार्ड के रोल रिकॉर्ड से हर रोल, जिस क्रम में पूरे हुए। लक्ष्य के 95% से कम का रोल अधूरा है। वह फिर भी गिना जाता है, क्योंकि कपड़ा बना है; उसे अधूरा लिखा जाता है।",
  rollsSource: "शिफ्ट कार्ड के रोल रिकॉर्ड",
  worthKicker: "जानने लायक",
  slowOne: (name) => [em(name), plain(" आम से धीमी चली")],
  slowMany: (n) => [em(n), plain(" मशीनें आम से धीमी चलीं")],
  rpmAgainst: (n, m) => `${n} RPM, आम ${m}`,
  worthFine: "स्पीड आपकी पसंद है; यह सिर्फ़ हर मशीन के अपने सामान्य से बदलाव बताता है।",
  worthInfo:
    "स्पीड की तुलना हर मशीन के अपने 30 दिन के आम से होती है, दूसरी मशीनों से कभी नहीं, और मशीन का नाम तभी आता है जब वह उसके 90% से नीचे चली।",
  worthSource: "हर मशीन की 30 दिन की आम स्पीड",
  todayKicker: "आज के लिए",
  todayNone: "आज सुबह कुछ खास नहीं",
  todayOne: "आज सुबह देखने लायक एक बात",
  todayMany: (n) => [em(n), plain(" बातें आज सुबह देखने लायक")],
  lookAt: (name) => `${name} देखें`,
  lookAtSub: (reason, n, _one, time) =>
    reason ? `${reason}: ${n} स्टॉप, ${time}` : `${n} स्टॉप, ${time} रुकी`,
  askAbout: (name, time) => `${name} के ${time} के स्टॉप के बारे में पूछें`,
  askAboutSub: (clock) => `यह ${clock} पर शुरू हुआ, बिना कोई कारण बताए।`,
  checkSpeed: (names) => `${names} की स्पीड देखें`,
  checkSpeedSub: (n) => `अपने आम से ${n}% नीचे`,
  and: "और",
  openSummary: "डेली समरी खोलें",
  todayInfo:
    "पिछले पन्नों से चुना गया: सबसे ज़्यादा समय गंवाने वाली मशीन, सबसे लंबा बिना कारण स्टॉप और कोई भी स्पीड बदलाव। टिक सिर्फ़ इसी डिवाइस पर रखे जाते हैं।",
  todaySource: "पिछले पन्नों से",
};
