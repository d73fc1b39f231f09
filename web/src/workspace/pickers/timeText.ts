export interface ClockTime {
  hour: number;
  minute: number;
  pm: boolean;
}

const TIME = /^(\d{1,2}):(\d{2})$/;

export function parseTime(text: string | null | undefined): ClockTime | null {
  const m = TIME.exec(text ?? "");
  if (!m) return null;
  const h = Number(m[1]);
  const minute = Number(m[2]);
  if (h > 23 || minute > 59) return null;
  return { hour: h % 12 === 0 ? 12 : h % 12, minute, pm: h >= 12 };
}

export function writeTime(time: ClockTime): string {
  const hour = Math.min(12, Math.max(1, Math.round(time.hour)));
  const minute = Math.min(59, Math.max(0, Math.round(time.minute)));
  const h24 = (hour % 12) + (time.pm ? 12 : 0);
  return `${String(h24).padStart(2, "0")}:${String(minute).padStart(2, "0")}`;
}

/** "7:05 PM"; a text that does not parse is shown as it is. */
export function timeOfDayText(text: string): string {
  const t = parseTime(text);
  if (!t) return text;
  return `${t.hour}:${String(t.minute).padStart(2, "0")} ${t.pm ? "PM" : "AM"}`;
}
